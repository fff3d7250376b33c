/*
 * Turns the neutral tag model into bytes or library calls for each written format. ID3v2.3 frames,
 * ID3v1 fields, an APEv2 tag, Vorbis comment fields and a RIFF INFO chunk are built from the
 * model's values, while ASF and MP4 tags are set through TagLib. The helpers in the anonymous
 * namespaces encode sizes, text encodings and single frames or items. The public renderers pick
 * the keys, join several values into one and skip empty ones. The two TagLib writers edit a full
 * copy of the file and commit it only after the audio part measures the same as before.
 */
#include "tags/tag_model_render.h"

#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/asftag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>

#include <cerrno>

#include "core/asf_objects.h"
#include "core/binary_file.h"
#include "core/file_rewrite.h"
#include "core/text_codec.h"
#include "tags/id3v1.h"
#include "tags/mp3_tag_writer.h"

namespace {

namespace key = tagkey;

// Big-endian 32-bit size as ID3v2.3 frame headers store it, not synchsafe: 300 gives 00 00 01 2C.
std::string be32Bytes(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

// Several values in one text: people as ID3v2.3 lists them, anything else with a semicolon.
std::string joined(const TagModel& m, std::string_view k) {
    // Artist, album artist and composer values are joined by "/", so "A","B" gives "A/B". Every
    // other key uses "; ", so "Rock","Pop" gives "Rock; Pop". One value comes back as it is, and
    // no values give an empty string.
    const bool people = k == key::kArtist || k == key::kAlbumArtist || k == key::kComposer;
    std::string text;
    // The separator is added only once text is non-empty, so an empty first value makes the next
    // value lead without a separator.
    for (const auto& v : m.values(k)) text += (text.empty() ? "" : people ? "/" : "; ") + v;
    return text;
}

// ---- ID3v2.3 ----

bool latin1Safe(std::string_view text) {
    // Only ASCII counts here, so text with any byte above 0x7F, Latin-1 letters included, is
    // written as UTF-16.
    return textcodec::isAscii(text);
}

// The encoding byte of a frame's texts: ISO-8859-1 for plain ASCII, UTF-16 with a BOM otherwise.
char encodingFor(std::initializer_list<std::string_view> texts) {
    // One non-ASCII text among several makes the whole frame UTF-16, since a frame has a single
    // encoding byte.
    for (auto t : texts)
        if (!latin1Safe(t)) return 1;
    return 0;
}

std::string encoded(char encoding, std::string_view text, bool terminated) {
    // Terminators match the encoding width: one zero byte for ISO-8859-1, two for UTF-16.
    if (encoding == 0) return std::string(text) + (terminated ? std::string(1, '\0') : "");
    // The UTF-16 text is little-endian with a byte-order mark in front, as encoding 1 requires.
    return textcodec::toUtf16Le(text, true) + (terminated ? std::string(2, '\0') : "");
}

// A 10-byte frame header (four-character ID, body size, two zero flag bytes) followed by the body.
std::string frame(const char* id, const std::string& body) {
    return std::string(id, 4) + be32Bytes(static_cast<std::uint32_t>(body.size())) +
           std::string(2, '\0') + body;
}

std::string textFrame(const char* id, std::string_view text) {
    // An empty text yields no frame at all, so id3v2Tag can append every frame unconditionally.
    if (text.empty()) return {};
    const char e = encodingFor({text});
    return frame(id, std::string(1, e) + encoded(e, text, false));
}

// COMM and USLT: English, no description.
std::string languageFrame(const char* id, std::string_view text) {
    if (text.empty()) return {};
    const char e = encodingFor({text});
    // Body: the encoding byte, language "eng", an empty description ended by its terminator, then
    // the text without one.
    return frame(id, std::string(1, e) + "eng" + encoded(e, "", true) + encoded(e, text, false));
}

std::string apicFrame(const TagPicture& p) {
    const char e = encodingFor({p.description});
    // Without a MIME type the frame carries only "image/".
    const std::string mime = p.mimeType.empty() ? "image/" : p.mimeType;
    // Body order: the encoding, the Latin-1 MIME type ended by a zero, the picture type byte, the
    // terminated description in the chosen encoding, then the image bytes.
    return frame("APIC", std::string(1, e) + mime + std::string(1, '\0') +
                             static_cast<char>(p.type) + encoded(e, p.description, true) + p.data);
}

// Seven bits per byte with the top bit clear, as the ID3v2 header size needs: 200 gives 00 00 01
// 48. Only the low 28 bits are kept.
std::string synchsafeBytes(std::uint32_t v) {
    return {static_cast<char>((v >> 21) & 0x7F), static_cast<char>((v >> 14) & 0x7F),
            static_cast<char>((v >> 7) & 0x7F), static_cast<char>(v & 0x7F)};
}

// ---- APE ----

std::string apeItem(std::string_view name, std::string_view value, std::uint32_t flags = 0) {
    // An APEv2 item: value length and flags, little-endian, then the name ended by a zero byte and
    // the raw value with no terminator.
    return bytes::le32Bytes(static_cast<std::uint32_t>(value.size())) + bytes::le32Bytes(flags) +
           std::string(name) + std::string(1, '\0') + std::string(value);
}

std::string apeValues(const TagModel& m, std::string_view k) {
    std::string text;
    bool first = true;
    for (const auto& v : m.values(k)) {
        // Several values are separated by a zero byte, the APEv2 form for lists; a single value
        // has no separator.
        if (!first) text += '\0';
        text += v;
        first = false;
    }
    return text;
}

std::string apeHeader(std::uint32_t size, std::uint32_t count, bool header) {
    // Flags: has a header; this is the header.
    const std::uint32_t flags = 0x80000000u | (header ? 0x20000000u : 0);
    // Version 2000 marks APEv2. The same 32-byte layout serves as header and footer, differing
    // only in the "is header" flag, and ends in eight reserved zero bytes.
    return std::string("APETAGEX") + bytes::le32Bytes(2000) + bytes::le32Bytes(size) +
           bytes::le32Bytes(count) + bytes::le32Bytes(flags) + std::string(8, '\0');
}

}  // namespace

namespace tagrender {

TagModel outputModel(const TagModel& source, bool keepReplayGain) {
    TagModel out;
    for (const auto& f : source.fields()) {
        // ReplayGain fields are dropped unless kept; every other field is copied value by value in
        // source order.
        if (!keepReplayGain && tagmodel::isReplayGainKey(f.key)) continue;
        for (const auto& v : f.values) out.add(f.key, v);
    }
    out.pictures = source.pictures;
    // `unmapped` stays behind: it holds the encoder names and what no other format can place.
    return out;
}

std::string commentWithCredit(std::string_view comment) {
    // Trailing whitespace is trimmed first, so the credit follows the last visible line after
    // exactly one CRLF.
    std::string text = textcodec::trimRight(comment);
    return text.empty() ? std::string(kConverterCredit) : text + "\r\n" + kConverterCredit;
}

std::string id3v2Tag(const TagModel& m) {
    std::string frames;
    // Frames are emitted in this fixed order; empty values produce no frame, so absent keys leave
    // no trace.
    frames += textFrame("TIT2", joined(m, key::kTitle));
    frames += textFrame("TPE1", joined(m, key::kArtist));
    frames += textFrame("TALB", joined(m, key::kAlbum));
    frames += textFrame("TPE2", joined(m, key::kAlbumArtist));
    frames += textFrame("TCOM", joined(m, key::kComposer));
    // Version 2.3 has a year frame only; other programs drop a TYER that is not four digits.
    frames += textFrame("TYER", tagmodel::yearOf(m.first(key::kDate)));
    frames += textFrame("TCON", joined(m, key::kGenre));
    // Track and disc frames combine the number and the total as numberAndTotal renders them.
    frames += textFrame("TRCK", tagmodel::numberAndTotal(m, key::kTrackNumber, key::kTrackTotal));
    frames += textFrame("TPOS", tagmodel::numberAndTotal(m, key::kDiscNumber, key::kDiscTotal));
    frames += textFrame("TCOP", joined(m, key::kCopyright));
    frames += languageFrame("COMM", joined(m, key::kComment));
    frames += languageFrame("USLT", joined(m, key::kLyrics));
    for (const auto& p : m.pictures) frames += apicFrame(p);
    // A model with none of these keys and no pictures produces no tag, not a bare header.
    if (frames.empty()) return {};
    // Header: "ID3", version 3 revision 0, no flags, then the synchsafe size of the frames, which
    // excludes the 10-byte header itself.
    return std::string("ID3\x03\x00\x00", 6) +
           synchsafeBytes(static_cast<std::uint32_t>(frames.size())) + frames;
}

void id3v1(const TagModel& m, TID3v1& tag, std::string_view credit) {
    tag.setTitle(joined(m, key::kTitle));
    tag.setArtist(joined(m, key::kArtist));
    tag.setAlbum(joined(m, key::kAlbum));
    tag.setYear(tagmodel::yearOf(m.first(key::kDate)));
    // The genre number is narrowed to one byte.
    tag.setGenreId(static_cast<std::uint8_t>(tagmodel::id3v1GenreNumber(m.first(key::kGenre))));
    tag.setLyrics(joined(m, key::kLyrics));
    const unsigned track = tagmodel::leadingNumber(m.first(key::kTrackNumber));
    const std::string comment = textcodec::trimRight(joined(m, key::kComment));
    // A track byte takes the last two of the comment's 30 bytes.
    const bool roomForTrack = track > 0 && track < 256 && textcodec::toLegacy(comment).size() <= 28;
    // Worked case: track 5 and a 20-byte comment fit, so the width is 28. Adding a 10-byte credit
    // with CRLF makes 32 bytes, over 28, so the comment is written alone. A track of 0 or above
    // 255 leaves all 30 bytes to the comment.
    const std::size_t width = roomForTrack ? 28 : 30;
    std::string text = comment;
    if (!credit.empty()) {
        std::string withCredit =
            comment.empty() ? std::string(credit) : comment + "\r\n" + std::string(credit);
        // Lengths are measured after conversion to the legacy encoding, since that is what the
        // fixed-size field holds.
        if (textcodec::toLegacy(withCredit).size() <= width) text = withCredit;
    }
    tag.setComment(text);
    // Zero is written when the comment took all 30 bytes or the number was out of range.
    tag.setTrack(roomForTrack ? static_cast<std::uint8_t>(track) : 0);
}

std::string apeTag(const TagModel& m) {
    // Model keys mapped to APE item names in write order; Year takes the full date values, not
    // only the year.
    static constexpr std::pair<const char*, const char*> kItems[] = {
        {"Title", key::kTitle},     {"Artist", key::kArtist},
        {"Album", key::kAlbum},     {"Album Artist", key::kAlbumArtist},
        {"Year", key::kDate},       {"Genre", key::kGenre},
        {"Comment", key::kComment}, {"Composer", key::kComposer},
        {"Lyrics", key::kLyrics},   {"Copyright", key::kCopyright},
    };
    std::string items;
    std::uint32_t count = 0;
    // Empty values are skipped so that count matches the items actually written.
    auto put = [&](std::string_view name, const std::string& value, std::uint32_t flags = 0) {
        if (value.empty()) return;
        items += apeItem(name, value, flags);
        ++count;
    };
    for (const auto& [name, k] : kItems) put(name, apeValues(m, k));
    put("Track", tagmodel::numberAndTotal(m, key::kTrackNumber, key::kTrackTotal));
    put("Disc", tagmodel::numberAndTotal(m, key::kDiscNumber, key::kDiscTotal));
    for (const auto& f : m.fields())
        if (tagmodel::isReplayGainKey(f.key)) put(f.key, apeValues(m, f.key));
    bool front = false, back = false;
    for (const auto& p : m.pictures) {
        // One item per key: the first front cover (or any first picture), the first back cover.
        const bool isBack = p.type == 4;
        bool& taken = isBack ? back : front;
        if (taken) continue;
        taken = true;
        // Any MIME type other than PNG is labelled .jpg.
        const std::string ext = p.mimeType == "image/png" ? ".png" : ".jpg";
        // Flags 2 mark the item as binary; its value is a file name, a zero byte, then the image
        // data.
        put(isBack ? "Cover Art (Back)" : "Cover Art (Front)",
            (isBack ? "cover-back" : "cover") + ext + std::string(1, '\0') + p.data, 2);
    }
    if (count == 0) return {};
    // The size covers the items and the 32-byte footer but not the header, as APEv2 counts it;
    // header and footer carry the same size and count.
    const auto size = static_cast<std::uint32_t>(items.size() + 32);
    return apeHeader(size, count, true) + items + apeHeader(size, count, false);
}

std::vector<std::string> vorbisFields(const TagModel& m) {
    static constexpr const char* kKeys[] = {
        key::kTitle,     key::kArtist,   key::kAlbum,       key::kAlbumArtist, key::kDate,
        key::kGenre,     key::kComment,  key::kTrackNumber, key::kTrackTotal,  key::kDiscNumber,
        key::kDiscTotal, key::kComposer, key::kLyrics,      key::kCopyright,
    };
    std::vector<std::string> fields;
    // Fields follow the order of kKeys, then ReplayGain keys in model order, then pictures; each
    // value gets its own field.
    for (const char* k : kKeys)
        for (const auto& v : m.values(k)) fields.push_back(std::string(k) + "=" + v);
    for (const auto& f : m.fields())
        if (tagmodel::isReplayGainKey(f.key))
            for (const auto& v : f.values) fields.push_back(f.key + "=" + v);
    for (const auto& p : m.pictures)
        fields.push_back("METADATA_BLOCK_PICTURE=" +
                         tagmodel::base64Encode(tagmodel::flacPictureBlock(p)));
    return fields;
}

std::string riffInfoChunk(const TagModel& m, std::string_view software) {
    // Date and track number take only their first value; the others join multiple values.
    const std::pair<const char*, std::string> kIds[] = {
        {"INAM", joined(m, key::kTitle)},     {"IART", joined(m, key::kArtist)},
        {"IPRD", joined(m, key::kAlbum)},     {"ICRD", m.first(key::kDate)},
        {"IGNR", joined(m, key::kGenre)},     {"ICMT", joined(m, key::kComment)},
        {"ITRK", m.first(key::kTrackNumber)}, {"ICOP", joined(m, key::kCopyright)},
    };
    std::string body;
    auto put = [&](const char* id, std::string_view value) {
        std::string text = std::string(value) + std::string(1, '\0');
        body +=
            std::string(id, 4) + bytes::le32Bytes(static_cast<std::uint32_t>(text.size())) + text;
        // Each size counts the terminating zero; a pad byte follows odd sizes but is not counted.
        // "Rock" becomes 4 ID bytes, a size of 5, 5 text bytes and one pad, 14 bytes in all.
        if (text.size() & 1) body += '\0';
    };
    for (const auto& [id, value] : kIds)
        if (!value.empty()) put(id, value);
    // ISFT is added only after at least one other field, so a model with none yields no chunk even
    // when software is given.
    if (body.empty()) return {};
    put("ISFT", software);
    // The LIST size counts the "INFO" type and the body, not the 8-byte LIST header.
    return "LIST" + bytes::le32Bytes(static_cast<std::uint32_t>(body.size() + 4)) + "INFO" + body;
}

namespace {

bool setAsfAttributes(const std::string& path, const TagModel& m, std::string_view encodedBy) {
    // Opened without reading audio properties; only the tag is touched.
    TagLib::ASF::File file(path.c_str(), false);
    TagLib::ASF::Tag* tag = file.isValid() ? file.tag() : nullptr;
    if (!tag) return false;
    auto text = [](std::string_view s) {
        return TagLib::String(std::string(s), TagLib::String::UTF8);
    };
    // These four are set even when empty, while the WM/ attributes below are set only when
    // non-empty.
    tag->setTitle(text(joined(m, key::kTitle)));
    tag->setArtist(text(joined(m, key::kArtist)));
    tag->setComment(text(joined(m, key::kComment)));
    tag->setCopyright(text(joined(m, key::kCopyright)));
    auto put = [&](const char* name, const std::string& value) {
        if (!value.empty()) tag->setAttribute(name, TagLib::ASF::Attribute(text(value)));
    };
    put("WM/AlbumTitle", joined(m, key::kAlbum));
    put("WM/AlbumArtist", joined(m, key::kAlbumArtist));
    put("WM/Year", m.first(key::kDate));
    put("WM/Genre", joined(m, key::kGenre));
    put("WM/PartOfSet", tagmodel::numberAndTotal(m, key::kDiscNumber, key::kDiscTotal));
    put("WM/Composer", joined(m, key::kComposer));
    put("WM/Lyrics", joined(m, key::kLyrics));
    put("WM/EncodedBy", std::string(encodedBy));
    // The track is a numeric attribute, set only when its leading number is above zero.
    if (unsigned track = tagmodel::leadingNumber(m.first(key::kTrackNumber)); track > 0)
        tag->setAttribute("WM/TrackNumber", TagLib::ASF::Attribute(track));
    TagLib::ASF::AttributeList pictures;
    for (const auto& p : m.pictures) {
        TagLib::ASF::Picture picture;
        picture.setType(static_cast<TagLib::ASF::Picture::Type>(p.type));
        picture.setMimeType(text(p.mimeType));
        picture.setDescription(text(p.description));
        picture.setPicture(TagLib::ByteVector(p.data.data(), static_cast<unsigned>(p.data.size())));
        pictures.append(TagLib::ASF::Attribute(picture));
    }
    // All pictures go in as one list under WM/Picture, in model order.
    if (!pictures.isEmpty()) tag->setAttribute("WM/Picture", pictures);
    // The result is TagLib's save on the given path, which writeAsfAttributes points at its
    // temporary copy.
    return file.save();
}

}  // namespace

// TagLib rewrites the header on a copy, which replaces the file only when it still holds all of
// the audio: TagLib does not see a failed write (a full disk), and a cut file is no output.
bool writeAsfAttributes(const std::string& path, const TagModel& m, std::string_view encodedBy) {
    // Size and audio length are measured on the original before copying, for the comparison after
    // editing.
    const std::int64_t size = fileio::fileSize(path);
    const std::int64_t audio = asf::bytesBehindHeader(path);
    FileRewrite copy(path);
    // errno is cleared so that an error left by a step below is the one reported; if no step set
    // one, EIO is set before returning false.
    errno = 0;
    // The chain stops at the first failing step; a negative size or audio length means the
    // original could not be measured.
    const bool good = size >= 0 && audio >= 0 &&
                      copy.copyFrom(path, 0, static_cast<std::uint64_t>(size)) &&
                      setAsfAttributes(copy.temporaryPath().string(), m, encodedBy) &&
                      asf::bytesBehindHeader(copy.temporaryPath()) == audio;
    if (good && copy.commit()) return true;
    if (errno == 0) errno = EIO;
    return false;
}

namespace {

bool setMp4Atoms(const std::string& path, const TagModel& m, std::string_view gapless) {
    TagLib::MP4::File file(path.c_str(), false);
    TagLib::MP4::Tag* tag = file.isValid() ? file.tag() : nullptr;
    if (!tag) return false;
    auto text = [](std::string_view s) {
        return TagLib::String(std::string(s), TagLib::String::UTF8);
    };
    auto put = [&](const char* atom, const std::string& value) {
        // Each atom holds one joined string, and empty values leave the atom untouched.
        if (!value.empty()) tag->setItem(atom, TagLib::StringList(text(value)));
    };
    put("\251nam", joined(m, key::kTitle));
    put("\251ART", joined(m, key::kArtist));
    put("\251alb", joined(m, key::kAlbum));
    put("aART", joined(m, key::kAlbumArtist));
    put("\251day", m.first(key::kDate));
    put("\251gen", joined(m, key::kGenre));
    put("\251cmt", joined(m, key::kComment));
    put("\251wrt", joined(m, key::kComposer));
    put("\251lyr", joined(m, key::kLyrics));
    put("cprt", joined(m, key::kCopyright));
    // The gapless text goes into a freeform iTunes atom under this name.
    put("----:com.apple.iTunes:iTunSMPB", std::string(gapless));
    auto pair = [&](const char* atom, const char* numberKey, const char* totalKey) {
        const unsigned number = tagmodel::leadingNumber(m.first(numberKey));
        const unsigned total = tagmodel::leadingNumber(m.first(totalKey));
        // trkn and disk are written when either the number or the total is above zero, with 0 for
        // the missing part: a total of 12 alone gives 0 of 12.
        if (number > 0 || total > 0)
            tag->setItem(atom,
                         TagLib::MP4::Item(static_cast<int>(number), static_cast<int>(total)));
    };
    pair("trkn", key::kTrackNumber, key::kTrackTotal);
    pair("disk", key::kDiscNumber, key::kDiscTotal);
    TagLib::MP4::CoverArtList covers;
    for (const auto& p : m.pictures) {
        // A missing MIME type is sniffed from the image bytes; anything but JPEG, PNG, GIF or BMP
        // stays Unknown.
        const std::string mime = p.mimeType.empty() ? tagmodel::sniffImageType(p.data) : p.mimeType;
        auto format = TagLib::MP4::CoverArt::Unknown;
        if (mime == "image/jpeg") format = TagLib::MP4::CoverArt::JPEG;
        if (mime == "image/png") format = TagLib::MP4::CoverArt::PNG;
        if (mime == "image/gif") format = TagLib::MP4::CoverArt::GIF;
        if (mime == "image/bmp") format = TagLib::MP4::CoverArt::BMP;
        // The front cover first: players show the first picture.
        TagLib::MP4::CoverArt art(
            format, TagLib::ByteVector(p.data.data(), static_cast<unsigned>(p.data.size())));
        // Front covers are prepended and others appended, so back, front A, front B in model order
        // end up as B, A, back.
        if (p.type == TagPicture::kFrontCover)
            covers.prepend(art);
        else
            covers.append(art);
    }
    if (!covers.isEmpty()) tag->setItem("covr", TagLib::MP4::Item(covers));
    return file.save();
}

// The audio's length in milliseconds and its bit rate as TagLib reads them.
std::pair<int, int> mp4Audio(const std::string& path) {
    // Accurate audio properties, so the copy and the original are compared by the same reading.
    TagLib::MP4::File file(path.c_str(), true, TagLib::AudioProperties::Accurate);
    const auto* audio = file.isValid() ? file.audioProperties() : nullptr;
    // -1 marks a file TagLib cannot read.
    if (!audio) return {-1, -1};
    return {audio->lengthInMilliseconds(), audio->bitrate()};
}

}  // namespace

bool writeMp4Atoms(const std::string& path, const TagModel& m, std::string_view gapless) {
    const std::int64_t size = fileio::fileSize(path);
    const auto audio = mp4Audio(path);
    FileRewrite copy(path);
    errno = 0;
    // The edited copy must report the same length and bit rate as the original; otherwise the
    // original stays and the function returns false.
    const bool good = size >= 0 && audio.first >= 0 &&
                      copy.copyFrom(path, 0, static_cast<std::uint64_t>(size)) &&
                      setMp4Atoms(copy.temporaryPath().string(), m, gapless) &&
                      mp4Audio(copy.temporaryPath().string()) == audio;
    if (good && copy.commit()) return true;
    if (errno == 0) errno = EIO;
    return false;
}

}  // namespace tagrender
