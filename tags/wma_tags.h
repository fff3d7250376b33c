#pragma once

// The descriptive attributes of WMA files: read into a record for tag collection, and written
// back into a file named by the caller (the properties dialog's Apply).

#include <cstdint>
#include <optional>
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

// Saving always names its file: the file the caller collected, never one read earlier.
class WmaTagModule {
public:
    // False when the file is missing or is not an ASF file.
    bool readWmaTags(const std::string& path, TTagsData& tags);
    // Writes the twelve writable attributes in order: a non-empty value modifies or adds its
    // attribute, an empty one deletes it. False when the file is missing (reported through
    // `host`), cannot be opened, or an attribute or the final write is refused. A refused save
    // leaves the file as it was.
    bool saveWmaTags(const std::string& path, const TTagsData& tags, Host& host);
    // The dialog's save: Title, Author, WM/AlbumTitle, WM/Year, WM/Genre and Description from
    // the tag set's title, artist, album, year, genre text and comment (without the line break
    // that collection ends it in). Only these six are
    // written, added or deleted; every other attribute (composer, track, lyrics, pictures...)
    // stays as the file has it.
    bool saveWmaTagsFromTagSet(const std::string& path, const TagSet& tagSet, Host& host);

private:
    enum class SaveResult { Saved, Refused, Missing };
    struct Field {
        const char* name;
        const std::string* value;
    };
    template <std::size_t N>
    // The fields given, and the front cover when one is given, in one rewrite of the header.
    SaveResult save(const std::string& path, const Field (&fields)[N],
                    const std::optional<TagPicture>& frontCover, Host& host);
};
