/*
 * Reads the tags of an audio file into one TagModel. `fromFile` picks a reader by the path's file
 * type: ASF goes through TagLib, Ogg, FLAC, WAV and MP4 are read from their own containers, and
 * other types from an ID3v2 tag at the start, an APE tag and an ID3v1 tag at the end. Each parser
 * maps the names it knows to `tagkey` keys through small tables, sends pictures to `pictures` and
 * puts other names into `unmapped`. Lengths are checked against the bytes read or the file before
 * use, and whole reads are capped at `kMaxTagBytes`. When a file holds several tags, each is read
 * into its own model and merged with `fillFrom`, so the first one read decides and later ones only
 * fill gaps.
 */
#include "tags/tag_model_read.h"

#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/asftag.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

#include "core/binary_file.h"
#include "core/mp4_boxes.h"
#include "core/path_text.h"
#include "core/text_codec.h"
#include "tags/asf_header_check.h"
#include "tags/id3v1.h"

namespace {

using tagmodel::addNumberAndTotal;
namespace key = tagkey;

// Every tag is read whole into memory; a "tag" beyond this is damage, not metadata.
constexpr std::uint64_t kMaxTagBytes = 64u << 20;

// Only makes a pointer at `at`; it reads nothing and checks nothing, so the caller must make sure
// the bytes it will read are there (four for `syncsafe` and `be32`).
const std::uint8_t* u8(std::string_view s, std::size_t at = 0) {
    return reinterpret_cast<const std::uint8_t*>(s.data() + at);
}

// Seven bits from each of four bytes, top bits dropped: 00 00 02 01 gives 2<<7 | 1 = 257. The
// largest result is 2^28 - 1.
std::uint32_t syncsafe(const std::uint8_t* p) {
    return (std::uint32_t(p[0] & 0x7F) << 21) | (std::uint32_t(p[1] & 0x7F) << 14) |
           (std::uint32_t(p[2] & 0x7F) << 7) | std::uint32_t(p[3] & 0x7F);
}

// Undoes ID3v2 unsynchronisation: FF 00 becomes FF.
std::string resync(std::string_view in) {
    // The output is never longer than the input, so one reservation is enough.
    std::string out;
    out.reserve(in.size());
    // Only the zero right after an FF is skipped: FF 00 E0 becomes FF E0, and FF 00 00 becomes FF
    // 00. An FF in the last byte is copied as it is.
    for (std::size_t i = 0; i < in.size(); ++i) {
        out += in[i];
        if (static_cast<unsigned char>(in[i]) == 0xFF && i + 1 < in.size() && in[i + 1] == '\0')
            ++i;
    }
    return out;
}

// ---- ID3v2 ----

std::string decodeId3(int encoding, std::string_view bytes) {
    // Encodings 1 and 2 are UTF-16 and differ only in the flag passed to `fromUtf16`. 0, 3 (UTF-8)
    // and any unknown byte go through `fromLegacy`.
    switch (encoding) {
        case 1:
            return textcodec::fromUtf16(bytes, false);
        case 2:
            return textcodec::fromUtf16(bytes, true);
        default:
            return textcodec::fromLegacy(bytes);  // Latin-1 by the standard, often a code page
    }
}

// The next terminated string of `encoding` from `at`; at the end of the body when unterminated.
std::string_view nextTerminated(int encoding, std::string_view body, std::size_t& at) {
    // UTF-16 strings end with two zero bytes on an even step from `at`. A single zero byte, such
    // as the high half of an ASCII letter, does not end them.
    const bool wide = encoding == 1 || encoding == 2;
    std::size_t end = at;
    if (wide) {
        while (end + 1 < body.size() && (body[end] != '\0' || body[end + 1] != '\0')) end += 2;
        // No aligned 00 00 pair was found, so the rest of the body is the string.
        if (end + 1 >= body.size()) end = body.size();
    } else {
        end = body.find('\0', at);
        if (end == std::string_view::npos) end = body.size();
    }
    std::string_view piece = body.substr(at, end - at);
    // Steps past the one- or two-byte terminator. It is clamped to the body size, so an
    // unterminated last string leaves `at == body.size()` and the caller's loop stops.
    at = std::min(body.size(), end + (wide ? 2 : 1));
    return piece;
}

// A text frame's values (2.4 separates several by the terminator).
std::vector<std::string> textValues(std::string_view body) {
    std::vector<std::string> values;
    // An empty body has no encoding byte, so it gives no values.
    if (body.empty()) return values;
    const int encoding = static_cast<unsigned char>(body[0]);
    // The text starts after the encoding byte.
    std::size_t at = 1;
    while (at < body.size()) {
        std::string value =
            textcodec::trimRight(decodeId3(encoding, nextTerminated(encoding, body, at)));
        // Empty pieces are dropped, so a trailing terminator or a "\0\0" gap adds nothing:
        // encoding 0 and "A\0\0B\0" give "A" and "B".
        if (!value.empty()) values.push_back(value);
    }
    return values;
}

// COMM and USLT: encoding, language, description, text.
bool languageText(std::string_view body, std::string& description, std::string& text) {
    // One encoding byte and a three-byte language code must be present. The language is skipped
    // (`at` starts at 4) and never stored.
    if (body.size() < 4) return false;
    const int encoding = static_cast<unsigned char>(body[0]);
    std::size_t at = 4;
    description = decodeId3(encoding, nextTerminated(encoding, body, at));
    text = decodeId3(encoding, body.substr(at));
    return true;
}

// Fills `p` from an APIC frame, or from a 2.2 PIC frame when `v22` is set.
bool apic(std::string_view body, bool v22, TagPicture& p) {
    if (body.size() < 4) return false;
    const int encoding = static_cast<unsigned char>(body[0]);
    std::size_t at = 1;
    if (v22) {
        // A 2.2 PIC frame stores a three-letter image format in place of a MIME string. Only PNG
        // and JPG are mapped; any other format leaves the type empty for sniffing below.
        std::string format = textcodec::upperAscii(body.substr(1, 3));
        p.mimeType = format == "PNG" ? "image/png" : format == "JPG" ? "image/jpeg" : "";
        at = 4;
    } else {
        // The MIME string is always Latin-1 and single-zero terminated, whatever the frame's text
        // encoding is; hence encoding 0.
        p.mimeType = std::string(nextTerminated(0, body, at));
    }
    // The picture-type byte must follow; without it the frame is rejected.
    if (at >= body.size()) return false;
    p.type = static_cast<unsigned char>(body[at++]);
    p.description = decodeId3(encoding, nextTerminated(encoding, body, at));
    p.data = std::string(body.substr(at));
    // A missing MIME type, or one without a slash such as "jpg", is replaced by the sniffed one
    // when sniffing finds a type. Otherwise the stored text is kept.
    if (p.mimeType.empty() || p.mimeType.find('/') == std::string::npos) {
        std::string sniffed = tagmodel::sniffImageType(p.data);
        if (!sniffed.empty()) p.mimeType = sniffed;
    }
    // A frame with a description but no image bytes is not kept.
    return !p.data.empty();
}

// Tells whether a frame could start at `at`: true at the exact end of the body or at a zero
// padding byte. Otherwise at least a full 10-byte header must fit and its 4-character ID must be
// A-Z or 0-9.
bool frameIdAt(std::string_view body, std::size_t at) {
    if (at == body.size() || (at < body.size() && body[at] == '\0')) return true;  // end, padding
    if (at > body.size() || body.size() - at < 10) return false;
    return std::all_of(body.begin() + at, body.begin() + at + 4,
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// A 2.4 frame size is synchsafe, but some writers stored a plain number: take that one when
// only it leads to the next frame.
std::size_t id3v24FrameSize(std::string_view body, std::size_t at) {
    // The caller guarantees a full 10-byte frame header at `at`; both readings use its size bytes
    // at +4.
    const std::uint32_t safe = syncsafe(u8(body, at + 4));
    const std::uint32_t plain = bytes::be32(u8(body, at + 4));
    // Sizes below 128 read the same both ways.
    if (safe == plain) return safe;
    // A byte with its top bit set cannot be syncsafe, so the plain number is taken. Otherwise
    // plain is taken only when the syncsafe size does not land on a frame and the plain size fits
    // in the body and does. For example, size bytes 00 00 01 00 read as 128 safe and 256 plain,
    // and the one that reaches the next frame ID or padding wins.
    const bool plainBytes = (plain & 0x80808080u) != 0;
    if (plainBytes || (!frameIdAt(body, at + 10 + std::size_t(safe)) &&
                       std::size_t(plain) <= body.size() - at - 10 &&
                       frameIdAt(body, at + 10 + std::size_t(plain))))
        return plain;
    return safe;
}

// Version 2.2 frame names as their 2.3 names.
std::string frameId23(std::string_view id22) {
    // Covers only these 2.2 IDs. Any other three-letter ID is kept as it is and ends up in
    // `unmapped` under that three-letter name.
    static constexpr std::pair<const char*, const char*> kIds[] = {
        {"TT2", "TIT2"}, {"TP1", "TPE1"}, {"TAL", "TALB"}, {"TYE", "TYER"},
        {"TCO", "TCON"}, {"COM", "COMM"}, {"TRK", "TRCK"}, {"TPA", "TPOS"},
        {"TP2", "TPE2"}, {"TCM", "TCOM"}, {"ULT", "USLT"}, {"PIC", "APIC"},
        {"TCR", "TCOP"}, {"TXX", "TXXX"}, {"TEN", "TENC"}, {"TSS", "TSSE"},
    };
    for (const auto& [from, to] : kIds)
        if (id22 == from) return to;
    return std::string(id22);
}

// Maps one frame (ID already in 2.3 form) into the model. Frames it does not know go to
// `unmapped`: text frames with their first value, other frames by name with an empty value.
void id3Frame(const std::string& id, std::string_view body, bool v22, TagModel& m) {
    static constexpr std::pair<const char*, const char*> kText[] = {
        {"TIT2", key::kTitle},       {"TPE1", key::kArtist},   {"TALB", key::kAlbum},
        {"TPE2", key::kAlbumArtist}, {"TCOM", key::kComposer}, {"TCOP", key::kCopyright},
    };
    // A 2.4 frame may carry several values, and each becomes its own value of the key.
    for (const auto& [frame, name] : kText) {
        if (id != frame) continue;
        for (const auto& v : textValues(body)) m.add(name, v);
        return;
    }
    if (id == "TCON") {
        // Numeric genres such as "(17)" become their text through `genreText`.
        for (const auto& v : textValues(body)) m.add(key::kGenre, tagmodel::genreText(v));
    } else if (id == "TRCK" || id == "TPOS") {
        // Only the first value is split: "3/12" sets TRACKNUMBER 3 and TRACKTOTAL 12.
        const auto values = textValues(body);
        if (!values.empty())
            addNumberAndTotal(m, values.front(),
                              id == "TRCK" ? key::kTrackNumber : key::kDiscNumber,
                              id == "TRCK" ? key::kTrackTotal : key::kDiscTotal);
    } else if (id == "TDRC" || id == "TYER") {
        // The 2.4 recording time is the fuller date; it wins over a year read before it.
        const auto values = textValues(body);
        // TYER sets DATE only when no date is there yet, while TDRC always replaces it. So TYER
        // "2001" followed by TDRC "2001-05-03" ends as "2001-05-03", in either frame order.
        if (!values.empty() && (id == "TDRC" || !m.has(key::kDate)))
            m.set(key::kDate, values.front());
    } else if (id == "COMM" || id == "USLT") {
        // The frame's language is skipped. A USLT description is read but not kept.
        std::string description, text;
        // Frames shorter than four bytes are ignored.
        if (!languageText(body, description, text)) return;
        text = textcodec::trimRight(text);
        // Comments with a description are programs' notes ("iTunNORM"), not the user's.
        if (id == "USLT")
            m.add(key::kLyrics, text);
        else if (description.empty() || textcodec::equalsNoCase(description, "ID3v1 Comment"))
            m.add(key::kComment, text);
        else
            m.unmapped.emplace_back("COMM:" + description, text);
    } else if (id == "APIC") {
        // A picture frame that yields no image bytes is dropped.
        TagPicture p;
        if (apic(body, v22, p)) m.pictures.push_back(std::move(p));
    } else if (id == "TXXX") {
        // A TXXX frame is a description and a value. Only ReplayGain descriptions become model
        // keys, spelled as the frame spells them; all others are kept in `unmapped` as
        // "TXXX:description".
        if (body.empty()) return;
        const int encoding = static_cast<unsigned char>(body[0]);
        std::size_t at = 1;
        std::string description = decodeId3(encoding, nextTerminated(encoding, body, at));
        std::string value = textcodec::trimRight(decodeId3(encoding, body.substr(at)));
        if (tagmodel::isReplayGainKey(description))
            m.add(description, value);
        else
            m.unmapped.emplace_back("TXXX:" + description, value);
    } else if (!id.empty() && id[0] == 'T') {
        const auto values = textValues(body);
        m.unmapped.emplace_back(id, values.empty() ? std::string() : values.front());
    } else {
        // Non-text frames are recorded by ID only; their content is not kept.
        m.unmapped.emplace_back(id, std::string());
    }
}

// ---- APE ----

void apeItem(std::string_view name, std::uint32_t flags, std::string_view value, TagModel& m) {
    // APE item names are matched in upper case; `name` keeps its own spelling for `unmapped`.
    const std::string k = textcodec::upperAscii(name);
    // Bits 1-2 of the item flags give the value kind. Kind 1 marks binary data; every other kind
    // is read as text here.
    const std::uint32_t kind = (flags >> 1) & 3;
    if (kind == 1) {  // binary
        if (k.starts_with("COVER ART")) {
            TagPicture p;
            // A cover item is a description, a zero byte, then the image. Without a zero byte the
            // whole value is image data and the description stays empty.
            const auto nul = value.find('\0');
            const std::size_t start = nul == std::string_view::npos ? 0 : nul + 1;
            p.description = std::string(value.substr(0, nul == std::string_view::npos ? 0 : nul));
            p.data = std::string(value.substr(start));
            p.mimeType = tagmodel::sniffImageType(p.data);
            // Back cover gives ID3v2 type 4 and front cover gives 3. Any other "COVER ART ..."
            // name gives 0.
            p.type = k == "COVER ART (BACK)" ? 4 : k == "COVER ART (FRONT)" ? 3 : 0;
            if (!p.data.empty()) m.pictures.push_back(std::move(p));
        } else {
            m.unmapped.emplace_back(std::string(name), std::string());
        }
        return;
    }
    std::vector<std::string> values;
    // The loop runs while `at <= value.size()`, so an empty value still yields one empty piece and
    // `values` is never empty. That makes the `values.front()` calls below safe. "a\0b" gives "a"
    // and "b"; blank pieces are dropped later by `add`.
    for (std::size_t at = 0; at <= value.size();) {
        auto end = value.find('\0', at);
        if (end == std::string_view::npos) end = value.size();
        std::string_view piece = value.substr(at, end - at);
        // Version 1 texts are 8-bit in practice; UTF-8 passes through unchanged either way.
        values.push_back(textcodec::trimRight(textcodec::fromLegacy(piece)));
        at = end + 1;
    }
    // Both spellings of the album artist name and the legacy YEAR map to model keys.
    static constexpr std::pair<const char*, const char*> kKeys[] = {
        {"TITLE", key::kTitle},
        {"ARTIST", key::kArtist},
        {"ALBUM", key::kAlbum},
        {"ALBUM ARTIST", key::kAlbumArtist},
        {"ALBUMARTIST", key::kAlbumArtist},
        {"YEAR", key::kDate},
        {"COMMENT", key::kComment},
        {"COMPOSER", key::kComposer},
        {"LYRICS", key::kLyrics},
        {"COPYRIGHT", key::kCopyright},
    };
    for (const auto& [ape, name] : kKeys) {
        if (k != ape) continue;
        for (const auto& v : values) m.add(name, v);
        return;
    }
    if (k == "GENRE") {
        for (const auto& v : values) m.add(key::kGenre, tagmodel::genreText(v));
    } else if (k == "TRACK") {
        // Only the first value is used for TRACK and DISC; "5/10" fills both number and total.
        addNumberAndTotal(m, values.front(), key::kTrackNumber, key::kTrackTotal);
    } else if (k == "DISC") {
        addNumberAndTotal(m, values.front(), key::kDiscNumber, key::kDiscTotal);
    } else if (tagmodel::isReplayGainKey(k)) {
        // ReplayGain is stored under the upper-cased name and with its first value only.
        m.add(k, values.front());
    } else {
        m.unmapped.emplace_back(std::string(name), values.front());
    }
}

// ---- Vorbis comments ----

void vorbisField(std::string_view field, TagModel& m) {
    // A field without "=" or with an empty name is skipped.
    const auto eq = field.find('=');
    if (eq == std::string_view::npos || eq == 0) return;
    std::string k = textcodec::upperAscii(field.substr(0, eq));
    std::string_view raw = field.substr(eq + 1);
    // Both picture fields are base64. A field that fails to decode is dropped without a trace.
    if (k == "METADATA_BLOCK_PICTURE" || k == "COVERART") {
        std::string bytes;
        TagPicture p;
        if (!tagmodel::base64Decode(raw, bytes)) return;
        // COVERART holds the bare image, so its type can only be sniffed. METADATA_BLOCK_PICTURE
        // holds a whole FLAC picture block.
        if (k == "COVERART") {
            p.data = std::move(bytes);
            p.mimeType = tagmodel::sniffImageType(p.data);
            if (!p.data.empty()) m.pictures.push_back(std::move(p));
        } else if (tagmodel::parseFlacPictureBlock(bytes, p)) {
            m.pictures.push_back(std::move(p));
        }
        return;
    }
    // Only trailing whitespace is trimmed. Values go through `fromLegacy`, so UTF-8 texts pass
    // unchanged.
    const std::string value = textcodec::trimRight(textcodec::fromLegacy(raw));
    static constexpr std::pair<const char*, const char*> kAliases[] = {
        {"ALBUM ARTIST", key::kAlbumArtist},
        {"ALBUM_ARTIST", key::kAlbumArtist},
        {"TOTALTRACKS", key::kTrackTotal},
        {"TRACKS", key::kTrackTotal},
        {"TOTALDISCS", key::kDiscTotal},
        {"DISCS", key::kDiscTotal},
        {"YEAR", key::kDate},
        {"UNSYNCEDLYRICS", key::kLyrics},
        {"DESCRIPTION", key::kComment},
    };
    // Aliases rename the key before dispatch, so "TOTALTRACKS=12" is stored as TRACKTOTAL and
    // "YEAR=1999" as DATE.
    for (const auto& [alias, name] : kAliases)
        if (k == alias) k = name;
    // Keys that fall through to the last branch are stored as they come, so Vorbis names outside
    // `tagkey` still become model fields. Only the encoder names go to `unmapped`.
    if (k == key::kGenre)
        m.add(k, tagmodel::genreText(value));
    else if (k == key::kTrackNumber && value.find('/') != std::string::npos)
        addNumberAndTotal(m, value, key::kTrackNumber, key::kTrackTotal);
    else if (k == key::kDiscNumber && value.find('/') != std::string::npos)
        addNumberAndTotal(m, value, key::kDiscNumber, key::kDiscTotal);
    else if (k == "ENCODER" || k == "ENCODED_BY" || k == "ENCODER_OPTIONS" || k == "ENCODEDBY")
        m.unmapped.emplace_back(k, value);
    else
        m.add(k, value);
}

// ---- files ----

bool readWhole(BinaryFile& file, std::uint64_t offset, std::uint64_t size, std::string& out) {
    // Rejects anything over 64 MiB and any range past the end of the file. The end check is `size
    // > length - offset` rather than `offset + size > length`, so it cannot overflow.
    if (size > kMaxTagBytes || offset > file.length() || size > file.length() - offset)
        return false;
    // The buffer is sized first so that `readExact` fills it in place; a short read returns false.
    out.resize(static_cast<std::size_t>(size));
    return file.readExact(offset, out.data(), out.size());
}

// An ID3v2 tag at `offset`; its whole size (0 when there is none).
std::uint64_t id3v2At(BinaryFile& file, std::uint64_t offset, TagModel& m) {
    // Needs "ID3" and a major version of 2, 3 or 4 in the 10-byte header; otherwise the result is
    // 0.
    std::uint8_t h[10];
    if (!file.readExact(offset, h, 10) || !bytes::startsWith(h, "ID3") || h[3] < 2 || h[3] > 4)
        return 0;
    // Total size is the header, the syncsafe body size, and 10 more when flag 0x10 marks a footer.
    // For example, a body of 1000 with a footer gives 1020.
    const std::uint64_t size = 10 + std::uint64_t(syncsafe(h + 6)) + ((h[5] & 0x10) ? 10 : 0);
    std::string tag;
    // The size is returned even when the tag could not be read, so a FLAC stream is still looked
    // for after it.
    if (readWhole(file, offset, size, tag)) tagread::id3v2(tag, m);
    return size;
}

// Reads an APE tag that ends the file, or one that stands just before an ID3v1 tag or before a
// Lyrics3 v2 block and ID3v1 tag.
void apeTagAtEnd(BinaryFile& file, TagModel& m) {
    std::uint64_t end = file.length();
    char probe[16];
    // A 128-byte ID3v1 tag starting with "TAG" is stepped over first.
    if (end >= 128 && file.readExact(end - 128, probe, 3) && std::memcmp(probe, "TAG", 3) == 0) {
        end -= 128;
        // A Lyrics3 v2 block stands between the APE tag and the ID3v1 tag.
        if (end >= 15 && file.readExact(end - 15, probe, 15) &&
            std::memcmp(probe + 6, "LYRICS200", 9) == 0) {
            // The six characters before "LYRICS200" give the block's size. The size plus the
            // 15-byte trailer is skipped, but only when it fits before `end`.
            const std::uint64_t n = textcodec::leadingNumber(std::string_view(probe, 6));
            if (n + 15 <= end) end -= n + 15;
        }
    }
    // The 32-byte APE footer starts with "APETAGEX". The tag size at +12 covers the items and the
    // footer, and the item count is at +16.
    std::uint8_t footer[32];
    if (end < 32 || !file.readExact(end - 32, footer, 32) || !bytes::startsWith(footer, "APETAGEX"))
        return;
    const std::uint32_t size = bytes::le32(footer + 12);
    const std::uint32_t count = bytes::le32(footer + 16);
    std::string items;
    // The items are the `size - 32` bytes that start `size` bytes before `end`. A size below 32 or
    // larger than what precedes `end` is refused.
    if (size < 32 || size > end || !readWhole(file, end - size, size - 32, items)) return;
    tagread::apeItems(items, count, m);
}

// Parsed by `TID3v1` from the path, separately from the `BinaryFile` used elsewhere.
void id3v1AtEnd(const std::string& path, TagModel& m) {
    TID3v1 tag;
    if (tag.readFromFile(path) && tag.exists()) tagread::id3v1(tag, m);
}

// The first packets of the first logical stream of an Ogg file.
std::vector<std::string> oggPackets(BinaryFile& file, std::size_t wanted) {
    // Gathers up to `wanted` packets of the stream whose serial number the first page carries.
    // Pages of other streams are stepped over by their size without being read.
    std::vector<std::string> packets;
    std::string current;
    std::uint64_t at = 0, total = 0;
    std::uint32_t serial = 0;
    bool first = true;
    while (packets.size() < wanted) {
        std::uint8_t h[27];
        if (!file.readExact(at, h, 27) || !bytes::startsWith(h, "OggS")) break;
        const std::uint32_t pageSerial = bytes::le32(h + 14);
        std::uint8_t lacing[255];
        // Byte 26 of the page header is the segment count; the lacing table follows the 27-byte
        // header.
        const std::size_t segments = h[26];
        if (!file.readExact(at + 27, lacing, segments)) break;
        std::uint64_t body = at + 27 + segments;
        std::uint64_t pageBytes = 0;
        for (std::size_t i = 0; i < segments; ++i) pageBytes += lacing[i];
        // The first page fixes the stream that is followed.
        if (first) serial = pageSerial;
        first = false;
        if (pageSerial == serial) {
            std::string data;
            if (!readWhole(file, body, pageBytes, data)) break;
            std::size_t offset = 0;
            for (std::size_t i = 0; i < segments && packets.size() < wanted; ++i) {
                current.append(data, offset, lacing[i]);
                offset += lacing[i];
                // A lacing value of 255 continues the packet into the next segment, even across
                // pages, and a smaller one ends it. Lacing 255, 255, 10 gives one packet of 520
                // bytes.
                if (lacing[i] < 255) packets.push_back(std::move(current)), current.clear();
            }
            total += pageBytes;
            // Stops once more than `kMaxTagBytes` of the followed stream have been read, so a run
            // of huge pages cannot grow `current` without end.
            if (total > kMaxTagBytes) break;
        }
        // The next page starts after the header, the lacing table and the page body.
        at = body + pageBytes;
    }
    return packets;
}

void oggComments(BinaryFile& file, TagModel& m) {
    // The first packet identifies the codec and the second holds its comments.
    const auto packets = oggPackets(file, 2);
    if (packets.size() < 2) return;
    const std::string& id = packets[0];
    const std::string& comments = packets[1];
    // Vorbis prefixes its comment packet with 0x03 "vorbis" (7 bytes) and Opus with "OpusTags" (8
    // bytes). Speex's comment packet has no prefix. Any other codec yields no tags.
    if (id.starts_with("\x01vorbis") && comments.starts_with("\x03vorbis"))
        tagread::vorbisCommentBlock(std::string_view(comments).substr(7), m);
    else if (id.starts_with("OpusHead") && comments.starts_with("OpusTags"))
        tagread::vorbisCommentBlock(std::string_view(comments).substr(8), m);
    else if (id.starts_with("Speex   "))
        tagread::vorbisCommentBlock(comments, m);
}

// Reads the FLAC stream starting at `at`, which is just past an ID3v2 tag when there is one.
void flacBlocks(BinaryFile& file, std::uint64_t at, TagModel& m) {
    std::uint8_t magic[4];
    if (!file.readExact(at, magic, 4) || !bytes::startsWith(magic, "fLaC")) return;
    at += 4;
    for (bool last = false; !last;) {
        std::uint8_t h[4];
        if (!file.readExact(at, h, 4)) return;
        // Each block header is one byte holding the last-block flag (bit 7) and the type (low 7
        // bits), then a 24-bit big-endian size.
        last = (h[0] & 0x80) != 0;
        const int type = h[0] & 0x7F;
        const std::uint32_t size = bytes::be24(h + 1);
        std::string body;
        // Only type 4 (Vorbis comment) and type 6 (picture) are read. Other blocks are passed over
        // by their size, so a long seek table costs no read.
        if ((type == 4 || type == 6) && readWhole(file, at + 4, size, body)) {
            TagPicture p;
            if (type == 4)
                tagread::vorbisCommentBlock(body, m);
            else if (tagmodel::parseFlacPictureBlock(body, p))
                m.pictures.push_back(std::move(p));
        }
        // The loop ends after the block flagged last, or when a header cannot be read.
        at += 4 + std::uint64_t(size);
    }
}

// Walks the chunks of a RIFF file after its 12-byte header.
void riffChunks(BinaryFile& file, TagModel& m) {
    std::uint8_t h[12];
    if (!file.readExact(0, h, 12) || !bytes::startsWith(h, "RIFF")) return;
    // ID3v2 chunks are read into their own model and merged only after the loop. INFO values
    // therefore win, and ID3 fills only what INFO lacks.
    TagModel id3;
    for (std::uint64_t at = 12; at + 8 <= file.length();) {
        std::uint8_t c[12];
        if (!file.readExact(at, c, 8)) break;
        const std::uint64_t size = bytes::le32(c + 4);
        // A LIST chunk counts only when its 4-byte form type is "INFO". Its subchunks follow those
        // four bytes, hence `size - 4`.
        if (bytes::startsWith(c, "LIST") && size >= 4 && file.readExact(at + 8, c + 8, 4) &&
            std::memcmp(c + 8, "INFO", 4) == 0) {
            std::string info;
            if (readWhole(file, at + 12, size - 4, info)) tagread::riffInfo(info, m);
        } else if (bytes::startsWith(c, "id3 ") || bytes::startsWith(c, "ID3 ")) {
            // The chunk body is itself a whole ID3v2 tag, header included.
            id3v2At(file, at + 8, id3);
        }
        // Odd-sized chunks carry one pad byte: size 5 advances by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    m.fillFrom(id3);
}

// Reads ASF metadata through TagLib, but only after `asfHeaderAddsUp` has accepted the header.
void asfAttributes(const std::string& path, TagModel& m) {
    // A hostile header could keep TagLib busy for minutes.
    if (!asfHeaderAddsUp(path)) return;
    TagLib::ASF::File file(path.c_str(), false);
    TagLib::ASF::Tag* tag = file.isValid() ? file.tag() : nullptr;
    if (!tag) return;
    // `to8Bit(true)` gives UTF-8.
    auto text = [](const TagLib::String& s) { return s.to8Bit(true); };
    // The content-description fields come first; `add` drops the blank ones.
    m.add(key::kTitle, text(tag->title()));
    m.add(key::kArtist, text(tag->artist()));
    m.add(key::kComment, text(tag->comment()));
    m.add(key::kCopyright, text(tag->copyright()));
    static constexpr std::pair<const char*, const char*> kNames[] = {
        {"WM/AlbumTitle", key::kAlbum},  {"WM/AlbumArtist", key::kAlbumArtist},
        {"WM/Year", key::kDate},         {"WM/Genre", key::kGenre},
        {"WM/Composer", key::kComposer}, {"WM/Lyrics", key::kLyrics},
    };
    std::string zeroBasedTrack;
    for (const auto& [name, attribute] : tag->attributeListMap()) {
        // The attribute's name is taken only when its list is not empty.
        const std::string n = attribute.isEmpty() ? std::string() : name.to8Bit(true);
        for (const TagLib::ASF::Attribute& a : attribute) {
            // Word, DWord and QWord attributes become decimal text. All others are read as strings
            // and trimmed on the right.
            const bool number = a.type() == TagLib::ASF::Attribute::DWordType ||
                                a.type() == TagLib::ASF::Attribute::QWordType ||
                                a.type() == TagLib::ASF::Attribute::WordType;
            const std::string value =
                number ? std::to_string(a.toULongLong()) : textcodec::trimRight(text(a.toString()));
            if (n == "WM/Picture") {
                const TagLib::ASF::Picture pic = a.toPicture();
                if (!pic.isValid() || pic.picture().isEmpty()) continue;
                TagPicture p;
                p.type = static_cast<int>(pic.type());
                p.mimeType = text(pic.mimeType());
                p.description = text(pic.description());
                p.data.assign(pic.picture().data(), pic.picture().size());
                // The sniffed type is used only when the attribute stores no MIME type.
                if (p.mimeType.empty()) p.mimeType = tagmodel::sniffImageType(p.data);
                m.pictures.push_back(std::move(p));
                continue;
            }
            const auto known = std::find_if(std::begin(kNames), std::end(kNames),
                                            [&](const auto& k) { return n == k.first; });
            if (known != std::end(kNames))
                m.add(known->second,
                      known->second == key::kGenre ? tagmodel::genreText(value) : value);
            else if (n == "WM/TrackNumber")
                addNumberAndTotal(m, value, key::kTrackNumber, key::kTrackTotal);
            else if (n == "WM/Track")
                zeroBasedTrack = value;
            else if (n == "WM/PartOfSet")
                addNumberAndTotal(m, value, key::kDiscNumber, key::kDiscTotal);
            else if (tagmodel::isReplayGainKey(n))
                m.add(n, value);
            else
                m.unmapped.emplace_back(n, value);
        }
    }
    // The older zero-based WM/Track only counts when WM/TrackNumber is absent.
    if (!m.has(key::kTrackNumber) && !zeroBasedTrack.empty())
        m.add(key::kTrackNumber, std::to_string(tagmodel::leadingNumber(zeroBasedTrack) + 1));
}

}  // namespace

namespace tagread {

// Parses a whole ID3v2 tag, header included, from memory; false when the header is not version 2,
// 3 or 4.
bool id3v2(std::string_view tag, TagModel& m) {
    if (tag.size() < 10 || !tag.starts_with("ID3")) return false;
    const int major = static_cast<unsigned char>(tag[3]);
    const std::uint8_t flags = static_cast<std::uint8_t>(tag[5]);
    if (major < 2 || major > 4) return false;
    // The declared size is clamped to the bytes actually given.
    const std::size_t size = std::min<std::size_t>(syncsafe(u8(tag, 6)), tag.size() - 10);
    std::string body(tag.substr(10, size));
    // In 2.2 and 2.3, unsynchronisation covers the whole tag. In 2.4 it is undone per frame below.
    if ((flags & 0x80) && major < 4) body = resync(body);
    std::size_t at = 0;
    if ((flags & 0x40) && major >= 3 && body.size() >= 4) {
        // A 2.3 extended header's size excludes its own four size bytes, hence +4. The 2.4 size is
        // syncsafe and counts itself.
        const std::uint32_t ext = major == 3 ? bytes::be32(u8(body)) + 4 : syncsafe(u8(body));
        at = std::min<std::size_t>(ext, body.size());
    }
    const bool v22 = major == 2;
    // A 2.2 frame header is a 3-byte ID and a 3-byte size. Later versions use a 4-byte ID, a
    // 4-byte size and two flag bytes.
    const std::size_t headerSize = v22 ? 6 : 10;
    while (at + headerSize <= body.size()) {
        const std::string_view rawId = std::string_view(body).substr(at, v22 ? 3 : 4);
        // A zero byte where an ID would start means padding, and nothing follows it.
        if (rawId[0] == '\0') break;  // padding
        std::size_t frameSize = v22          ? bytes::be24(u8(body, at + 3))
                                : major == 4 ? id3v24FrameSize(body, at)
                                             : bytes::be32(u8(body, at + 4));
        // The second flag byte carries the format flags; 2.2 has none.
        const std::uint8_t format = v22 ? 0 : static_cast<std::uint8_t>(body[at + 9]);
        at += headerSize;
        // A frame that would run past the body ends the parse; frames read so far are kept.
        if (frameSize > body.size() - at) break;
        std::string_view frame = std::string_view(body).substr(at, frameSize);
        at += frameSize;
        const std::string id = v22 ? frameId23(rawId) : std::string(rawId);
        // Copied so that the flag handling below can strip bytes or undo unsynchronisation.
        std::string data(frame);
        if (major == 3) {
            // In 2.3, 0x80 is compression and 0x40 encryption, so those frames are skipped. 0x20
            // adds a one-byte group ID before the data.
            if (format & 0xC0) continue;  // compressed or encrypted
            if ((format & 0x20) && !data.empty()) data.erase(0, 1);
        } else if (major == 4) {
            // In 2.4, 0x08 is compression and 0x04 encryption, both skipped. 0x40 adds a group
            // byte, 0x01 a 4-byte data length, and 0x02 marks unsynchronisation.
            if (format & 0x0C) continue;
            if ((format & 0x40) && !data.empty()) data.erase(0, 1);
            if ((format & 0x01) && data.size() >= 4) data.erase(0, 4);
            if (format & 0x02) data = resync(data);
        }
        id3Frame(id, data, v22, m);
    }
    // Version 2.3 keeps the day and month apart, in TDAT as "DDMM".
    const std::string date = m.first(key::kDate);
    for (const auto& [name, value] : m.unmapped) {
        if (name != "TDAT" || value.size() != 4 || date.size() != 4) continue;
        if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
            m.set(key::kDate, date + "-" + value.substr(2, 2) + "-" + value.substr(0, 2));
    }
    return true;
}

// Each APE item is a 4-byte LE value size, 4-byte LE flags, a zero-terminated key, then the value.
// `count` comes from the footer.
void apeItems(std::string_view items, std::uint32_t count, TagModel& m) {
    std::size_t at = 0;
    // `at + 9` leaves room for the eight header bytes and at least the key's terminator.
    for (std::uint32_t i = 0; i < count && at + 9 <= items.size(); ++i) {
        const std::uint32_t valueSize = bytes::le32(u8(items, at));
        const std::uint32_t flags = bytes::le32(u8(items, at + 4));
        at += 8;
        const auto nul = items.find('\0', at);
        // A key without a terminator, or a value that overruns the items, ends the parse; earlier
        // items are kept.
        if (nul == std::string_view::npos) return;
        std::string_view name = items.substr(at, nul - at);
        at = nul + 1;
        if (valueSize > items.size() - at) return;
        apeItem(name, flags, items.substr(at, valueSize), m);
        at += valueSize;
    }
}

// `add` drops the fields that ID3v1 leaves blank.
void id3v1(const TID3v1& tag, TagModel& m) {
    m.add(key::kTitle, tag.title());
    m.add(key::kArtist, tag.artist());
    m.add(key::kAlbum, tag.album());
    m.add(key::kDate, tag.year());
    m.add(key::kComment, textcodec::trimRight(tag.comment()));
    // Track 0 means there is no track number, so it is skipped.
    if (tag.track() != 0) m.add(key::kTrackNumber, std::to_string(tag.track()));
    m.add(key::kGenre, TID3v1::genreName(tag.genreId()));
    m.add(key::kLyrics, tag.lyrics());
}

// Each entry is one "KEY=value" text and goes through the same mapping as a comment block's
// fields.
void vorbisFields(const std::vector<std::string>& fields, TagModel& m) {
    for (const auto& field : fields) vorbisField(field, m);
}

// The block is a length-prefixed vendor string, a 32-bit field count, then length-prefixed fields,
// all little-endian. It returns false at the first truncated length; fields read before that stay
// in `m`.
bool vorbisCommentBlock(std::string_view block, TagModel& m) {
    std::size_t at = 0;
    // Reads a 4-byte length and accepts it only when that many bytes remain after it.
    auto length = [&](std::uint32_t& n) {
        if (block.size() - at < 4) return false;
        n = bytes::le32(u8(block, at));
        at += 4;
        return n <= block.size() - at;
    };
    std::uint32_t n = 0;
    if (!length(n)) return false;
    // The vendor string is kept as an unmapped "VENDOR" entry.
    m.unmapped.emplace_back("VENDOR", std::string(block.substr(at, n)));
    at += n;
    std::uint32_t count = 0;
    // The count is not checked against the block. A large count stops at the first length that no
    // longer fits.
    if (block.size() - at < 4) return false;
    count = bytes::le32(u8(block, at));
    at += 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!length(n)) return false;
        vorbisField(block.substr(at, n), m);
        at += n;
    }
    return true;
}

// INFO subchunks are a 4-byte ID, a 4-byte LE size and the text, padded to an even length.
void riffInfo(std::string_view info, TagModel& m) {
    static constexpr std::pair<const char*, const char*> kIds[] = {
        {"INAM", key::kTitle},     {"IART", key::kArtist},   {"IPRD", key::kAlbum},
        {"ICRD", key::kDate},      {"IGNR", key::kGenre},    {"ICMT", key::kComment},
        {"ICOP", key::kCopyright}, {"IMUS", key::kComposer}, {"ICMS", key::kComposer},
    };
    for (std::size_t at = 0; at + 8 <= info.size();) {
        const std::string_view id = info.substr(at, 4);
        const std::uint32_t size = bytes::le32(u8(info, at + 4));
        at += 8;
        if (size > info.size() - at) return;
        std::string_view raw = info.substr(at, size);
        // The text ends at its first zero byte, and whitespace is trimmed on both sides.
        raw = raw.substr(0, raw.find('\0'));
        const std::string value = textcodec::trim(textcodec::fromLegacy(raw));
        // Pad byte for odd sizes, as in `riffChunks`.
        at += size + (size & 1);
        const auto known = std::find_if(std::begin(kIds), std::end(kIds),
                                        [&](const auto& k) { return id == k.first; });
        if (known != std::end(kIds))
            m.add(known->second, known->second == key::kGenre ? tagmodel::genreText(value) : value);
        else if ((id == "ITRK" || id == "IPRT") && !m.has(key::kTrackNumber))
            addNumberAndTotal(m, value, key::kTrackNumber, key::kTrackTotal);
        else
            m.unmapped.emplace_back(std::string(id), value);
    }
}

namespace {

// iTunes' ilst atoms that map to the model; the genre number of "gnre" and the pairs of "trkn"
// and "disk" are read apart.
constexpr std::pair<const char*, const char*> kMp4Names[] = {
    {"\251nam", tagkey::kTitle},    {"\251ART", tagkey::kArtist},   {"\251alb", tagkey::kAlbum},
    {"aART", tagkey::kAlbumArtist}, {"\251day", tagkey::kDate},     {"\251gen", tagkey::kGenre},
    {"\251cmt", tagkey::kComment},  {"\251wrt", tagkey::kComposer}, {"\251lyr", tagkey::kLyrics},
    {"cprt", tagkey::kCopyright},
};

// A cover or a lyric is large; anything past this in one atom is not a tag value.
constexpr std::uint64_t kMaxMp4Value = 64u << 20;

// The "data" atoms of an ilst item: their type indicator and value.
void mp4DataAtoms(BinaryFile& file, const mp4::Box& item,
                  const std::function<void(std::uint32_t, const std::string&)>& take) {
    // A data atom's body is a 4-byte type indicator (a version byte and a 24-bit type), 4 locale
    // bytes, then the value. Atoms of other names, atoms shorter than 8 bytes and values over
    // `kMaxMp4Value` are skipped by returning true. A failed read returns false to the walker.
    mp4::walk(file, item.bodyOffset(), item.end(), [&](const mp4::Box& data) {
        if (!data.is("data") || data.bodySize() < 8 || data.bodySize() - 8 > kMaxMp4Value)
            return true;
        std::uint8_t head[8];
        if (!file.readExact(data.bodyOffset(), head, 8)) return false;
        std::string value(static_cast<std::size_t>(data.bodySize() - 8), '\0');
        if (!file.readExact(data.bodyOffset() + 8, value.data(), value.size())) return false;
        // The top byte is the version, so the mask leaves the type: 1 for UTF-8 text, 13 and 14
        // for images.
        take(bytes::be32(head) & 0xFFFFFF, value);
        return true;
    });
}

// The number pair of "trkn" and "disk": reserved, number, total.
void mp4Pair(const std::string& v, TagModel& m, const char* numberKey, const char* totalKey) {
    // Bytes 2-3 hold the number and bytes 4-5 the total, both big-endian. A zero adds nothing: 00
    // 00 00 03 00 0C gives 3 and 12.
    if (v.size() < 6) return;
    const auto* p = reinterpret_cast<const std::uint8_t*>(v.data());
    if (unsigned n = static_cast<unsigned>(p[2] << 8 | p[3])) m.add(numberKey, std::to_string(n));
    if (unsigned t = static_cast<unsigned>(p[4] << 8 | p[5])) m.add(totalKey, std::to_string(t));
}

// An atom's name as text: iTunes' names start with the Latin-1 "©".
std::string atomName(const mp4::Box& box) {
    // The four type bytes are read as Latin-1, so the byte 0xA9 in "\251nam" becomes "©" and the
    // name reads "©nam".
    return textcodec::fromLatin1(std::string_view(box.type.data(), 4));
}

// A freeform item's "mean" and "name" atoms ("com.apple.iTunes", "MOOD").
std::pair<std::string, std::string> freeformName(BinaryFile& file, const mp4::Box& item) {
    // Either text is empty when its atom is missing, longer than 1024 bytes, or cannot be read.
    std::pair<std::string, std::string> names;
    mp4::walk(file, item.bodyOffset(), item.end(), [&](const mp4::Box& part) {
        std::string* into = part.is("mean")   ? &names.first
                            : part.is("name") ? &names.second
                                              : nullptr;
        // Four bytes of version and flags, then the text.
        if (into && part.bodySize() >= 4 && part.bodySize() - 4 <= 1024) {
            into->assign(static_cast<std::size_t>(part.bodySize() - 4), '\0');
            if (!file.readExact(part.bodyOffset() + 4, into->data(), into->size())) into->clear();
        }
        return true;
    });
    return names;
}

// The iTunes atoms of an MP4 file (moov/udta/meta/ilst), walked with the box walker's bounds.
void mp4Atoms(BinaryFile& file, TagModel& m) {
    // Without an ilst atom the file yields no tags.
    const auto ilst = mp4::findItemList(file);
    if (!ilst) return;
    mp4::walk(file, ilst->bodyOffset(), ilst->end(), [&](const mp4::Box& item) {
        const std::string type(item.type.data(), 4);
        // Named, not bound: clang before 16 cannot capture structured bindings.
        const std::pair<std::string, std::string> freeform =
            type == "----" ? freeformName(file, item) : std::pair<std::string, std::string>();
        mp4DataAtoms(file, item, [&](std::uint32_t kind, const std::string& value) {
            if (type == "covr") {
                TagPicture p;
                // The atom has no picture types: the first image is the front cover.
                if (!m.pictures.empty()) p.type = 0;
                p.data = value;
                // Type 14 is taken as PNG and 13 as JPEG; any other type is sniffed from the
                // bytes.
                p.mimeType = kind == 14   ? "image/png"
                             : kind == 13 ? "image/jpeg"
                                          : tagmodel::sniffImageType(value);
                m.pictures.push_back(std::move(p));
            } else if (type == "trkn") {
                mp4Pair(value, m, tagkey::kTrackNumber, tagkey::kTrackTotal);
            } else if (type == "disk") {
                mp4Pair(value, m, tagkey::kDiscNumber, tagkey::kDiscTotal);
            } else if (type == "gnre" && value.size() >= 2) {
                // ID3v1's genre number plus one.
                const auto* p = reinterpret_cast<const std::uint8_t*>(value.data());
                // The stored number is one above the ID3v1 genre: 18 gives genre 17, and 0 is
                // skipped.
                if (const int n = (p[0] << 8 | p[1]) - 1; n >= 0)
                    m.add(tagkey::kGenre, tagmodel::genreText(std::to_string(n)));
            } else if (kind == 1 && type == "----") {
                // Texts of other taggers (MOOD, MusicBrainz ids...) are shown, not carried;
                // ReplayGain joins the model, as from the other tags.
                const auto& [mean, name] = freeform;
                // A ReplayGain name joins the model as spelled in the "name" atom. Anything else
                // is kept as "----:mean:name".
                if (tagmodel::isReplayGainKey(name))
                    m.add(name, value);
                else
                    m.unmapped.emplace_back("----:" + mean + ":" + name, value);
            } else if (kind == 1) {
                const auto known = std::find_if(std::begin(kMp4Names), std::end(kMp4Names),
                                                [&](const auto& n) { return type == n.first; });
                if (known != std::end(kMp4Names))
                    m.add(known->second, value);
                else
                    m.unmapped.emplace_back(atomName(item), value);
            }
        });
        // Every item is visited; a damaged one stops nothing.
        return true;
    });
}

}  // namespace

// Reads the tags of the file at `path`. The reader is chosen by the path's type, matched in upper
// case; an unknown type takes the ID3v2/APE/ID3v1 path.
TagModel fromFile(const std::string& path) {
    TagModel m;
    const std::string type = textcodec::upperAscii(pathtext::typeText(path));
    if (type == "WMA" || type == "ASF" || type == "WMV") {
        // ASF files are read only through TagLib, by path.
        asfAttributes(path, m);
        return m;
    }
    BinaryFile file(path);
    if (!file.isOpen()) return m;
    // Each tag kind gets its own model so that their order can be chosen at the end.
    TagModel id3, ape, v1;
    // Read for every type opened here. The Ogg, WAV and MP4 branches return without using it,
    // while FLAC uses its size to find the stream and still merges it below.
    const std::uint64_t id3Size = id3v2At(file, 0, id3);
    if (type == "FLAC") {
        // FLAC does not return: its own blocks decide, and then APE, ID3v2 and ID3v1 only fill
        // gaps.
        flacBlocks(file, id3Size, m);
    } else if (type == "OGG" || type == "OGA" || type == "SPX" || type == "OPUS") {
        oggComments(file, m);
        return m;
    } else if (type == "WAV") {
        riffChunks(file, m);
        return m;
    } else if (type == "M4A" || type == "MP4" || type == "M4B") {
        mp4Atoms(file, m);
        return m;
    }
    apeTagAtEnd(file, ape);
    id3v1AtEnd(path, v1);
    // MP3 and AAC files keep their tag in front; the other types in an APE tag at the end.
    const bool id3First = type == "MP3" || type == "MP2" || type == "AAC";
    // For an MP3 the order is ID3v2, APE, then ID3v1. If ID3v2 has a title and ID3v1 has a title
    // and an album, the title comes from ID3v2 and only the album from ID3v1. Pictures come from
    // the first model in this order that has any.
    m.fillFrom(id3First ? id3 : ape);
    m.fillFrom(id3First ? ape : id3);
    m.fillFrom(v1);
    return m;
}

}  // namespace tagread
