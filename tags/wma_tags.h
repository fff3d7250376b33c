#pragma once

// The descriptive attributes of WMA files: read into a record for tag collection, and written
// back into the file last read (the properties dialog's Apply).

#include <cstdint>
#include <string>

#include "core/host.h"
#include "tags/tag_set.h"

// Texts are UTF-8; the short ones are cut to 255 bytes when read.
struct TTagsData {
    std::string encodedBy;            // "WM/EncodedBy"
    std::string sdkVersion;           // "WMFSDKVERSION" (read only)
    std::string genre;                // "WM/Genre"
    std::string author;               // "Author"
    std::string title;                // "Title"
    std::string albumTitle;           // "WM/AlbumTitle"
    std::string composer;             // "WM/Composer"
    std::string url;                  // "WM/URL"
    std::string trackNumber;          // "WM/TrackNumber"
    std::string year;                 // "WM/Year"
    std::string copyright;            // "Copyright"
    std::string description;          // "Description", any length
    std::string lyrics;               // "WM/Lyrics", any length
    std::uint32_t bitRateBps = 0;     // "Bitrate" (read only)
    std::uint64_t fileSizeBytes = 0;  // "FileSize" (read only), the whole value
    std::int32_t lengthSeconds = 0;   // file size x 8 / bit rate, rounded
    bool isVbr = false;               // "IsVBR" (read only)
};

// Keeps the path of the file last read: saving writes to that file.
class WmaTagModule {
public:
    // False when the file is missing or is not an ASF file.
    bool readWmaTags(const std::string& path, TTagsData& tags);
    // Writes the twelve writable attributes in order: a non-empty value modifies or adds its
    // attribute, an empty one deletes it. False when the file is missing (reported through
    // `host`), cannot be opened, or an attribute or the final write is refused.
    bool saveWmaTags(const TTagsData& tags, Host& host);
    // The dialog's save: title, artist, album, year, genre text and comment of the tag set;
    // the other writable attributes are emptied, and so deleted from the file.
    bool saveWmaTagsFromTagSet(const TagSet& tagSet, Host& host);

    const std::string& lastPath() const { return lastPath_; }

private:
    enum class SaveResult { Saved, Refused, Missing };
    SaveResult save(const TTagsData& tags, Host& host);

    std::string lastPath_;
};
