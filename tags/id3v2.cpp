#include "tags/id3v2.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "core/binary_file.h"
#include "core/file_rewrite.h"
#include "core/text_codec.h"
#include "tags/id3v1.h"

namespace {

using RawFrame = TID3v2::RawFrame;

constexpr std::int64_t kRebuildSize = 4096;
constexpr std::uint32_t kMaxSynchsafe = 0x0FFFFFFF;
constexpr std::uint32_t kMaxV22FrameSize = 0xFFFFFF;
// Tags beyond this many at the start of a file are taken for audio.
constexpr int kMaxChainedTags = 16;

// Version 2.2 frame IDs and their version 2.3 names. Frames missing here have no 2.3 form.
const std::map<std::string, std::string>& v22Names() {
    static const std::map<std::string, std::string> names = {
        {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"ETC", "ETCO"},
        {"EQU", "EQUA"}, {"GEO", "GEOB"}, {"GP1", "GRP1"}, {"IPL", "IPLS"}, {"MCI", "MCDI"},
        {"MLL", "MLLT"}, {"MVI", "MVIN"}, {"MVN", "MVNM"}, {"PIC", "APIC"}, {"POP", "POPM"},
        {"REV", "RVRB"}, {"RVA", "RVAD"}, {"SLT", "SYLT"}, {"STC", "SYTC"}, {"TAL", "TALB"},
        {"TBP", "TBPM"}, {"TCM", "TCOM"}, {"TCO", "TCON"}, {"TCP", "TCMP"}, {"TCR", "TCOP"},
        {"TDA", "TDAT"}, {"TDY", "TDLY"}, {"TEN", "TENC"}, {"TFT", "TFLT"}, {"TIM", "TIME"},
        {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"}, {"TMT", "TMED"}, {"TOA", "TOPE"},
        {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"}, {"TOT", "TOAL"}, {"TP1", "TPE1"},
        {"TP2", "TPE2"}, {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TPA", "TPOS"}, {"TPB", "TPUB"},
        {"TRC", "TSRC"}, {"TRD", "TRDA"}, {"TRK", "TRCK"}, {"TS2", "TSO2"}, {"TSA", "TSOA"},
        {"TSC", "TSOC"}, {"TSI", "TSIZ"}, {"TSP", "TSOP"}, {"TSS", "TSSE"}, {"TST", "TSOT"},
        {"TT1", "TIT1"}, {"TT2", "TIT2"}, {"TT3", "TIT3"}, {"TXT", "TEXT"}, {"TXX", "TXXX"},
        {"TYE", "TYER"}, {"UFI", "UFID"}, {"ULT", "USLT"}, {"WAF", "WOAF"}, {"WAR", "WOAR"},
        {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"}, {"WPB", "WPUB"}, {"WXX", "WXXX"}};
    return names;
}

// The version 2.3 / 2.4 name of a frame ID of `version`; empty when it has none.
std::string commonName(const std::string& id, int version) {
    if (version != 2) return id;
    auto it = v22Names().find(id);
    return it == v22Names().end() ? std::string() : it->second;
}

// The ID a frame named `name` (version 2.3 / 2.4) has in `version`; empty when it has none.
std::string nameIn(int version, const std::string& name) {
    if (version != 2) return name;
    for (const auto& [old, common] : v22Names())
        if (common == name) return old;
    return {};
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
        default:
            return textcodec::fromLegacy(bytes);  // UTF-8 (3) too: damaged text falls back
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

// ---- Frames as stored ----

// What a frame's flags wrap around: its content, or nothing readable when it is compressed or
// encrypted (or too short for the bytes its flags announce).
struct Content {
    bool readable = false;
    std::string bytes;
    std::string group;  // the group byte of a grouped frame
};

Content contentOf(const RawFrame& f, int version) {
    Content c;
    if (version == 2) return {true, f.body, {}};
    std::string data = f.body;
    std::size_t at = 0;
    bool grouped = false;
    if (version == 3) {
        if (f.flags[1] & 0xC0) return c;
        grouped = f.flags[1] & 0x20;
    } else {
        const std::uint8_t format = f.flags[1];
        if (format & 0x0C) return c;
        if (format & 0x02) data = resynchronise(data);
        grouped = format & 0x40;
        at = (grouped ? 1 : 0) + ((format & 0x01) ? 4 : 0);
    }
    if (data.size() < at) return c;
    c.readable = true;
    if (grouped) c.group = data.substr(0, 1);
    c.bytes = data.substr(at);
    return c;
}

// Where the description of a described frame (COMM, USLT, SYLT, TXXX, WXXX) starts.
std::size_t descriptionStart(const std::string& name) {
    return name == "COMM" || name == "USLT" ? 4 : name == "SYLT" ? 6 : 1;
}

// A string in the content's encoding at `start`, and where what follows it begins.
std::pair<std::string, std::size_t> encodedAt(const std::string& c, std::size_t start) {
    const int enc = c.empty() ? 0 : static_cast<unsigned char>(c[0]);
    if (c.size() < start) return {{}, c.size()};
    auto [length, next] = terminated(c, start, enc);
    return {decodeString(std::string_view(c).substr(start, length), enc), next};
}

// The description of a described frame's content and where its value starts. A description
// holding nothing but a byte-order mark is empty.
std::pair<std::string, std::size_t> description(const std::string& name, const std::string& c) {
    return encodedAt(c, descriptionStart(name));
}

// Up to `n` bytes of `b` from `at`; none when `at` lies beyond it.
std::string part(const std::string& b, std::size_t at, std::size_t n) {
    return at < b.size() ? b.substr(at, n) : std::string();
}

// A terminated Latin-1 string at `at` (owners, element IDs, e-mail addresses, MIME types).
std::string latinString(const std::string& c, std::size_t at) {
    return at < c.size() ? c.substr(at, terminated(c, at, 0).first) : std::string();
}

// What tells a frame from another of its kind, as the ID3v2 standard does: frames of one ID that
// may appear several times differ in description, language, owner or element ID.
std::string identity(const RawFrame& f, int version) {
    const std::string name = commonName(f.id, version);
    const Content c = contentOf(f, version);
    if (!c.readable) return f.id + '\x01' + f.body;  // nothing to tell it by: unique
    const std::string& b = c.bytes;
    std::string key = name + '\x01';
    if (name == "TXXX" || name == "WXXX") return key + description(name, b).first;
    if (name == "COMM" || name == "USLT" || name == "SYLT")
        return key + part(b, 1, 3) + '\x01' + description(name, b).first;
    if (name == "GEOB" || (name == "APIC" && version > 2)) {
        // After the MIME type: the file name and description, or the picture type and description.
        const std::size_t mimeEnd = terminated(b, 1, 0).second;
        if (name == "APIC")
            return key + part(b, mimeEnd, 1) + '\x01' + encodedAt(b, mimeEnd + 1).first;
        return key + encodedAt(b, encodedAt(b, mimeEnd).second).first;
    }
    if (name == "APIC") return key + part(b, 4, 1) + '\x01' + encodedAt(b, 5).first;
    if (name == "UFID" || name == "POPM" || name == "CHAP" || name == "CTOC" || name == "AENC" ||
        name == "ENCR" || name == "GRID" || name == "RVA2" || name == "EQU2")
        return key + latinString(b, 0);
    if (name == "USER") return key + part(b, 0, 4);
    // Whole contents: private data, links, and URL frames that may repeat with other addresses.
    if (name == "PRIV" || name == "LINK" || name == "COMR" || name == "SIGN" ||
        (name.size() == 4 && name[0] == 'W'))
        return key + b;
    return key;
}

// The frame converted from `from` to version `to`; none when that version has no form for it.
std::optional<RawFrame> convertFrame(const RawFrame& f, int from, int to) {
    if (from == to) return f;
    if (to == 2) return std::nullopt;
    RawFrame out;
    if (from == 2) {
        out.id = commonName(f.id, 2);
        if (out.id.empty()) return std::nullopt;
        out.body = out.id == "APIC" ? pictureFromV22(f.body) : f.body;
        if (out.body.empty() && !f.body.empty()) return std::nullopt;
        return out;
    }
    const Content c = contentOf(f, from);
    if (!c.readable) return std::nullopt;
    out.id = f.id;
    if (to == 3) {
        out.flags[0] = static_cast<std::uint8_t>((f.flags[0] & 0x70) << 1);
        out.flags[1] = c.group.empty() ? 0 : 0x20;
        out.body = c.group + toV23Encoding(f.id, c.bytes);
    } else {
        out.flags[0] = static_cast<std::uint8_t>((f.flags[0] & 0xE0) >> 1);
        out.flags[1] = c.group.empty() ? 0 : 0x40;
        out.body = c.group + c.bytes;
    }
    return out;
}

// ---- Reading ----

struct Header {
    bool exists = false;
    std::uint8_t version = 0;
    std::uint8_t flags = 0;
    std::int64_t offset = 0;
    std::int64_t size = 0;  // whole tag, 0 when it claims more than the file holds
    std::uint32_t bodySize = 0;
};

bool readHeaderAt(const std::filesystem::path& path, std::int64_t offset, std::int64_t fileSize,
                  Header& h) {
    std::string bytes;
    if (fileSize - offset < 10 || !fileio::readAt(path, offset, 10, bytes)) return false;
    if (bytes.compare(0, 3, "ID3") != 0) return true;
    h.exists = true;
    h.offset = offset;
    h.version = static_cast<std::uint8_t>(bytes[3]);
    h.flags = static_cast<std::uint8_t>(bytes[5]);
    h.bodySize = synchsafe(bytes, 6);
    h.size = 10 + static_cast<std::int64_t>(h.bodySize) + ((h.flags & 0x10) ? 10 : 0);
    if (h.size > fileSize - offset) h.size = 0;
    return true;
}

// The tags at the start of the file, one after another. Empty when the first 10 bytes cannot
// be read; a first header without "ID3" means no tag.
std::vector<Header> readHeaders(const std::filesystem::path& path, std::int64_t& fileSize) {
    std::vector<Header> headers;
    fileSize = fileio::fileSize(path);
    Header first;
    if (fileSize < 10 || !readHeaderAt(path, 0, fileSize, first)) return headers;
    headers.push_back(first);
    if (!first.exists || first.size == 0 || first.version < 2 || first.version > 4) return headers;
    std::int64_t end = first.size;
    while (headers.size() < kMaxChainedTags) {
        Header next;
        if (!readHeaderAt(path, end, fileSize, next) || !next.exists || next.size == 0 ||
            next.version < 2 || next.version > 4)
            break;
        headers.push_back(next);
        end += next.size;
    }
    return headers;
}

std::int64_t totalSize(const std::vector<Header>& headers) {
    std::int64_t total = 0;
    for (const Header& h : headers) total += h.size;
    return total;
}

struct Walk {
    std::vector<RawFrame> frames;
    bool atPadding = false;  // stopped at the end or at a zero byte
    bool restZero = false;   // nothing but zero bytes from where it stopped
};

Walk walkFrames(const std::string& body, std::size_t pos, int version, bool synchsafeSizes) {
    Walk w;
    const std::size_t idSize = version == 2 ? 3 : 4;
    const std::size_t headerSize = version == 2 ? 6 : 10;
    while (pos + headerSize <= body.size()) {
        RawFrame f;
        f.id = body.substr(pos, idSize);
        if (f.id[0] < 'A' || f.id[0] > 'Z' || !validId(f.id)) break;
        const std::uint32_t size = version == 2     ? bytes::be24(bytePtr(body, pos + 3))
                                   : synchsafeSizes ? synchsafe(body, pos + 4)
                                                    : bytes::be32(bytePtr(body, pos + 4));
        if (size > body.size() - pos - headerSize) break;
        if (version > 2) {
            f.flags[0] = static_cast<std::uint8_t>(body[pos + 8]);
            f.flags[1] = static_cast<std::uint8_t>(body[pos + 9]);
        }
        f.body = body.substr(pos + headerSize, size);
        w.frames.push_back(std::move(f));
        pos += headerSize + size;
    }
    w.atPadding = pos >= body.size() || body[pos] == 0;
    w.restZero = std::all_of(body.begin() + static_cast<std::ptrdiff_t>(std::min(pos, body.size())),
                             body.end(), [](char c) { return c == 0; });
    return w;
}

struct ParsedTag {
    std::vector<RawFrame> frames;
    bool whole = false;
};

// The frames of a tag body (the bytes after the 10-byte header).
ParsedTag parseTag(std::string body, int version, std::uint8_t headerFlags) {
    ParsedTag t;
    if (version < 4 && (headerFlags & 0x80)) body = resynchronise(body);
    std::size_t pos = 0;
    if (headerFlags & 0x40) {
        if (version == 2 || body.size() < 4) return t;  // a compressed 2.2 tag has no known layout
        const std::uint64_t extended =
            version == 3 ? 4 + std::uint64_t(bytes::be32(bytePtr(body, 0))) : synchsafe(body, 0);
        if (extended > body.size()) return t;
        pos = static_cast<std::size_t>(extended);
    }
    Walk walk = walkFrames(body, pos, version, version == 4);
    if (version == 4 && !walk.restZero) {
        // Some taggers wrote plain 32-bit frame sizes into version 2.4 tags.
        Walk plain = walkFrames(body, pos, version, false);
        if (plain.restZero || (plain.atPadding && !walk.atPadding)) walk = std::move(plain);
    }
    t.whole = walk.atPadding;
    t.frames = std::move(walk.frames);
    if (version == 4 && (headerFlags & 0x80))
        for (RawFrame& f : t.frames)
            if (!(f.flags[1] & 0x02)) f.body = resynchronise(f.body);
    return t;
}

// ---- Writing ----

// Text in the encoding a version writes: Latin-1 for ASCII, else UTF-8 (2.4) or UTF-16.
std::string encodedString(const std::string& text, int version) {
    if (textcodec::isAscii(text)) return '\0' + text;
    if (version == 4) return '\x03' + text;
    return '\x01' + textcodec::toUtf16Le(text, true);
}

// An empty description in the encoding of `encoded` (whose first byte is the encoding).
std::string emptyDescription(const std::string& encoded) {
    // Every UTF-16 string carries its byte-order mark; readers such as FFmpeg insist on it.
    return encoded[0] == 1 ? std::string("\xFF\xFE\0\0", 4) : std::string(1, '\0');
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

// Replaces the frames `matches` selects by `frame` (at the first one's place; at the end when
// none matches), or removes them when there is no frame.
template <typename Match>
void putFrame(std::vector<RawFrame>& frames, Match matches, std::optional<RawFrame> frame) {
    auto first = std::find_if(frames.begin(), frames.end(), matches);
    std::size_t at = static_cast<std::size_t>(first - frames.begin());
    frames.erase(std::remove_if(frames.begin(), frames.end(), matches), frames.end());
    if (frame) frames.insert(frames.begin() + static_cast<std::ptrdiff_t>(at), std::move(*frame));
}

// The frame of a described kind (COMM, WXXX) whose value is the field: the last one without a
// description, else the last one; -1 when there is none.
struct Chosen {
    int index = -1;
    bool described = false;
};

Chosen chosenFrame(const std::vector<RawFrame>& frames, int version, const char* name) {
    Chosen chosen;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (commonName(frames[i].id, version) != name) continue;
        const Content c = contentOf(frames[i], version);
        if (!c.readable || c.bytes.empty() || static_cast<unsigned char>(c.bytes[0]) > 3) continue;
        if (std::string(name) == "COMM" && c.bytes.size() < 4) continue;
        const bool described = !description(name, c.bytes).first.empty();
        if (described && chosen.index >= 0 && !chosen.described) continue;
        chosen = {static_cast<int>(i), described};
    }
    return chosen;
}

std::string tagBytes(const std::vector<RawFrame>& frames, int version, bool& fits) {
    std::string tag = "ID3";
    tag += static_cast<char>(version);
    tag += std::string(6, '\0');
    fits = true;
    for (const RawFrame& f : frames) {
        const std::size_t n = f.body.size();
        if (n > (version == 2 ? kMaxV22FrameSize : kMaxSynchsafe)) fits = false;
        const auto size = static_cast<std::uint32_t>(n);
        if (version == 2) {
            tag += f.id + bigEndianBytes(size).substr(1);
        } else {
            tag += f.id + (version == 4 ? synchsafeBytes(size) : bigEndianBytes(size));
            tag += static_cast<char>(f.flags[0]);
            tag += static_cast<char>(f.flags[1]);
        }
        tag += f.body;
    }
    return tag;
}

}  // namespace

void TID3v2::reset() {
    *this = TID3v2();
}

void TID3v2::setTitle(const std::string& t) {
    fields_.title = textcodec::trim(t);
}
void TID3v2::setArtist(const std::string& t) {
    fields_.artist = textcodec::trim(t);
}
void TID3v2::setAlbum(const std::string& t) {
    fields_.album = textcodec::trim(t);
}
void TID3v2::setYear(const std::string& t) {
    fields_.year = textcodec::trim(t);
}
void TID3v2::setGenre(const std::string& t) {
    fields_.genre = textcodec::trim(t);
}
void TID3v2::setComment(const std::string& t) {
    fields_.comment = textcodec::trim(t);
}
void TID3v2::setComposer(const std::string& t) {
    fields_.composer = textcodec::trim(t);
}
void TID3v2::setEncoder(const std::string& t) {
    fields_.encoder = textcodec::trim(t);
}
void TID3v2::setCopyright(const std::string& t) {
    fields_.copyright = textcodec::trim(t);
}
void TID3v2::setLanguage(const std::string& t) {
    fields_.language = textcodec::trim(t);
}
void TID3v2::setLink(const std::string& t) {
    fields_.link = textcodec::trim(t);
}

std::int64_t TID3v2::sizeInFile(const std::filesystem::path& path) {
    std::int64_t fileSize = 0;
    return totalSize(readHeaders(path, fileSize));
}

bool TID3v2::readFromFile(const std::filesystem::path& path) {
    reset();
    std::int64_t fileSize = 0;
    const std::vector<Header> headers = readHeaders(path, fileSize);
    if (headers.empty()) return false;
    const Header& first = headers.front();
    exists_ = first.exists;
    versionId_ = first.version;
    size_ = totalSize(headers);
    if (!exists_) return true;
    readWhole_ = false;  // until every tag has been read
    if (size_ == 0 || versionId_ < 2 || versionId_ > 4) return true;
    std::uint64_t bodies = 0;
    for (const Header& h : headers) bodies += h.bodySize;
    // Its size still tells where the audio starts, but a tag this big is not read.
    if (bodies > kMaxTagBytes) return true;

    std::vector<ParsedTag> tags;
    bool whole = true;
    for (const Header& h : headers) {
        std::string body;
        if (!fileio::readAt(path, static_cast<std::uint64_t>(h.offset) + 10, h.bodySize, body))
            return true;
        tags.push_back(parseTag(std::move(body), h.version, h.flags));
        whole = whole && tags.back().whole;
    }
    // Several tags become one; where two have the same frame, the first tag's is kept.
    auto merge = [&](int version) {
        saveVersion_ = static_cast<std::uint8_t>(version);
        frames_.clear();
        bool all = whole;
        std::set<std::string> seen;
        for (std::size_t t = 0; t < tags.size(); ++t) {
            for (const RawFrame& f : tags[t].frames) {
                std::optional<RawFrame> converted = convertFrame(f, headers[t].version, version);
                if (!converted) {
                    all = false;
                    continue;
                }
                if (t > 0 && seen.count(identity(*converted, version))) continue;
                if (t + 1 < tags.size()) seen.insert(identity(*converted, version));
                frames_.push_back(std::move(*converted));
            }
        }
        readWhole_ = all;
        return readFields();
    };
    // Version 2.2 turns 2.3 when every frame has a 2.3 name, unless its year is only the
    // original release year, which 2.3 does not read as the year.
    bool named = versionId_ == 2;
    for (std::size_t t = 0; named && t < tags.size(); ++t)
        for (const RawFrame& f : tags[t].frames)
            named = named && (headers[t].version != 2 || v22Names().count(f.id));
    if (!named || merge(3)) merge(versionId_);
    asRead_ = fields_;
    return true;
}

bool TID3v2::readFields() {
    const int v = saveVersion_;
    std::map<std::string, std::string> text;  // last readable value per name
    for (const RawFrame& f : frames_) {
        const std::string name = commonName(f.id, v);
        if (name.empty() || name[0] != 'T' || name == "TXXX") continue;
        const Content c = contentOf(f, v);
        if (!c.readable || c.bytes.empty() || static_cast<unsigned char>(c.bytes[0]) > 3) continue;
        text[name] = decodeTextList(c.bytes, 1, c.bytes[0]);
    }
    for (const char* name : {"COMM", "WXXX"}) {
        const Chosen chosen = chosenFrame(frames_, v, name);
        if (chosen.index < 0) continue;
        const std::string b = contentOf(frames_[static_cast<std::size_t>(chosen.index)], v).bytes;
        const std::string_view value = std::string_view(b).substr(description(name, b).second);
        text[name] =
            std::string(name) == "COMM"
                ? textcodec::trim(decodeString(value, b[0]))
                : textcodec::trim(textcodec::fromLegacy(value.substr(0, value.find('\0'))));
    }
    auto get = [&](const char* id) {
        auto it = text.find(id);
        return it == text.end() ? std::string() : it->second;
    };
    auto has = [&](const char* id) { return text.count(id) != 0; };
    fields_.title = has("TIT2") ? get("TIT2") : get("TIT1");
    fields_.artist = get("TPE1");
    fields_.album = has("TALB") ? get("TALB") : get("TOAL");
    trackText_ = get("TRCK");
    fields_.track = static_cast<std::uint16_t>(textcodec::leadingNumber(trackText_));
    fields_.year = has("TYER")       ? get("TYER")
                   : has("TDRC")     ? get("TDRC").substr(0, 4)
                   : versionId_ == 2 ? get("TORY").substr(0, 4)
                                     : std::string();
    fields_.genre = genreText(get("TCON"));
    fields_.comment = get("COMM");
    fields_.composer = get("TCOM");
    fields_.encoder = get("TENC");
    fields_.copyright = get("TCOP");
    fields_.language = get("TLAN");
    fields_.link = get("WXXX");
    sizeText_ = get("TSIZ");
    originalArtist_ = get("TOPE");
    return !has("TYER") && !has("TDRC") && !fields_.year.empty();
}

std::vector<RawFrame> TID3v2::editedFrames() const {
    const int v = saveVersion_;
    std::vector<RawFrame> frames = frames_;
    auto frameOf = [&](const char* name, std::string body) -> std::optional<RawFrame> {
        RawFrame f;
        f.id = nameIn(v, name);
        f.body = std::move(body);
        return f;
    };
    auto named = [&](const char* name) {
        const std::string id = nameIn(v, name);
        return [id](const RawFrame& f) { return !id.empty() && f.id == id; };
    };
    auto putText = [&](const char* name, const std::string& value) {
        putFrame(frames, named(name),
                 value.empty() ? std::nullopt : frameOf(name, encodedString(value, v)));
    };
    // The frame without a description holding a comment or link is replaced; one with a
    // description stays, and the new value gets a frame of its own.
    auto putDescribed = [&](const char* name, const std::string& value) {
        const Chosen chosen = chosenFrame(frames, v, name);
        const bool replace = chosen.index >= 0 && !chosen.described;
        std::optional<RawFrame> frame;
        if (!value.empty()) {
            std::string body;
            if (std::string(name) == "COMM") {
                const std::string language =
                    replace ? contentOf(frames[static_cast<std::size_t>(chosen.index)], v)
                                  .bytes.substr(1, 3)
                            : "eng";
                const std::string text = encodedString(value, v);
                body = text.substr(0, 1) + language + emptyDescription(text) + text.substr(1);
            } else {
                body = std::string("\0\0", 2) + urlBytes(value);
            }
            frame = frameOf(name, std::move(body));
        }
        if (replace && frame)
            frames[static_cast<std::size_t>(chosen.index)] = std::move(*frame);
        else if (replace)
            frames.erase(frames.begin() + chosen.index);
        else if (frame)
            frames.push_back(std::move(*frame));
    };

    if (fields_.title != asRead_.title) putText("TIT2", fields_.title);
    if (fields_.artist != asRead_.artist) putText("TPE1", fields_.artist);
    if (fields_.album != asRead_.album) putText("TALB", fields_.album);
    if (fields_.track != asRead_.track) {
        const std::uint16_t track = fields_.track;
        putText("TRCK", track == 0                                      ? std::string()
                        : textcodec::leadingNumber(trackText_) == track ? trackText_
                                                                        : std::to_string(track));
    }
    if (fields_.year != asRead_.year) {
        // The year frame of the version; the other one would contradict it.
        putText(v == 4 ? "TDRC" : "TYER", fields_.year);
        putFrame(frames, named(v == 4 ? "TYER" : "TDRC"), std::nullopt);
    }
    if (fields_.genre != asRead_.genre) putText("TCON", fields_.genre);
    if (fields_.comment != asRead_.comment) putDescribed("COMM", fields_.comment);
    if (fields_.composer != asRead_.composer) putText("TCOM", fields_.composer);
    if (fields_.encoder != asRead_.encoder) putText("TENC", fields_.encoder);
    if (fields_.copyright != asRead_.copyright) putText("TCOP", fields_.copyright);
    if (fields_.language != asRead_.language) putText("TLAN", fields_.language);
    if (fields_.link != asRead_.link) putDescribed("WXXX", fields_.link);
    if (extras_.track) putText("TRCK", *extras_.track);
    if (extras_.disc) putText("TPOS", *extras_.disc);
    if (extras_.albumArtist) putText("TPE2", *extras_.albumArtist);
    if (const auto& cover = extras_.frontCover) {
        // Front covers give way to the new one; pictures of other types stay.
        const std::string id = nameIn(v, "APIC");
        auto frontCover = [&](const RawFrame& f) {
            if (f.id != id) return false;
            const Content c = contentOf(f, v);
            if (!c.readable || c.bytes.empty()) return false;
            const std::size_t typeAt = v == 2 ? 4 : c.bytes.find('\0', 1) + 1;
            return typeAt > 0 && typeAt < c.bytes.size() && c.bytes[typeAt] == 3;
        };
        std::optional<RawFrame> frame;
        if (!cover->data.empty()) {
            const bool png = cover->mimeType == "image/png";
            std::string body(1, '\0');
            body += v == 2 ? std::string(png ? "PNG" : "JPG") : cover->mimeType + '\0';
            body += '\x03';
            body += '\0';  // no description
            body += cover->data;
            frame = frameOf("APIC", std::move(body));
        }
        putFrame(frames, frontCover, std::move(frame));
    }
    return frames;
}

bool TID3v2::saveToFile(const std::filesystem::path& path) {
    std::int64_t fileSize = 0;
    std::vector<Header> headers = readHeaders(path, fileSize);
    if (headers.empty()) {
        // A file shorter than a header has no tag; it is rebuilt whole.
        fileSize = fileio::fileSize(path);
        if (fileSize < 0 || fileSize >= 10) return false;
        headers.push_back(Header());
    }
    const Header& old = headers.front();
    if (!fileio::isWritable(path)) return false;
    // A tag that claims more than the file holds hides where the audio starts; one that was not
    // read whole would lose what was not read.
    if (old.exists && (old.size == 0 || !readWhole_)) return false;

    const std::vector<RawFrame> frames = editedFrames();
    bool fits = true;
    std::string tag = tagBytes(frames, saveVersion_, fits);
    if (!fits) return false;
    const std::int64_t oldSize = old.exists ? totalSize(headers) : 0;
    const auto a = static_cast<std::int64_t>(tag.size());
    const bool inPlace = old.exists && oldSize >= a && oldSize <= kRebuildSize;
    const std::int64_t padding = inPlace ? oldSize - a : kRebuildSize - a;
    if (padding > 0) tag.append(static_cast<std::size_t>(padding), '\0');
    if (tag.size() - 10 > kMaxSynchsafe) return false;
    tag.replace(6, 4, synchsafeBytes(static_cast<std::uint32_t>(tag.size() - 10)));

    if (inPlace) {
        if (!fileio::overwriteAt(path, 0, tag)) return false;
    } else {
        FileRewrite rewrite(path);
        if (!rewrite.write(tag) ||
            !rewrite.copyFrom(path, static_cast<std::uint64_t>(oldSize),
                              static_cast<std::uint64_t>(fileSize - oldSize)) ||
            !rewrite.commit())
            return false;
    }
    frames_ = frames;
    asRead_ = fields_;
    extras_ = TagEdits();
    exists_ = true;
    readWhole_ = true;
    versionId_ = saveVersion_;
    size_ = static_cast<std::int64_t>(tag.size());
    return true;
}
