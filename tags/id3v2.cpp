#include "tags/id3v2.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

#include "core/binary_file.h"
#include "core/file_rewrite.h"
#include "core/text_codec.h"
#include "tags/id3v1.h"

namespace {

constexpr std::int64_t kRebuildSize = 4096;
constexpr std::uint32_t kMaxSynchsafe = 0x0FFFFFFF;

// Frames written from the fields, in the order of writing.
constexpr std::array<const char*, 12> kWrittenIds = {
    "TIT2", "TPE1", "TALB", "TRCK", "TYER", "TCON", "COMM", "TCOM", "TENC", "TCOP", "TLAN", "WXXX"};

// Version 2.2 frame IDs and their version 2.3 names. Frames missing here have no 2.3 form.
const std::map<std::string, std::string>& v22Names() {
    static const std::map<std::string, std::string> names = {
        {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"ETC", "ETCO"},
        {"EQU", "EQUA"}, {"GEO", "GEOB"}, {"IPL", "IPLS"}, {"MCI", "MCDI"}, {"MLL", "MLLT"},
        {"PIC", "APIC"}, {"POP", "POPM"}, {"REV", "RVRB"}, {"RVA", "RVAD"}, {"SLT", "SYLT"},
        {"STC", "SYTC"}, {"TAL", "TALB"}, {"TBP", "TBPM"}, {"TCM", "TCOM"}, {"TCO", "TCON"},
        {"TCR", "TCOP"}, {"TDA", "TDAT"}, {"TDY", "TDLY"}, {"TEN", "TENC"}, {"TFT", "TFLT"},
        {"TIM", "TIME"}, {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"}, {"TMT", "TMED"},
        {"TOA", "TOPE"}, {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"}, {"TOT", "TOAL"},
        {"TP1", "TPE1"}, {"TP2", "TPE2"}, {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TPA", "TPOS"},
        {"TPB", "TPUB"}, {"TRC", "TSRC"}, {"TRD", "TRDA"}, {"TRK", "TRCK"}, {"TSI", "TSIZ"},
        {"TSS", "TSSE"}, {"TT1", "TIT1"}, {"TT2", "TIT2"}, {"TT3", "TIT3"}, {"TXT", "TEXT"},
        {"TXX", "TXXX"}, {"TYE", "TYER"}, {"UFI", "UFID"}, {"ULT", "USLT"}, {"WAF", "WOAF"},
        {"WAR", "WOAR"}, {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"}, {"WPB", "WPUB"},
        {"WXX", "WXXX"}};
    return names;
}

const std::uint8_t* bytePtr(const std::string& b, std::size_t pos) {
    return reinterpret_cast<const std::uint8_t*>(b.data()) + pos;
}

std::uint32_t synchsafe(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 7) | (static_cast<unsigned char>(b[at + i]) & 0x7F);
    return v;
}

std::string bigEndianBytes(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

std::string synchsafeBytes(std::uint32_t v) {
    return {static_cast<char>((v >> 21) & 0x7F), static_cast<char>((v >> 14) & 0x7F),
            static_cast<char>((v >> 7) & 0x7F), static_cast<char>(v & 0x7F)};
}

// Undoes unsynchronisation: every FF 00 becomes FF.
std::string resynchronise(const std::string& data) {
    std::string out;
    out.reserve(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        out += data[i];
        if (static_cast<unsigned char>(data[i]) == 0xFF && i + 1 < data.size() && data[i + 1] == 0)
            ++i;
    }
    return out;
}

bool validId(const std::string& id) {
    return std::all_of(id.begin(), id.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// Length of a terminated string in encoding `enc` starting at `at`, and where what follows it
// begins. Without a terminator the string runs to the end.
std::pair<std::size_t, std::size_t> terminated(const std::string& b, std::size_t at, int enc) {
    if (enc == 1 || enc == 2) {
        for (std::size_t i = at; i + 1 < b.size(); i += 2)
            if (b[i] == 0 && b[i + 1] == 0) return {i - at, i + 2};
    } else {
        std::size_t i = b.find('\0', at);
        if (i != std::string::npos) return {i - at, i + 1};
    }
    return {b.size() - std::min(at, b.size()), b.size()};
}

std::string decodeString(std::string_view bytes, int enc) {
    switch (enc) {
        case 1:
            return textcodec::fromUtf16(bytes, false);
        case 2:
            return textcodec::fromUtf16(bytes, true);
        case 3:
            return textcodec::fromLegacy(bytes);  // UTF-8; damaged text falls back
        default:
            return textcodec::fromLegacy(bytes);
    }
}

// The text of a text frame's value (after the encoding byte); several values are joined by "/".
std::string decodeTextList(const std::string& b, std::size_t at, int enc) {
    std::string out;
    while (at < b.size()) {
        auto [length, next] = terminated(b, at, enc);
        std::string part =
            textcodec::trim(decodeString(std::string_view(b).substr(at, length), enc));
        if (!part.empty()) out += (out.empty() ? "" : "/") + part;
        at = next;
    }
    return out;
}

// A terminated string in UTF-16 with byte-order mark (encoding 1).
std::string utf16Terminated(std::string_view utf8) {
    return textcodec::toUtf16Le(utf8, true) + std::string(2, '\0');
}

// Re-encodes the strings of a frame from encoding 2 or 3 (not part of version 2.3) to
// encoding 1, for the frames whose layout is known. Other bodies stay as they are.
std::string toV23Encoding(const std::string& id, const std::string& body) {
    if (body.empty() || (body[0] != 2 && body[0] != 3)) return body;
    const int enc = body[0];
    auto recode = [&](std::size_t from, std::size_t to) {
        std::string out;
        std::size_t at = from;
        while (at < to) {
            auto [length, next] = terminated(body, at, enc);
            length = std::min(length, to - at);
            out += utf16Terminated(decodeString(std::string_view(body).substr(at, length), enc));
            at = next;
        }
        return out;
    };
    if (id[0] == 'T') {
        std::string out = "\x01" + recode(1, body.size());
        return out.substr(0, out.size() - 2);  // the last value needs no terminator
    }
    if ((id == "COMM" || id == "USLT") && body.size() >= 4) {
        auto [descLength, textStart] = terminated(body, 4, enc);
        (void)descLength;
        std::string out =
            "\x01" + body.substr(1, 3) + recode(4, textStart) + recode(textStart, body.size());
        return out.substr(0, out.size() - 2);
    }
    if (id == "WXXX") {
        auto [descLength, urlStart] = terminated(body, 1, enc);
        (void)descLength;
        return "\x01" + recode(1, urlStart) + body.substr(urlStart);
    }
    if (id == "APIC") {
        std::size_t mimeEnd = body.find('\0', 1);
        if (mimeEnd == std::string::npos || mimeEnd + 2 > body.size()) return body;
        auto [descLength, dataStart] = terminated(body, mimeEnd + 2, enc);
        (void)descLength;
        return "\x01" + body.substr(1, mimeEnd + 1) + recode(mimeEnd + 2, dataStart) +
               body.substr(dataStart);
    }
    return body;
}

// Version 2.2 picture frame to its version 2.3 form (image format → MIME type).
std::string pictureFromV22(const std::string& body) {
    if (body.size() < 5) return {};
    std::string format = body.substr(1, 3);
    std::transform(format.begin(), format.end(), format.begin(), [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    std::string mime = format == "jpg" ? "image/jpeg" : "image/" + format;
    return body.substr(0, 1) + mime + '\0' + body.substr(4);
}

// Turns a numeric genre reference into its name: "(17)" or "17" gives "Rock"; a text after
// the references ("(17)Rock music") is preferred; "((" stands for a literal "(".
std::string genreText(const std::string& tcon) {
    std::string text = tcon;
    std::string named;
    while (text.size() >= 3 && text[0] == '(' && text[1] != '(') {
        std::size_t close = text.find(')');
        if (close == std::string::npos) break;
        std::string ref = text.substr(1, close - 1);
        if (ref == "RX") {
            named = "Remix";
        } else if (ref == "CR") {
            named = "Cover";
        } else if (!ref.empty() && ref.size() <= 3 && textcodec::leadingNumber(ref) != 0) {
            named = TID3v1::genreName(static_cast<int>(textcodec::leadingNumber(ref)));
        } else if (ref == "0") {
            named = TID3v1::genreName(0);
        } else {
            break;
        }
        text.erase(0, close + 1);
    }
    if (text.rfind("((", 0) == 0) text.erase(0, 1);
    text = textcodec::trim(text);
    if (!text.empty()) {
        bool digits = text.size() <= 3 && std::all_of(text.begin(), text.end(),
                                                      [](char c) { return c >= '0' && c <= '9'; });
        if (digits && std::stoi(text) < TID3v1::kGenreCount)
            return TID3v1::genreName(std::stoi(text));
        return text;
    }
    return named;
}

struct Frame {
    std::string id;  // version 2.3 ID
    std::uint8_t flags[2] = {0, 0};
    std::string body;
    bool readable = true;          // not compressed or encrypted
    std::size_t payloadStart = 0;  // after a group byte
};

// Reads the frames of a tag body (the bytes after the 10-byte header) in version 2.3 form.
std::vector<Frame> parseFrames(std::string body, int version, std::uint8_t headerFlags) {
    std::vector<Frame> frames;
    if (version < 4 && (headerFlags & 0x80)) body = resynchronise(body);
    std::size_t pos = 0;
    if (headerFlags & 0x40) {
        if (version == 2) return frames;  // compressed 2.2 tag: no known layout
        if (body.size() < 4) return frames;
        pos = version == 3 ? 4 + bytes::be32(bytePtr(body, 0)) : synchsafe(body, 0);
    }
    const std::size_t headerSize = version == 2 ? 6 : 10;
    while (pos + headerSize <= body.size()) {
        std::string id = body.substr(pos, version == 2 ? 3 : 4);
        if (id[0] < 'A' || id[0] > 'Z' || !validId(id)) break;
        std::uint32_t size = version == 2   ? bytes::be24(bytePtr(body, pos + 3))
                             : version == 4 ? synchsafe(body, pos + 4)
                                            : bytes::be32(bytePtr(body, pos + 4));
        if (size > body.size() - pos - headerSize) break;  // damaged: keep what came before
        Frame f;
        std::string data = body.substr(pos + headerSize, size);
        pos += headerSize + size;
        if (version == 2) {
            auto name = v22Names().find(id);
            if (name == v22Names().end()) continue;
            f.id = name->second;
            f.body = f.id == "APIC" ? pictureFromV22(data) : data;
        } else if (version == 3) {
            f.id = id;
            f.flags[0] = static_cast<std::uint8_t>(body[pos - size - 2]);
            f.flags[1] = static_cast<std::uint8_t>(body[pos - size - 1]);
            f.body = data;
            f.readable = (f.flags[1] & 0xC0) == 0;
            f.payloadStart = (f.flags[1] & 0x20) ? 1 : 0;
        } else {
            auto status = static_cast<std::uint8_t>(body[pos - size - 2]);
            auto format = static_cast<std::uint8_t>(body[pos - size - 1]);
            if ((format & 0x02) || (headerFlags & 0x80)) data = resynchronise(data);
            std::size_t at = 0;
            std::string group, method, length;
            // The group and method bytes a frame's flags announce must be there.
            if (data.size() < at + ((format & 0x40) ? 1 : 0) + ((format & 0x04) ? 1 : 0)) continue;
            if (format & 0x40) group = data.substr(at++, 1);
            if (format & 0x04) method = data.substr(at++, 1);
            if (format & 0x01) {
                if (data.size() < at + 4) continue;
                length = bigEndianBytes(synchsafe(data, at));
                at += 4;
            }
            if (at > data.size()) continue;
            const bool compressed = format & 0x08;
            if (compressed && length.empty()) continue;  // no size to give in 2.3 form
            f.id = id;
            f.flags[0] = static_cast<std::uint8_t>(((status & 0x70) << 1));
            f.flags[1] =
                static_cast<std::uint8_t>((compressed ? 0x80 : 0) | ((format & 0x04) ? 0x40 : 0) |
                                          ((format & 0x40) ? 0x20 : 0));
            f.body = (compressed ? length : "") + method + group + data.substr(at);
            f.readable = !compressed && !(format & 0x04);
            f.payloadStart = group.size();
        }
        if (f.readable && f.payloadStart == 0) f.body = toV23Encoding(f.id, f.body);
        frames.push_back(std::move(f));
    }
    return frames;
}

struct Header {
    bool exists = false;
    std::uint8_t version = 0;
    std::uint8_t flags = 0;
    std::int64_t size = 0;  // whole tag, 0 when damaged
    std::uint32_t bodySize = 0;
};

bool readHeader(const std::filesystem::path& path, std::int64_t& fileSize, Header& h) {
    fileSize = fileio::fileSize(path);
    std::string bytes;
    if (fileSize < 10 || !fileio::readAt(path, 0, 10, bytes)) return false;
    if (bytes.compare(0, 3, "ID3") != 0) return true;
    h.exists = true;
    h.version = static_cast<std::uint8_t>(bytes[3]);
    h.flags = static_cast<std::uint8_t>(bytes[5]);
    h.bodySize = synchsafe(bytes, 6);
    h.size = 10 + static_cast<std::int64_t>(h.bodySize) + ((h.flags & 0x10) ? 10 : 0);
    if (h.size > fileSize) h.size = 0;
    return true;
}

std::string encodedText(const std::string& text) {
    if (textcodec::isAscii(text)) return '\0' + text;
    return '\x01' + textcodec::toUtf16Le(text, true);
}

// A URL is ISO-8859-1 in the frame: other characters are percent-encoded from their UTF-8.
std::string urlBytes(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x80) {
            out += c;
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

}  // namespace

void TID3v2::reset() {
    *this = TID3v2();
}

void TID3v2::setTitle(const std::string& t) {
    title_ = textcodec::trim(t);
}
void TID3v2::setArtist(const std::string& t) {
    artist_ = textcodec::trim(t);
}
void TID3v2::setAlbum(const std::string& t) {
    album_ = textcodec::trim(t);
}
void TID3v2::setYear(const std::string& t) {
    year_ = textcodec::trim(t);
}
void TID3v2::setGenre(const std::string& t) {
    genre_ = textcodec::trim(t);
}
void TID3v2::setComment(const std::string& t) {
    comment_ = textcodec::trim(t);
}
void TID3v2::setComposer(const std::string& t) {
    composer_ = textcodec::trim(t);
}
void TID3v2::setEncoder(const std::string& t) {
    encoder_ = textcodec::trim(t);
}
void TID3v2::setCopyright(const std::string& t) {
    copyright_ = textcodec::trim(t);
}
void TID3v2::setLanguage(const std::string& t) {
    language_ = textcodec::trim(t);
}
void TID3v2::setLink(const std::string& t) {
    link_ = textcodec::trim(t);
}

std::int64_t TID3v2::sizeInFile(const std::filesystem::path& path) {
    std::int64_t fileSize = 0;
    Header h;
    return readHeader(path, fileSize, h) ? h.size : 0;
}

bool TID3v2::readFromFile(const std::filesystem::path& path) {
    reset();
    std::int64_t fileSize = 0;
    Header h;
    if (!readHeader(path, fileSize, h)) return false;
    exists_ = h.exists;
    versionId_ = h.version;
    size_ = h.size;
    if (!exists_ || size_ == 0 || versionId_ < 2 || versionId_ > 4) return true;
    // Its size still tells where the audio starts, but a body this big is not read.
    if (h.bodySize > kMaxTagBytes) return true;
    std::string body;
    if (!fileio::readAt(path, 10, h.bodySize, body)) return true;
    std::vector<Frame> frames = parseFrames(std::move(body), versionId_, h.flags);

    std::map<std::string, std::string> text;  // last readable value per ID
    int commentFrame = -1, linkFrame = -1;
    bool commentHasDescription = true, linkHasDescription = true;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Frame& f = frames[i];
        if (!f.readable || f.body.size() <= f.payloadStart) continue;
        const std::string b = f.body.substr(f.payloadStart);
        const int enc = static_cast<unsigned char>(b[0]);
        if (enc > 3) continue;
        if (f.id == "COMM" || f.id == "WXXX") {
            const bool comm = f.id == "COMM";
            if (comm && b.size() < 4) continue;
            auto [descLength, valueStart] = terminated(b, comm ? 4 : 1, enc);
            // The frame without a description is the comment; otherwise the last one.
            bool& hasDescription = comm ? commentHasDescription : linkHasDescription;
            if (descLength > 0 && !hasDescription) continue;
            hasDescription = descLength > 0;
            (comm ? commentFrame : linkFrame) = static_cast<int>(i);
            std::string_view value = std::string_view(b).substr(valueStart);
            text[f.id] =
                comm ? textcodec::trim(decodeString(value, enc))
                     : textcodec::trim(textcodec::fromLegacy(value.substr(0, value.find('\0'))));
        } else if (f.id[0] == 'T' && f.id != "TXXX") {
            text[f.id] = decodeTextList(b, 1, enc);
        }
    }
    auto get = [&](const char* id) {
        auto it = text.find(id);
        return it == text.end() ? std::string() : it->second;
    };
    auto has = [&](const char* id) { return text.count(id) != 0; };
    title_ = has("TIT2") ? get("TIT2") : get("TIT1");
    artist_ = get("TPE1");
    album_ = has("TALB") ? get("TALB") : get("TOAL");
    trackText_ = get("TRCK");
    track_ = static_cast<std::uint16_t>(textcodec::leadingNumber(trackText_));
    recordingTime_ = get("TDRC").substr(0, 4);
    year_ = has("TYER")       ? get("TYER")
            : has("TDRC")     ? recordingTime_
            : versionId_ == 2 ? get("TORY").substr(0, 4)
                              : std::string();
    genre_ = genreText(get("TCON"));
    comment_ = get("COMM");
    composer_ = get("TCOM");
    encoder_ = get("TENC");
    copyright_ = get("TCOP");
    language_ = get("TLAN");
    link_ = get("WXXX");
    sizeText_ = get("TSIZ");
    originalArtist_ = get("TOPE");

    // Everything not rewritten from the fields is kept. Of several comment or link frames, the
    // others without a description would clash with the one written.
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Frame& f = frames[i];
        const bool written = std::any_of(kWrittenIds.begin(), kWrittenIds.end(),
                                         [&](const char* id) { return f.id == id; });
        if (written && f.readable) {
            if (f.id != "COMM" && f.id != "WXXX") continue;
            if (static_cast<int>(i) == commentFrame || static_cast<int>(i) == linkFrame) continue;
            // A grouped frame too short for its group byte has no payload.
            const std::string b =
                f.body.size() > f.payloadStart ? f.body.substr(f.payloadStart) : std::string();
            if (b.empty() || terminated(b, f.id == "COMM" ? 4 : 1, b[0]).first == 0) continue;
        }
        RawFrame raw;
        raw.id = f.id;
        raw.flags[0] = f.flags[0];
        raw.flags[1] = f.flags[1];
        raw.body = f.body;
        otherFrames_.push_back(std::move(raw));
    }
    return true;
}

bool TID3v2::saveToFile(const std::filesystem::path& path) {
    std::int64_t fileSize = 0;
    Header old;
    if (!readHeader(path, fileSize, old)) {
        // A file shorter than a header has no tag; it is rebuilt whole.
        fileSize = fileio::fileSize(path);
        if (fileSize < 0 || fileSize >= 10) return false;
        old = Header();
    }
    if (!fileio::isWritable(path)) return false;
    // A tag that claims more than the file holds hides where the audio starts: leave it alone.
    if (old.exists && old.size == 0) return false;

    std::vector<RawFrame> frames;
    auto add = [&](const char* id, std::string body) {
        RawFrame f;
        f.id = id;
        f.body = std::move(body);
        frames.push_back(std::move(f));
    };
    auto addText = [&](const char* id, const std::string& value) {
        if (!value.empty()) add(id, encodedText(value));
    };
    addText("TIT2", title_);
    addText("TPE1", artist_);
    addText("TALB", album_);
    if (track_ != 0)
        addText("TRCK", textcodec::leadingNumber(trackText_) == track_ ? trackText_
                                                                       : std::to_string(track_));
    addText("TYER", year_);
    addText("TCON", genre_);
    if (!comment_.empty()) {
        if (textcodec::isAscii(comment_))
            add("COMM", std::string("\0eng\0", 5) + comment_);
        else
            // The empty description carries its BOM too: every UTF-16 string has one, and
            // readers such as FFmpeg refuse the frame otherwise.
            add("COMM", std::string("\x01"
                                    "eng\xFF\xFE\0\0",
                                    8) +
                            textcodec::toUtf16Le(comment_, true));
    }
    addText("TCOM", composer_);
    addText("TENC", encoder_);
    addText("TCOP", copyright_);
    addText("TLAN", language_);
    if (!link_.empty()) add("WXXX", std::string("\0\0", 2) + urlBytes(link_));
    for (const RawFrame& f : otherFrames_) {
        // A frame the fields now give (one we could not read) and a year that no longer holds.
        bool superseded = std::any_of(frames.begin(), frames.end(), [&](const RawFrame& w) {
            return w.id == f.id && w.id != "COMM" && w.id != "WXXX";
        });
        if (f.id == "TDRC" && textcodec::trim(year_) != recordingTime_) superseded = true;
        if (!superseded) frames.push_back(f);
    }

    std::string tag = "ID3";
    tag += std::string("\x03\x00\x00", 3);
    tag += std::string(4, '\0');
    for (const RawFrame& f : frames) {
        if (f.body.size() > kMaxSynchsafe) return false;
        tag += f.id + bigEndianBytes(static_cast<std::uint32_t>(f.body.size()));
        tag += static_cast<char>(f.flags[0]);
        tag += static_cast<char>(f.flags[1]);
        tag += f.body;
    }
    const auto a = static_cast<std::int64_t>(tag.size());
    const bool inPlace = old.exists && old.size >= a && old.size <= kRebuildSize;
    const std::int64_t padding = inPlace ? old.size - a : kRebuildSize - a;
    if (padding > 0) tag.append(static_cast<std::size_t>(padding), '\0');
    if (tag.size() - 10 > kMaxSynchsafe) return false;
    tag.replace(6, 4, synchsafeBytes(static_cast<std::uint32_t>(tag.size() - 10)));

    if (inPlace) {
        if (!fileio::overwriteAt(path, 0, tag)) return false;
    } else {
        const std::int64_t audioStart = old.exists ? old.size : 0;
        FileRewrite rewrite(path);
        if (!rewrite.write(tag) ||
            !rewrite.copyFrom(path, static_cast<std::uint64_t>(audioStart),
                              static_cast<std::uint64_t>(fileSize - audioStart)) ||
            !rewrite.commit())
            return false;
    }
    exists_ = true;
    versionId_ = 3;
    size_ = static_cast<std::int64_t>(tag.size());
    return true;
}
