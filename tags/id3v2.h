#pragma once

// ID3v2 tags at the start of a file: reads versions 2.2, 2.3 and 2.4, writes version 2.3.
// Frames this class does not manage are kept and written back unchanged.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class TID3v2 {
public:
    // A frame kept as it was read, in version 2.3 form (ID, flags and body).
    struct RawFrame {
        std::string id;
        std::uint8_t flags[2] = {0, 0};
        std::string body;
    };

    TID3v2() = default;

    void reset();
    // False only when the first 10 bytes cannot be read; a file without a tag gives true.
    bool readFromFile(const std::filesystem::path& path);
    // Writes a version 2.3 tag built from the fields (and the kept frames) into the file.
    bool saveToFile(const std::filesystem::path& path);

    // The size() a tag at the start of the file has, read from its header alone.
    static std::int64_t sizeInFile(const std::filesystem::path& path);

    bool exists() const { return exists_; }
    std::uint8_t versionId() const { return versionId_; }
    // Whole tag size including header and footer; 0 when there is no tag or it is damaged.
    std::int64_t size() const { return size_; }

    const std::string& title() const { return title_; }
    const std::string& artist() const { return artist_; }
    const std::string& album() const { return album_; }
    std::uint16_t track() const { return track_; }
    const std::string& trackText() const { return trackText_; }
    const std::string& year() const { return year_; }
    const std::string& genre() const { return genre_; }
    const std::string& comment() const { return comment_; }
    const std::string& composer() const { return composer_; }
    const std::string& encoder() const { return encoder_; }
    const std::string& copyright() const { return copyright_; }
    const std::string& language() const { return language_; }
    const std::string& link() const { return link_; }
    const std::string& sizeText() const { return sizeText_; }
    const std::string& originalArtist() const { return originalArtist_; }
    // Frames read that this class does not manage, in file order.
    const std::vector<RawFrame>& otherFrames() const { return otherFrames_; }

    void setTitle(const std::string& text);
    void setArtist(const std::string& text);
    void setAlbum(const std::string& text);
    void setYear(const std::string& text);
    void setGenre(const std::string& text);
    void setComment(const std::string& text);
    void setTrack(std::uint16_t track) { track_ = track; }
    void setComposer(const std::string& text);
    void setEncoder(const std::string& text);
    void setCopyright(const std::string& text);
    void setLanguage(const std::string& text);
    void setLink(const std::string& text);

private:
    bool exists_ = false;
    std::uint8_t versionId_ = 0;
    std::int64_t size_ = 0;
    std::string title_, artist_, album_;
    std::uint16_t track_ = 0;
    std::string trackText_, year_, genre_, comment_, composer_, encoder_, copyright_, language_,
        link_, sizeText_, originalArtist_;
    // The year that a TDRC frame gave, to keep that frame only while the year is unchanged.
    std::string recordingTime_;
    std::vector<RawFrame> otherFrames_;
};
