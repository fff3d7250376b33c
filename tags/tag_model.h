#pragma once

// One neutral record of a file's tags, between every tag format we read and every one we write:
// ordered keys with lists of values, the pictures, and what a format could not map, kept aside.
// Readers fill it (tags/tag_model_read.h), renderers make a format's tag from it
// (tags/tag_model_render.h). Keys are upper-case ASCII, as Vorbis comments name them.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tagkey {
inline constexpr char kTitle[] = "TITLE";
inline constexpr char kArtist[] = "ARTIST";
inline constexpr char kAlbum[] = "ALBUM";
inline constexpr char kAlbumArtist[] = "ALBUMARTIST";
inline constexpr char kDate[] = "DATE";
inline constexpr char kGenre[] = "GENRE";
inline constexpr char kComment[] = "COMMENT";
inline constexpr char kTrackNumber[] = "TRACKNUMBER";
inline constexpr char kTrackTotal[] = "TRACKTOTAL";
inline constexpr char kDiscNumber[] = "DISCNUMBER";
inline constexpr char kDiscTotal[] = "DISCTOTAL";
inline constexpr char kComposer[] = "COMPOSER";
inline constexpr char kLyrics[] = "LYRICS";
inline constexpr char kCopyright[] = "COPYRIGHT";
}  // namespace tagkey

// A picture as FLAC's PICTURE block and ID3v2's APIC frame describe it.
struct TagPicture {
    static constexpr int kFrontCover = 3;
    int type = kFrontCover;  // the ID3v2 picture type
    std::string mimeType;    // "image/png"; guessed from the bytes when a format stores none
    std::string description;
    std::string data;

    bool operator==(const TagPicture&) const = default;
};

class TagModel {
public:
    struct Field {
        std::string key;
        std::vector<std::string> values;
    };

    const std::vector<Field>& fields() const { return fields_; }
    bool empty() const { return fields_.empty() && pictures.empty(); }

    // The values of `key` (letter case ignored); empty when there are none.
    const std::vector<std::string>& values(std::string_view key) const;
    // The first value, empty when there is none.
    std::string first(std::string_view key) const;
    bool has(std::string_view key) const { return !values(key).empty(); }

    // Appends a value; an empty or blank value is not stored (it says nothing).
    void add(std::string_view key, std::string_view value);
    // Replaces the values of `key` with `value` (removes the key when the value is blank).
    void set(std::string_view key, std::string_view value);
    void remove(std::string_view key);
    // Takes from `other` each key this model lacks, and its pictures when this has none: the
    // first tag read decides, later tags only fill gaps.
    void fillFrom(const TagModel& other);

    std::vector<TagPicture> pictures;
    // What a reader found and could not map: a format's own name ("TXXX:MusicBrainz Album Id",
    // "WM/EncodingSettings") and its value as text. Never written into another format.
    std::vector<std::pair<std::string, std::string>> unmapped;

private:
    Field* find(std::string_view key);
    std::vector<Field> fields_;
};

namespace tagmodel {

// ID3v1 genre number of a genre text (letter case ignored), 255 when it is not in the table.
int id3v1GenreNumber(std::string_view text);
// A genre as ID3v2 and some APE writers store it, "(17)", "17" or "(17)Rock", as its text; other
// texts as they are. "(RX)" and "(CR)" give "Remix" and "Cover".
std::string genreText(std::string_view stored);
// The year of a date: its first four characters when they are digits, else the date as it is.
std::string yearOf(std::string_view date);
// Splits "3/12" into the number key and the total key; a value without "/" sets the number only.
void addNumberAndTotal(TagModel& model, std::string_view value, const char* numberKey,
                       const char* totalKey);
// "3/12", "3", or "" from the number and total keys.
std::string numberAndTotal(const TagModel& model, const char* numberKey, const char* totalKey);
// The leading decimal number of a track or disc value, 0 when there is none.
unsigned leadingNumber(std::string_view text);

// ReplayGain keys (REPLAYGAIN_TRACK_GAIN and the like): values measured on one encoding.
bool isReplayGainKey(std::string_view key);

std::string base64Encode(std::string_view bytes);
// Bytes of a base64 text; whitespace is skipped; false on any other foreign character.
bool base64Decode(std::string_view text, std::string& out);

// A FLAC PICTURE block body (also the payload of METADATA_BLOCK_PICTURE) and back. Parsing
// bounds every length by the block; false for a damaged block.
std::string flacPictureBlock(const TagPicture& picture);
bool parseFlacPictureBlock(std::string_view block, TagPicture& picture);
// "image/png", "image/jpeg", "image/gif", "image/bmp" from the first bytes; empty otherwise.
std::string sniffImageType(std::string_view data);

}  // namespace tagmodel
