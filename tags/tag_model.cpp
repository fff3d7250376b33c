/*
 * TagModel keeps tags as ordered fields, each a key stored in ASCII upper case with a list of
 * values. Keys are looked up without regard to case, adding ignores blank values, and set replaces
 * a key's values. fillFrom merges a second model underneath the first, which keeps priority. The
 * tagmodel functions convert between stored and shown text for genre codes, dates and number
 * pairs. They also encode cover pictures as FLAC picture blocks, optionally base64, so pictures
 * can travel inside text fields.
 */
#include "tags/tag_model.h"

#include <algorithm>

#include "core/binary_file.h"
#include "core/text_codec.h"
#include "tags/id3v1.h"

namespace {

bool blank(std::string_view value) {
    // Empty text counts as blank, as does text made only of spaces and control bytes (values up to
    // 0x20).
    return std::all_of(value.begin(), value.end(),
                       [](char c) { return static_cast<unsigned char>(c) <= 0x20; });
}

std::string be32Bytes(std::uint32_t v) {
    // The value is written big-endian: 0x01020304 gives the bytes 01 02 03 04.
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

const std::vector<std::string>& TagModel::values(std::string_view key) const {
    // An absent key returns one shared empty list, so the returned reference stays valid.
    static const std::vector<std::string> none;
    for (const Field& f : fields_)
        if (textcodec::equalsNoCase(f.key, key)) return f.values;
    return none;
}

std::string TagModel::first(std::string_view key) const {
    const auto& v = values(key);
    return v.empty() ? std::string() : v.front();
}

TagModel::Field* TagModel::find(std::string_view key) {
    for (Field& f : fields_)
        if (textcodec::equalsNoCase(f.key, key)) return &f;
    return nullptr;
}

void TagModel::add(std::string_view key, std::string_view value) {
    // A blank value adds nothing. A new key is stored in upper case, and later values of the same
    // key, in any case, join its list.
    if (key.empty() || blank(value)) return;
    Field* f = find(key);
    if (!f) f = &fields_.emplace_back(Field{textcodec::upperAscii(key), {}});
    f->values.emplace_back(value);
}

void TagModel::set(std::string_view key, std::string_view value) {
    // Since add skips blank values, setting a blank value just removes the key.
    remove(key);
    add(key, value);
}

void TagModel::remove(std::string_view key) {
    std::erase_if(fields_, [&](const Field& f) { return textcodec::equalsNoCase(f.key, key); });
}

void TagModel::fillFrom(const TagModel& other) {
    for (const Field& f : other.fields_)
        if (!has(f.key)) fields_.push_back(f);
    if (pictures.empty()) pictures = other.pictures;
    unmapped.insert(unmapped.end(), other.unmapped.begin(), other.unmapped.end());
}

namespace tagmodel {

int id3v1GenreNumber(std::string_view text) {
    const std::string wanted = textcodec::trim(text);
    // The name list is matched without regard to case and the index is the genre number; empty
    // text or no match gives kNoGenre.
    if (wanted.empty()) return TID3v1::kNoGenre;
    const auto& names = TID3v1::genreNames();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (textcodec::equalsNoCase(names[i], wanted)) return static_cast<int>(i);
    return TID3v1::kNoGenre;
}

std::string genreText(std::string_view stored) {
    std::string text = textcodec::trim(stored);
    auto numberName = [](std::string_view digits) -> std::string {
        // Only one to three digits are looked up. When genreName gives empty text, the caller
        // falls back to the stored text.
        if (digits.empty() || digits.size() > 3 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return {};
        return TID3v1::genreName(std::stoi(std::string(digits)));
    };
    // "(17)Rock" shows "Rock", while "(17)" and "17" show genreName's text for 17 and "(RX)" shows
    // "Remix". "(17)(18)" shows 17's name, because the rest starts with '('.
    if (text.size() > 2 && text.front() == '(') {
        const auto close = text.find(')');
        if (close != std::string::npos) {
            std::string_view inside = std::string_view(text).substr(1, close - 1);
            std::string rest = text.substr(close + 1);
            // "(17)Rock": the refinement is the text to show.
            if (!rest.empty() && rest.front() != '(') return rest;
            if (inside == "RX") return "Remix";
            if (inside == "CR") return "Cover";
            if (std::string name = numberName(inside); !name.empty()) return name;
        }
    }
    if (std::string name = numberName(text); !name.empty()) return name;
    return text;
}

std::string yearOf(std::string_view date) {
    std::string text = textcodec::trim(date);
    // "2004-05-06" gives "2004"; text not starting with four digits, such as "04", comes back
    // trimmed but whole.
    if (text.size() >= 4 &&
        std::all_of(text.begin(), text.begin() + 4, [](char c) { return c >= '0' && c <= '9'; }))
        return text.substr(0, 4);
    return text;
}

void addNumberAndTotal(TagModel& model, std::string_view value, const char* numberKey,
                       const char* totalKey) {
    const std::string text = textcodec::trim(value);
    const auto slash = text.find('/');
    // With no slash, substr takes the whole text. For "/12" only the total is added, because add
    // skips the empty number.
    model.add(numberKey, textcodec::trim(text.substr(0, slash)));
    if (slash != std::string::npos) model.add(totalKey, textcodec::trim(text.substr(slash + 1)));
}

std::string numberAndTotal(const TagModel& model, const char* numberKey, const char* totalKey) {
    std::string number = model.first(numberKey);
    const std::string total = model.first(totalKey);
    // A total without a number yields nothing, while number "3" with total "12" gives "3/12".
    if (number.empty()) return {};
    return total.empty() ? number : number + "/" + total;
}

unsigned leadingNumber(std::string_view text) {
    return textcodec::leadingNumber(textcodec::trim(text));
}

bool isReplayGainKey(std::string_view key) {
    return textcodec::upperAscii(key).starts_with("REPLAYGAIN_");
}

std::string base64Encode(std::string_view bytes) {
    std::string out;
    // Each three-byte group becomes four characters, and a short last group is padded with '=':
    // "M" encodes as "TQ==".
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t n = static_cast<std::uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<std::uint8_t>(bytes[i + 2]);
        out += kBase64[(n >> 18) & 63];
        out += kBase64[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kBase64[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kBase64[n & 63] : '=';
    }
    return out;
}

bool base64Decode(std::string_view text, std::string& out) {
    out.clear();
    std::uint32_t n = 0;
    int bits = 0;
    for (char c : text) {
        // Decoding stops at the first '=' and skips spaces and control bytes. Any other character
        // outside the alphabet fails, leaving `out` with what was decoded so far.
        if (c == '=') break;
        if (static_cast<unsigned char>(c) <= 0x20) continue;
        const char* at = std::find(kBase64, kBase64 + 64, c);
        if (at == kBase64 + 64) return false;
        n = (n << 6) | static_cast<std::uint32_t>(at - kBase64);
        bits += 6;
        // Six bits are shifted in per character, and a byte leaves whenever eight are held; fewer
        // than eight left at the end are dropped.
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((n >> bits) & 0xFF);
        }
    }
    return true;
}

std::string flacPictureBlock(const TagPicture& p) {
    // Layout, numbers big-endian: type, MIME length and text, description length and text, four
    // zero numbers, then data length and data. "image/jpeg" with no description gives 42 bytes
    // plus the data.
    std::string b = be32Bytes(static_cast<std::uint32_t>(p.type));
    b += be32Bytes(static_cast<std::uint32_t>(p.mimeType.size())) + p.mimeType;
    b += be32Bytes(static_cast<std::uint32_t>(p.description.size())) + p.description;
    b += std::string(16, '\0');  // width, height, depth, colours: unknown
    b += be32Bytes(static_cast<std::uint32_t>(p.data.size())) + p.data;
    return b;
}

bool parseFlacPictureBlock(std::string_view block, TagPicture& p) {
    std::size_t at = 0;
    auto number = [&](std::uint32_t& v) {
        // Lengths are checked against what remains of the block, so a length past its end fails
        // instead of being read.
        if (block.size() - at < 4) return false;
        v = bytes::be32(reinterpret_cast<const std::uint8_t*>(block.data() + at));
        at += 4;
        return true;
    };
    auto text = [&](std::string& s) {
        std::uint32_t n = 0;
        if (!number(n) || block.size() - at < n) return false;
        s.assign(block.substr(at, n));
        at += n;
        return true;
    };
    std::uint32_t type = 0, skip = 0;
    // On failure `p` may already hold the fields read before it.
    if (!number(type) || !text(p.mimeType) || !text(p.description)) return false;
    // The four size and colour numbers are read only to pass over them.
    for (int i = 0; i < 4; ++i)
        if (!number(skip)) return false;
    if (!text(p.data) || p.data.empty()) return false;
    p.type = static_cast<int>(std::min<std::uint32_t>(type, 255));
    p.description = textcodec::fromLegacy(p.description);
    // An empty or "-->" MIME type is replaced by the type sniffed from the data, which may itself
    // be empty.
    if (p.mimeType.empty() || p.mimeType == "-->") p.mimeType = sniffImageType(p.data);
    return true;
}

std::string sniffImageType(std::string_view d) {
    // Only the leading bytes are checked; any other start gives empty text.
    if (d.starts_with("\x89PNG")) return "image/png";
    if (d.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
    if (d.starts_with("GIF8")) return "image/gif";
    if (d.starts_with("BM")) return "image/bmp";
    return {};
}

}  // namespace tagmodel
