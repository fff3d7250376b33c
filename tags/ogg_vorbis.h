#pragma once

// Ogg Vorbis stream information and Vorbis comments: read in one pass, comments written back by
// rebuilding the header pages. Fields this class does not manage are kept.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <string>
#include <vector>

#include "core/messages.h"
#include "tags/tag_set.h"

// A Vorbis comment block as a raw list, in file order.
class TVorbisComment {
public:
    void clear();
    // Reads the vendor and the comments (each a 4-byte little-endian length and its bytes).
    // False when the stream ends early or a length is absurd; what was read stays.
    bool loadFromStream(std::istream& stream);

    std::string vendor;
    std::uint32_t count = 0;
    std::vector<std::string> comments;
};

class TOggVorbis {
public:
    TOggVorbis() = default;

    void reset();
    // False when the file is not Ogg Vorbis (the instance is then reset).
    bool readFromFile(const std::filesystem::path& path);
    // The stream-info reader interface.
    bool readFile(const std::filesystem::path& path) { return readFromFile(path); }
    bool isValid() const;
    double durationSeconds() const;
    std::int64_t fileSize() const { return fileSize_; }
    // Average bit rate over the whole file in kbit/s.
    int bitRateKbps() const;
    Message channelModeName() const;

    std::uint8_t channelCount() const { return channelCount_; }
    int sampleRateHz() const { return sampleRateHz_; }
    std::uint16_t bitRateNominal() const { return bitRateNominal_; }
    std::int64_t sampleCount() const { return sampleCount_; }
    // Whether the page that gave the sample count ends the stream; false when the file was cut.
    bool endMarked() const { return endMarked_; }
    std::int64_t id3v2Size() const { return id3v2Size_; }

    const std::string& title() const { return title_; }
    const std::string& artist() const { return artist_; }
    const std::string& album() const { return album_; }
    std::uint16_t track() const { return track_; }
    const std::string& date() const { return date_; }
    const std::string& genre() const { return genre_; }
    const std::string& comment() const { return comment_; }
    const std::string& vendor() const { return vendor_; }
    // Every comment field read ("NAME=value", UTF-8), in file order.
    const std::vector<std::string>& fields() const { return fields_; }

    void setTitle(const std::string& text) { title_ = text; }
    void setArtist(const std::string& text) { artist_ = text; }
    void setAlbum(const std::string& text) { album_ = text; }
    void setTrack(std::uint16_t track) { track_ = track; }
    void setDate(const std::string& text) { date_ = text; }
    void setGenre(const std::string& text) { genre_ = text; }
    void setComment(const std::string& text) { comment_ = text; }

    // Track, disc, album artist and front cover for the next save; the six fields of `edits`
    // are set through the setters above, not here.
    void setExtras(const TagEdits& edits) { extras_ = edits; }

    // Writes the comment fields into the file. False (file untouched) on any failure.
    bool saveTag(const std::filesystem::path& path);

private:
    // The comment fields to write: `comments` as in the file, edited where this object's values
    // differ from those `read` from it.
    std::vector<std::string> editedFields(const std::vector<std::string>& comments,
                                          const TOggVorbis& read) const;

    std::int64_t fileSize_ = 0;
    std::uint8_t channelCount_ = 0;
    int sampleRateHz_ = 0;
    std::uint16_t bitRateNominal_ = 0;
    std::int64_t sampleCount_ = 0;
    bool endMarked_ = false;
    std::int64_t id3v2Size_ = 0;
    std::string title_, artist_, album_;
    std::uint16_t track_ = 0;
    std::string date_, genre_, comment_, vendor_;
    std::vector<std::string> fields_;
    TagEdits extras_;
};

// Rewrites the comment packet of the first stream of an Ogg Vorbis, Opus or Speex file with
// the fields `edit` makes of the fields it holds; vendor, other packets and every audio page
// stay. False (the file untouched) on any failure.
bool saveOggCommentFields(
    const std::filesystem::path& path,
    const std::function<std::vector<std::string>(const std::vector<std::string>&)>& edit);
