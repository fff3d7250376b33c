#pragma once

// APE tags (version 1.0 and 2.0) at the end of a file, before an ID3v1 tag when there is one.
// Written as version 2.0 with UTF-8 values. A save changes only the items whose field was given
// a new text: every other item keeps its place, key, flags and bytes (multiple values, binary
// items), and a header stays when the tag had one.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tags/tag_set.h"

class TAPEtag {
public:
    // An item kept as it was read.
    struct RawItem {
        std::uint32_t flags = 0;
        std::string key;
        std::string value;
    };

    TAPEtag() = default;

    void reset();
    // False when the footer position cannot be read; a file without a tag gives true.
    bool readFromFile(const std::filesystem::path& path);
    // Cuts the APE tag (and an ID3v1 tag behind it) off the file.
    bool removeFromFile(const std::filesystem::path& path);
    // Removes the old tag and appends a new one built from the fields and the kept items. False
    // (the file untouched) when the tag read had items that could not be read.
    bool saveToFile(const std::filesystem::path& path);

    bool exists() const { return exists_; }
    std::uint32_t tagVersion() const { return tagVersion_; }
    // The footer's tag size: items + 32 footer bytes (a header is not counted).
    std::int64_t size() const { return size_; }
    bool hasHeader() const { return hasHeader_; }
    // Bytes the tag takes in the file: size() plus 32 when it has a header.
    std::int64_t totalSize() const { return exists_ ? size_ + (hasHeader_ ? 32 : 0) : 0; }

    const std::string& title() const { return title_; }
    const std::string& artist() const { return artist_; }
    const std::string& album() const { return album_; }
    std::uint8_t track() const { return track_; }
    const std::string& year() const { return year_; }
    const std::string& genre() const { return genre_; }
    const std::string& comment() const { return comment_; }
    const std::string& copyright() const { return copyright_; }
    // The items that are not one of the fields above, in file order.
    std::vector<RawItem> otherItems() const;

    void setTitle(const std::string& text);
    void setArtist(const std::string& text);
    void setAlbum(const std::string& text);
    void setYear(const std::string& text);
    void setGenre(const std::string& text);
    void setComment(const std::string& text);
    void setTrack(std::uint8_t track) { track_ = track; }
    void setCopyright(const std::string& text);
    // Track, Disc, Album Artist and Cover Art (Front) for the next save; the six fields of
    // `edits` are set through the setters above, not here.
    void setExtras(const TagEdits& edits) { extras_ = edits; }

private:
    // The managed fields' texts, in the order of kManaged (ape_tag.cpp).
    std::vector<const std::string*> fieldTexts(const std::string& trackText) const;
    std::vector<std::string> renderItems() const;

    bool exists_ = false;
    std::uint32_t tagVersion_ = 0;
    std::int64_t size_ = 0;
    bool hasHeader_ = false;
    std::string title_, artist_, album_;
    std::uint8_t track_ = 0;
    std::string trackText_, year_, genre_, comment_, copyright_;
    // Every item as read, in file order (version 1.0 texts already converted to UTF-8).
    std::vector<RawItem> items_;
    // The managed fields' texts as read: a field still holding its text keeps its items.
    std::vector<std::string> readTexts_;
    std::uint32_t tagFlags_ = 0;
    // Every item the footer counts was read: only such a tag is written back.
    bool readWhole_ = false;
    TagEdits extras_;
};
