#pragma once

// The 128-byte ID3v1 / ID3v1.1 tag at the end of a file with the Lyrics3 v2.00 block that may
// stand in front of it, and the ID3v1 genre table.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

class TID3v1 {
public:
    static constexpr int kGenreCount = 148;
    static constexpr std::uint8_t kNoGenre = 255;
    // Name of ID3v1 genre number `id`, empty for 148 and above.
    static std::string genreName(int id);
    static const std::array<const char*, kGenreCount>& genreNames();

    TID3v1() = default;

    void reset();
    // True when the file could be read, whether or not it has a tag.
    bool readFromFile(const std::filesystem::path& path);
    // Removes the file's ID3v1 tag and Lyrics3 block and appends new ones built from the fields.
    bool saveToFile(const std::filesystem::path& path);

    bool exists() const { return exists_; }
    std::uint8_t versionId() const { return versionId_; }
    // The full values (the Lyrics3 long value where there is one).
    std::string title() const { return longTitle_.empty() ? title_ : longTitle_; }
    std::string artist() const { return longArtist_.empty() ? artist_ : longArtist_; }
    std::string album() const { return longAlbum_.empty() ? album_ : longAlbum_; }
    std::string comment() const { return longComment_.empty() ? comment_ : longComment_; }
    const std::string& year() const { return year_; }
    std::uint8_t track() const { return track_; }
    std::uint8_t genreId() const { return genreId_; }
    bool hasLyrics3() const { return hasLyrics3_; }
    std::int64_t lyrics3Size() const { return lyrics3Size_; }
    const std::string& longTitle() const { return longTitle_; }
    const std::string& longArtist() const { return longArtist_; }
    const std::string& longAlbum() const { return longAlbum_; }
    const std::string& longComment() const { return longComment_; }
    const std::string& image() const { return image_; }
    const std::string& author() const { return author_; }
    const std::string& lyrics() const { return lyrics_; }

    void setTitle(const std::string& text);
    void setArtist(const std::string& text);
    void setAlbum(const std::string& text);
    void setComment(const std::string& text);
    void setYear(const std::string& text);
    void setTrack(std::uint8_t track) { track_ = track; }
    void setGenreId(std::uint8_t id) { genreId_ = id; }
    void setImage(const std::string& text) { image_ = text; }
    void setAuthor(const std::string& text) { author_ = text; }
    void setLyrics(const std::string& text);

    // Bytes of the Lyrics3 block including its 15-byte trailer; 0 when there is none.
    std::int64_t lyrics3TotalSize() const;
    // Bytes at the end of the file taken by the tag and the Lyrics3 block.
    std::int64_t totalSize() const;

private:
    bool exists_ = false;
    std::uint8_t versionId_ = 1;
    std::string title_, artist_, album_, year_, comment_;
    std::uint8_t track_ = 0;
    std::uint8_t genreId_ = kNoGenre;
    bool hasLyrics3_ = false;
    std::int64_t lyrics3Size_ = 0;
    std::string longArtist_, longAlbum_, longTitle_, longComment_;
    std::string image_, author_, lyrics_;
};
