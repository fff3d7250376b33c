/*
 * Converts between the program's UTF-8 text and the encodings tags use: UTF-16, Latin-1 and one
 * legacy code page chosen at run time. The iconv wrapper `iconvConvert` does the work for
 * `convert`, `fromLegacy`, `toLegacy` and `cutLegacy`, in lenient or strict mode. The legacy code
 * page name is one process-wide value that every legacy conversion reads. The UTF-8 and UTF-16
 * code is hand-written, and the file ends with trimming, ASCII case and number-parsing helpers.
 */
#include "core/text_codec.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace textcodec {

namespace {

// A function-local static, initialized on first use and shared by every getter and setter call.
std::string& codePageSetting() {
    static std::string name = "GB18030";
    return name;
}

char upperAsciiChar(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Any byte that cannot lead a sequence (a continuation byte or 0xF8 and above) counts as length 1,
// so a caller skipping over bad input always moves forward; 0xE4 gives 3.
std::size_t utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

// No range or surrogate check here: callers pass code points they already decoded. U+4E2D gives E4
// B8 AD.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Converts with iconv. With `lenient`, characters that cannot be converted become "?" and the
// result is always true; otherwise any such character or an incomplete end gives false.
bool iconvConvert(std::string_view bytes, const char* from, const char* to, bool lenient,
                  std::string& out) {
    out.clear();
    // iconv_open takes the target encoding first, the source second.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // Lets the lenient path skip a whole UTF-8 sequence instead of one byte, so a bad character
    // yields one "?" rather than several.
    const bool fromUtf8 = std::strcmp(from, "UTF-8") == 0;
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char buffer[1024];
    bool ok = true;
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        std::size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        // iconv writes what it managed to convert even when it stops with an error, so that output
        // is kept before the error is looked at.
        out.append(buffer, outPtr - buffer);
        if (r != static_cast<std::size_t>(-1)) continue;
        // E2BIG only means the 1024-byte buffer filled; the loop starts again with an empty buffer
        // and the remaining input.
        if (errno == E2BIG) continue;
        // In strict mode an invalid sequence (EILSEQ) or a sequence cut off at the end (EINVAL)
        // ends the conversion with false.
        if (!lenient) {
            ok = false;
            break;
        }
        // Skip one character of the source and mark the loss.
        std::size_t skip = fromUtf8 ? utf8SequenceLength(static_cast<unsigned char>(*in)) : 1;
        // Clamped so that a lead byte announcing more bytes than remain cannot move `in` past the
        // end.
        if (skip > inLeft) skip = inLeft;
        in += skip;
        inLeft -= skip;
        out += '?';
    }
    if (ok) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        // The call with null input writes any closing shift sequence that a stateful encoding
        // needs.
        iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
        out.append(buffer, outPtr - buffer);
    }
    iconv_close(cd);
    return ok;
}

}  // namespace

const std::string& legacyCodePage() {
    return codePageSetting();
}

void setLegacyCodePage(const std::string& name) {
    // An empty name falls back to the default rather than leaving no code page at all.
    codePageSetting() = name.empty() ? std::string("GB18030") : name;
}

// Stricter than utf8SequenceLength: leads C0, C1 and F5 and above are rejected outright, and
// overlong forms are caught after decoding. For example C0 80 fails at the lead, and E0 80 80
// decodes to 0 and fails the `cp < 0x800` test.
bool isValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        char32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > bytes.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(bytes[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

bool isAscii(std::string_view bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Lenient mode fails only when iconv_open fails, so an empty result means an unknown name or an
// empty input.
std::string convert(std::string_view bytes, const char* from, const char* to) {
    std::string out;
    if (!iconvConvert(bytes, from, to, true, out)) return {};
    return out;
}

std::string fromLegacy(std::string_view bytes) {
    // Valid UTF-8, which includes pure ASCII, is returned without passing through iconv.
    if (isValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    if (iconvConvert(bytes, legacyCodePage().c_str(), "UTF-8", true, out)) return out;
    return fromLatin1(bytes);  // unknown code page name
}

std::string toLegacy(std::string_view utf8) {
    // ASCII is the same in the legacy code page, so no conversion is needed.
    if (isAscii(utf8)) return std::string(utf8);
    std::string out;
    if (iconvConvert(utf8, "UTF-8", legacyCodePage().c_str(), true, out)) return out;
    // If the code page name is unknown to iconv, the UTF-8 bytes are returned unchanged.
    return std::string(utf8);
}

std::string fromLatin1(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    // Each Latin-1 byte value equals its code point: 0xE9 gives C3 A9.
    for (char c : bytes) appendUtf8(out, static_cast<unsigned char>(c));
    return out;
}

std::string fromUtf16(std::string_view bytes, bool bigEndian) {
    std::size_t i = 0;
    if (bytes.size() >= 2) {
        auto b0 = static_cast<unsigned char>(bytes[0]);
        auto b1 = static_cast<unsigned char>(bytes[1]);
        // A byte-order mark overrides the `bigEndian` argument.
        if (b0 == 0xFF && b1 == 0xFE) {
            bigEndian = false;
            i = 2;
        } else if (b0 == 0xFE && b1 == 0xFF) {
            bigEndian = true;
            i = 2;
        }
    }
    auto unitAt = [&](std::size_t p) -> char16_t {
        auto a = static_cast<unsigned char>(bytes[p]);
        auto b = static_cast<unsigned char>(bytes[p + 1]);
        return static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    std::string out;
    // A trailing odd byte is ignored.
    for (; i + 1 < bytes.size(); i += 2) {
        char16_t u = unitAt(i);
        if (u == 0) break;
        // A high surrogate is combined only when a full unit follows and that unit is a low
        // surrogate. For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            char16_t low = unitAt(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // A lone surrogate cannot be written as UTF-8, so it becomes U+FFFD.
        appendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? char32_t(0xFFFD) : char32_t(u));
    }
    return out;
}

std::string toUtf16Le(std::string_view utf8, bool bom) {
    std::string out;
    auto put = [&](char16_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    };
    if (bom) put(0xFEFF);
    std::size_t i = 0;
    while (i < utf8.size()) {
        auto c = static_cast<unsigned char>(utf8[i]);
        std::size_t len = utf8SequenceLength(c);
        // The lead's payload mask: 0x1F for 2 bytes, 0x0F for 3, 0x07 for 4.
        char32_t cp = len == 1 ? c : c & (0xFF >> (len + 1));
        bool bad = (len == 1 && c >= 0x80) || i + len > utf8.size();
        for (std::size_t k = 1; !bad && k < len; ++k) {
            auto cc = static_cast<unsigned char>(utf8[i + k]);
            if ((cc & 0xC0) != 0x80) bad = true;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Each malformed lead gives one U+FFFD and advances a single byte, so resynchronizing on
        // the next lead is possible.
        if (bad) {
            put(0xFFFD);
            ++i;
            continue;
        }
        // U+1F600 minus 0x10000 is 0xF600, which gives D83D DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(static_cast<char16_t>(0xD800 + (cp >> 10)));
            put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            put(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

// Every byte of 0x20 or below counts as blank, so NUL padding and control characters are trimmed
// too.
std::string trim(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 0x20) --e;
    return std::string(text.substr(b, e - b));
}

std::string trimRight(std::string_view text) {
    std::size_t e = text.size();
    while (e > 0 && static_cast<unsigned char>(text[e - 1]) <= 0x20) --e;
    return std::string(text.substr(0, e));
}

std::string cutLegacy(std::string_view bytes, std::size_t maxBytes) {
    if (bytes.size() <= maxBytes) return std::string(bytes);
    std::string scratch;
    // No character of a legacy code page is longer than 4 bytes.
    for (std::size_t n = maxBytes; n + 4 >= maxBytes && n > 0; --n) {
        if (iconvConvert(bytes.substr(0, n), legacyCodePage().c_str(), "UTF-8", false, scratch))
            return std::string(bytes.substr(0, n));
    }
    // Reached when no near prefix converts, for example when the text already holds an invalid
    // byte earlier on; the cut is then made at `maxBytes`.
    return std::string(bytes.substr(0, maxBytes));
}

std::string cutUtf8(std::string_view bytes, std::size_t maxBytes) {
    if (bytes.size() <= maxBytes) return std::string(bytes);
    std::size_t n = maxBytes;
    while (n > 0 && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80) --n;
    return std::string(bytes.substr(0, n));
}

std::string upperAscii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), upperAsciiChar);
    return out;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    // The four-iterator form of std::equal returns false when the lengths differ.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return upperAsciiChar(x) == upperAsciiChar(y); });
}

unsigned leadingNumber(std::string_view text) {
    // Only the part before the first "/" counts, so "3/12" gives 3.
    std::string t = trim(text.substr(0, text.find('/')));
    // At most 9 digits, so the value stays at or below 999999999 and cannot overflow `unsigned`.
    if (t.empty() || t.size() > 9) return 0;
    unsigned value = 0;
    for (char c : t) {
        // Any non-digit, a sign or an inner space included, gives 0 rather than a partial number.
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

}  // namespace textcodec
