/*
 * Reads and writes the 128-byte ID3v1 tag at the end of a file and the Lyrics3 block that may sit
 * right before it. readLayout finds both from the file's end without reading fields, and both
 * readFromFile and saveToFile rely on it, so reading and writing share one view of the tail.
 * readFromFile fills the fields from the tag, then lets the Lyrics3 fields override them through
 * the same setters. The text setters keep a long copy when a value overflows its 30-byte field,
 * and saveToFile builds the Lyrics3 block from those copies, writes it and the tag where the old
 * tail began, and truncates the file there. Genre ids index the genreNames table.
 */
#include "tags/id3v1.h"

#include <cstring>

#include "core/file_rewrite.h"
#include "core/text_codec.h"

namespace {

// The ID3v1 tag is always exactly 128 bytes, starting with "TAG".
constexpr std::size_t kTagSize = 128;
constexpr std::size_t kTrailerSize = 15;  // 6-digit size + "LYRICS200"
// The largest length a 5-digit Lyrics3 field length can state.
constexpr std::size_t kMaxFieldValue = 99999;

// The legacy-encoded value of a text field cut from the tag: up to its first NUL, without the
// trailing blanks.
std::string tagText(const char* bytes, std::size_t length) {
    // A full field has no NUL, so strnlen stops at `length`.
    std::size_t n = strnlen(bytes, length);
    return textcodec::fromLegacy(textcodec::trimRight(std::string_view(bytes, n)));
}

// The value of a decimal field of `width` digits, -1 when it is not a number.
long decimalField(std::string_view text) {
    // Any non-digit or empty text gives -1, e.g. "000123" gives 123 and " 12" gives -1.
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return text.empty() ? -1 : value;
}

// Pads on the left and never cuts: (42, 5) gives "00042", (123456, 5) gives "123456".
std::string zeroPadded(std::size_t value, int width) {
    std::string digits = std::to_string(value);
    return std::string(width - std::min<std::size_t>(width, digits.size()), '0') + digits;
}

// Two passes: every CR first gets an LF after it, so a lone CR becomes CRLF while CRLF becomes CR
// LF LF, which the second pass folds back. E.g. "a\rb" gives "a\r\nb"; "a\r\nb" stays "a\r\nb". A
// bare LF stays LF.
std::string normaliseLineEnds(const std::string& text) {
    std::string crlf;
    for (char c : text) {
        crlf += c;
        if (c == '\r') crlf += '\n';
    }
    std::string out;
    for (std::size_t i = 0; i < crlf.size(); ++i) {
        if (crlf.compare(i, 3, "\r\n\n") == 0) {
            out += "\r\n";
            i += 2;
        } else {
            out += crlf[i];
        }
    }
    return out;
}

// Where the tag and the Lyrics3 block of a file are, without their fields.
struct Layout {
    bool hasTag = false;
    std::int64_t lyricsSize = 0;  // as the size field states it; 0 when there is no block
    std::int64_t blockStart = 0;  // position of "LYRICSBEGIN"
    std::int64_t tailSize() const {
        return (hasTag ? kTagSize : 0) + (lyricsSize > 0 ? lyricsSize + kTrailerSize : 0);
    }
};

// False only when a read fails; a missing or damaged block leaves the layout empty and returns
// true. The tag bytes are handed out only when "TAG" is found.
bool readLayout(const std::filesystem::path& path, std::int64_t fileSize, Layout& layout,
                std::string* tagBytes) {
    layout = Layout();
    std::string bytes;
    if (fileSize >= static_cast<std::int64_t>(kTagSize)) {
        if (!fileio::readAt(path, fileSize - kTagSize, kTagSize, bytes)) return false;
        layout.hasTag = bytes.compare(0, 3, "TAG") == 0;
        if (tagBytes && layout.hasTag) *tagBytes = bytes;
    }
    // Where a Lyrics3 trailer would end: just before the tag, or at the file end.
    std::int64_t end = fileSize - (layout.hasTag ? kTagSize : 0);
    if (end < static_cast<std::int64_t>(kTrailerSize)) return true;
    std::string trailer;
    if (!fileio::readAt(path, end - kTrailerSize, kTrailerSize, trailer)) return false;
    if (trailer.compare(6, 9, "LYRICS200") != 0) return true;
    long size = decimalField(std::string_view(trailer).substr(0, 6));
    // E.g. end 10000 and size 500 give a block start of 10000 - 15 - 500 = 9485.
    std::int64_t start = end - static_cast<std::int64_t>(kTrailerSize) - size;
    // A block that claims more than the file holds is damaged: ignore it.
    if (size < 11 || start < 0) return true;
    std::string marker;
    if (!fileio::readAt(path, start, 11, marker)) return false;
    if (marker != "LYRICSBEGIN") return true;
    layout.lyricsSize = size;
    layout.blockStart = start;
    return true;
}

}  // namespace

// The position in this table is the genre byte stored in the tag.
const std::array<const char*, TID3v1::kGenreCount>& TID3v1::genreNames() {
    static const std::array<const char*, kGenreCount> names = {"Blues",
                                                               "Classic Rock",
                                                               "Country",
                                                               "Dance",
                                                               "Disco",
                                                               "Funk",
                                                               "Grunge",
                                                               "Hip-Hop",
                                                               "Jazz",
                                                               "Metal",
                                                               "New Age",
                                                               "Oldies",
                                                               "Other",
                                                               "Pop",
                                                               "R&B",
                                                               "Rap",
                                                               "Reggae",
                                                               "Rock",
                                                               "Techno",
                                                               "Industrial",
                                                               "Alternative",
                                                               "Ska",
                                                               "Death Metal",
                                                               "Pranks",
                                                               "Soundtrack",
                                                               "Euro-Techno",
                                                               "Ambient",
                                                               "Trip-Hop",
                                                               "Vocal",
                                                               "Jazz+Funk",
                                                               "Fusion",
                                                               "Trance",
                                                               "Classical",
                                                               "Instrumental",
                                                               "Acid",
                                                               "House",
                                                               "Game",
                                                               "Sound Clip",
                                                               "Gospel",
                                                               "Noise",
                                                               "AlternRock",
                                                               "Bass",
                                                               "Soul",
                                                               "Punk",
                                                               "Space",
                                                               "Meditative",
                                                               "Instrumental Pop",
                                                               "Instrumental Rock",
                                                               "Ethnic",
                                                               "Gothic",
                                                               "Darkwave",
                                                               "Techno-Industrial",
                                                               "Electronic",
                                                               "Pop-Folk",
                                                               "Eurodance",
                                                               "Dream",
                                                               "Southern Rock",
                                                               "Comedy",
                                                               "Cult",
                                                               "Gangsta",
                                                               "Top 40",
                                                               "Christian Rap",
                                                               "Pop/Funk",
                                                               "Jungle",
                                                               "Native American",
                                                               "Cabaret",
                                                               "New Wave",
                                                               "Psychadelic",
                                                               "Rave",
                                                               "Showtunes",
                                                               "Trailer",
                                                               "Lo-Fi",
                                                               "Tribal",
                                                               "Acid Punk",
                                                               "Acid Jazz",
                                                               "Polka",
                                                               "Retro",
                                                               "Musical",
                                                               "Rock & Roll",
                                                               "Hard Rock",
                                                               "Folk",
                                                               "Folk-Rock",
                                                               "National Folk",
                                                               "Swing",
                                                               "Fast Fusion",
                                                               "Bebob",
                                                               "Latin",
                                                               "Revival",
                                                               "Celtic",
                                                               "Bluegrass",
                                                               "Avantgarde",
                                                               "Gothic Rock",
                                                               "Progressive Rock",
                                                               "Psychedelic Rock",
                                                               "Symphonic Rock",
                                                               "Slow Rock",
                                                               "Big Band",
                                                               "Chorus",
                                                               "Easy Listening",
                                                               "Acoustic",
                                                               "Humour",
                                                               "Speech",
                                                               "Chanson",
                                                               "Opera",
                                                               "Chamber Music",
                                                               "Sonata",
                                                               "Symphony",
                                                               "Booty Bass",
                                                               "Primus",
                                                               "Porn Groove",
                                                               "Satire",
                                                               "Slow Jam",
                                                               "Club",
                                                               "Tango",
                                                               "Samba",
                                                               "Folklore",
                                                               "Ballad",
                                                               "Power Ballad",
                                                               "Rhythmic Soul",
                                                               "Freestyle",
                                                               "Duet",
                                                               "Punk Rock",
                                                               "Drum Solo",
                                                               "A capella",
                                                               "Euro-House",
                                                               "Dance Hall",
                                                               "Goa",
                                                               "Drum & Bass",
                                                               "Club-House",
                                                               "Hardcore",
                                                               "Terror",
                                                               "Indie",
                                                               "BritPop",
                                                               "Negerpunk",
                                                               "Polsk Punk",
                                                               "Beat",
                                                               "Christian Gangsta Rap",
                                                               "Heavy Metal",
                                                               "Black Metal",
                                                               "Crossover",
                                                               "Contemporary Christian",
                                                               "Christian Rock",
                                                               "Merengue",
                                                               "Salsa",
                                                               "Thrash Metal",
                                                               "Anime",
                                                               "JPop",
                                                               "Synthpop"};
    return names;
}

std::string TID3v1::genreName(int id) {
    // Ids outside 0 to kGenreCount - 1 give an empty name.
    return id >= 0 && id < kGenreCount ? genreNames()[id] : std::string();
}

void TID3v1::reset() {
    *this = TID3v1();
}

// The long copy feeds the Lyrics3 block: it is kept when the text does not fit 30 bytes of
// the ID3v1 tag in the code page it is written in.
static void setWithLong(std::string& field, std::string& longField, const std::string& text) {
    field = textcodec::trimRight(text);
    longField = textcodec::toLegacy(field).size() >= 31 ? field : std::string();
}

void TID3v1::setTitle(const std::string& text) {
    setWithLong(title_, longTitle_, text);
}
void TID3v1::setArtist(const std::string& text) {
    setWithLong(artist_, longArtist_, text);
}
void TID3v1::setAlbum(const std::string& text) {
    setWithLong(album_, longAlbum_, text);
}
void TID3v1::setComment(const std::string& text) {
    setWithLong(comment_, longComment_, text);
}
void TID3v1::setYear(const std::string& text) {
    // No long copy: year text beyond what cutUtf8 keeps is lost.
    year_ = textcodec::cutUtf8(textcodec::trimRight(text), 4);
}
void TID3v1::setLyrics(const std::string& text) {
    lyrics_ = text;
}

std::int64_t TID3v1::lyrics3TotalSize() const {
    // The stored size does not count the 15-byte trailer, so it is added here; no block means 0.
    return lyrics3Size_ > 0 ? lyrics3Size_ + static_cast<std::int64_t>(kTrailerSize) : 0;
}

std::int64_t TID3v1::totalSize() const {
    // The bytes the whole tail occupies at the end of the file.
    return lyrics3TotalSize() + (exists_ ? static_cast<std::int64_t>(kTagSize) : 0);
}

bool TID3v1::readFromFile(const std::filesystem::path& path) {
    // Reset first, so no value from an earlier file survives into this one.
    reset();
    std::int64_t fileSize = fileio::fileSize(path);
    if (fileSize < 0) return false;
    Layout layout;
    std::string tag;
    if (!readLayout(path, fileSize, layout, &tag)) return false;
    if (layout.hasTag) {
        exists_ = true;
        auto b125 = static_cast<unsigned char>(tag[125]);
        auto b126 = static_cast<unsigned char>(tag[126]);
        // A zero (or blank) byte 125 followed by a non-zero (or non-blank) byte 126 marks the
        // track form, version 2.
        versionId_ = ((b125 == 0 && b126 != 0) || (b125 == 0x20 && b126 != 0x20)) ? 2 : 1;
        setTitle(tagText(&tag[3], 30));
        setArtist(tagText(&tag[33], 30));
        setAlbum(tagText(&tag[63], 30));
        setYear(tagText(&tag[93], 4));
        // In the track form the comment loses its last two bytes to the zero byte and the track.
        setComment(tagText(&tag[97], versionId_ == 2 ? 28 : 30));
        if (versionId_ == 2) track_ = b126;
        genreId_ = static_cast<std::uint8_t>(tag[127]);
    }
    // True even with neither tag nor block.
    if (layout.lyricsSize == 0) return true;
    hasLyrics3_ = true;
    lyrics3Size_ = layout.lyricsSize;
    std::string block;
    if (!fileio::readAt(path, layout.blockStart, static_cast<std::size_t>(layout.lyricsSize),
                        block))
        return false;
    // Fields follow the 11-byte marker: a 3-letter name, a 5-digit length and the value, e.g.
    // "ETT00005Hello" gives ETT = "Hello". A bad length or unknown name ends parsing, yet the read
    // still succeeds with what was parsed.
    std::size_t pos = 11;
    while (pos + 8 <= block.size()) {
        std::string name = block.substr(pos, 3);
        long length = decimalField(std::string_view(block).substr(pos + 3, 5));
        if (length < 0 || pos + 8 + length > block.size()) break;
        std::string raw = block.substr(pos + 8, length);
        pos += 8 + length;
        std::string value = textcodec::fromLegacy(textcodec::trim(raw));
        // The indicator field carries nothing that is kept.
        if (name == "IND") {
        } else if (name == "LYR") {
            lyrics_ = normaliseLineEnds(value);
        } else if (name == "INF") {
            // Read after the tag, so these extended values replace the 30-byte ones and refill the
            // long copies through the setters.
            setComment(value);
        } else if (name == "AUT") {
            author_ = value;
        } else if (name == "EAL") {
            setAlbum(value);
        } else if (name == "EAR") {
            setArtist(value);
        } else if (name == "ETT") {
            setTitle(value);
        } else if (name == "IMG") {
            // Unlike the other fields, the image text is not trimmed.
            image_ = textcodec::fromLegacy(raw);
        } else {
            break;
        }
    }
    return true;
}

bool TID3v1::saveToFile(const std::filesystem::path& path) {
    // Cleared first, so a failed save leaves the object saying there is no tag.
    exists_ = false;
    hasLyrics3_ = false;
    lyrics3Size_ = 0;
    std::int64_t fileSize = fileio::fileSize(path);
    if (fileSize < 0 || !fileio::isWritable(path)) return false;
    Layout old;
    // The layout is read again from disk, so the cut point matches the file as it is now.
    if (!readLayout(path, fileSize, old, nullptr)) return false;
    // The old tag and valid Lyrics3 block are cut away; a damaged block was not counted and stays.
    const std::int64_t cutAt = fileSize - old.tailSize();

    std::string tail;
    // A block is written only with lyrics or an author, or with an image plus a long field. A long
    // title alone writes none, and the title is then only cut to 30 bytes in the tag.
    const bool wantLyrics = (!lyrics_.empty() || !author_.empty() || !image_.empty()) &&
                            (!lyrics_.empty() || !author_.empty() || !longArtist_.empty() ||
                             !longAlbum_.empty() || !longComment_.empty() || !longTitle_.empty());
    if (wantLyrics) {
        std::string block = "LYRICSBEGIN";
        // The indicator states a length of 2 and two flag digits, the first '1' only when there
        // are lyrics.
        block += lyrics_.empty() ? "IND0000200" : "IND0000210";
        const std::pair<const char*, const std::string*> fields[] = {
            {"EAL", &longAlbum_},   {"EAR", &longArtist_}, {"ETT", &longTitle_},
            {"INF", &longComment_}, {"AUT", &author_},     {"LYR", &lyrics_},
            {"IMG", &image_}};
        for (const auto& [name, value] : fields) {
            // Blank values are left out; the rest go in this fixed order.
            if (textcodec::trim(*value).empty()) continue;
            // The length field has 5 digits: a longer value is cut at a character boundary.
            std::string bytes = textcodec::cutLegacy(textcodec::toLegacy(*value), kMaxFieldValue);
            block += name + zeroPadded(bytes.size(), 5) + bytes;
        }
        // The size the trailer states: the block from "LYRICSBEGIN" through the last field.
        lyrics3Size_ = static_cast<std::int64_t>(block.size());
        // E.g. a 1234-byte block gets the trailer "001234LYRICS200".
        tail = block + zeroPadded(block.size(), 6) + "LYRICS200";
    }

    // Zero-filled, so every byte a value does not reach stays NUL.
    std::string tag(kTagSize, '\0');
    // Values are converted to the legacy encoding, trimmed and cut to the field width; a shorter
    // value leaves the rest NUL.
    auto put = [&](std::size_t offset, const std::string& text, std::size_t width) {
        std::string bytes = textcodec::cutLegacy(
            textcodec::trimRight(textcodec::toLegacy(textcodec::trimRight(text))), width);
        tag.replace(offset, bytes.size(), bytes);
    };
    tag.replace(0, 3, "TAG");
    put(3, title(), 30);
    put(33, artist(), 30);
    put(63, album(), 30);
    put(93, year_, 4);
    // With a track number the comment has 28 bytes; cutting it there keeps characters whole.
    put(97, comment(), track_ != 0 ? 28 : 30);
    if (track_ != 0) {
        tag[125] = 0;
        // The track form: byte 125 zero, byte 126 the track.
        tag[126] = static_cast<char>(track_);
    }
    tag[127] = static_cast<char>(genreId_);
    tail += tag;

    // The new tail goes where the old one began; the file is then cut to its new end.
    if (!fileio::replaceTail(path, static_cast<std::uint64_t>(cutAt), tail)) {
        lyrics3Size_ = 0;
        return false;
    }
    exists_ = true;
    hasLyrics3_ = wantLyrics;
    // The version follows the track byte, as readFromFile would detect it.
    versionId_ = track_ != 0 ? 2 : 1;
    return true;
}
