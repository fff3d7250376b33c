#pragma once

// ID3v2 tags at the start of a file: reads versions 2.2, 2.3 and 2.4 and saves the tag in the
// version it has (2.2 becomes 2.3 when every frame has a 2.3 name; a new tag is 2.3). A save
// rewrites only the frames of the fields that changed since the read: every other frame goes
// back as it was read, repeated frames and frames this class knows nothing of included. Tags
// that follow one another at the start of the file are read as one.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tags/tag_set.h"

class TID3v2 {
public:
    // A frame as the tag holds it, in the version saveVersion() names: ID (three characters in
    // version 2.2), flags (none in 2.2) and body, the tag-wide unsynchronisation undone.
    struct RawFrame {
        std::string id;
        std::uint8_t flags[2] = {0, 0};
        std::string body;
        bool operator==(const RawFrame&) const = default;
    };

    TID3v2() = default;

    void reset();
    // False only when the first 10 bytes cannot be read; a file without a tag gives true.
    bool readFromFile(const std::filesystem::path& path);
    // Writes the tag into the file: the frames read, with those of the changed fields replaced.
    // Refused (false, the file untouched) when the file has a tag and this instance read one it
    // could not read whole: writing that back would lose what was not read.
    bool saveToFile(const std::filesystem::path& path);

    // The size() a tag at the start of the file has, read from the headers alone.
    static std::int64_t sizeInFile(const std::filesystem::path& path);

    bool exists() const { return exists_; }
    std::uint8_t versionId() const { return versionId_; }
    // Whole tag size including header and footer (of every tag when several follow one another);
    // 0 when there is no tag or it claims more than the file holds.
    std::int64_t size() const { return size_; }
    // False when a tag exists and some of it was not read (beyond the read bound, frames that
    // do not walk to its end, a version not known).
    bool readWhole() const { return readWhole_; }
    // The version a save writes.
    std::uint8_t saveVersion() const { return saveVersion_; }
    // Every frame read, in tag order.
    const std::vector<RawFrame>& frames() const { return frames_; }

    const std::string& title() const { return fields_.title; }
    const std::string& artist() const { return fields_.artist; }
    const std::string& album() const { return fields_.album; }
    std::uint16_t track() const { return fields_.track; }
    const std::string& trackText() const { return trackText_; }
    const std::string& year() const { return fields_.year; }
    const std::string& genre() const { return fields_.genre; }
    const std::string& comment() const { return fields_.comment; }
    const std::string& composer() const { return fields_.composer; }
    const std::string& encoder() const { return fields_.encoder; }
    const std::string& copyright() const { return fields_.copyright; }
    const std::string& language() const { return fields_.language; }
    const std::string& link() const { return fields_.link; }
    const std::string& sizeText() const { return sizeText_; }
    const std::string& originalArtist() const { return originalArtist_; }

    void setTitle(const std::string& text);
    void setArtist(const std::string& text);
    void setAlbum(const std::string& text);
    void setYear(const std::string& text);
    void setGenre(const std::string& text);
    void setComment(const std::string& text);
    void setTrack(std::uint16_t track) { fields_.track = track; }
    void setComposer(const std::string& text);
    void setEncoder(const std::string& text);
    void setCopyright(const std::string& text);
    void setLanguage(const std::string& text);
    void setLink(const std::string& text);
    // Track (TRCK), disc (TPOS), album artist (TPE2) and front cover (APIC of type 3) for the
    // next save; the six fields of `edits` are set through the setters above, not here.
    void setExtras(const TagEdits& edits) { extras_ = edits; }

private:
    struct Fields {
        std::string title, artist, album, year, genre, comment, composer, encoder, copyright,
            language, link;
        std::uint16_t track = 0;
    };

    // True when the year comes from the original release year (TORY) alone.
    bool readFields();
    // The frames with those of the fields that differ from what was read replaced.
    std::vector<RawFrame> editedFrames() const;

    bool exists_ = false;
    bool readWhole_ = true;
    std::uint8_t versionId_ = 0;
    std::uint8_t saveVersion_ = 3;
    std::int64_t size_ = 0;
    Fields fields_;
    Fields asRead_;
    std::string trackText_, sizeText_, originalArtist_;
    std::vector<RawFrame> frames_;
    TagEdits extras_;
};
