#pragma once

// Text conversions for tags. Text inside the program is UTF-8; tags hold UTF-8, UTF-16 or
// 8-bit text in a legacy code page (GB18030 unless the user chose another one).

#include <cstdint>
#include <string>
#include <string_view>

namespace textcodec {

// The legacy code page used for 8-bit tag texts that are not valid UTF-8 (an iconv name).
// Defaults to "GB18030"; the settings store sets it from the "codepage" key of section "misc".
const std::string& legacyCodePage();
void setLegacyCodePage(const std::string& name);

bool isValidUtf8(std::string_view bytes);
bool isAscii(std::string_view bytes);

// Converts `bytes` from the iconv code page `from` to `to`; characters that cannot be
// represented become "?". Returns an empty text when iconv does not know one of the names.
std::string convert(std::string_view bytes, const char* from, const char* to);

// An 8-bit legacy text: kept when it is valid UTF-8, else decoded from the legacy code page.
std::string fromLegacy(std::string_view bytes);
// UTF-8 to the legacy code page (for ID3v1 and Lyrics3).
std::string toLegacy(std::string_view utf8);
std::string fromLatin1(std::string_view bytes);

// UTF-16 to UTF-8. `bigEndian` gives the order when there is no byte-order mark; a leading
// mark (FF FE or FE FF) decides the order and is dropped. Ends at the first zero unit.
std::string fromUtf16(std::string_view bytes, bool bigEndian);
// UTF-8 to UTF-16 little-endian, with the byte-order mark FF FE in front when `bom`.
std::string toUtf16Le(std::string_view utf8, bool bom);

// Removes leading and trailing bytes of value 0x20 or below.
std::string trim(std::string_view text);
// Removes trailing bytes of value 0x20 or below.
std::string trimRight(std::string_view text);
// The longest prefix of `bytes` of at most `maxBytes` bytes that does not cut a character of
// the legacy code page (or of UTF-8 when `utf8`).
std::string cutLegacy(std::string_view bytes, std::size_t maxBytes);
std::string cutUtf8(std::string_view bytes, std::size_t maxBytes);

// Letter case of ASCII letters only; other bytes (parts of UTF-8 characters) stay as they are.
std::string upperAscii(std::string_view text);
bool equalsNoCase(std::string_view a, std::string_view b);

// The decimal number at the start of `text` (before a "/"), 0 when there is none.
unsigned leadingNumber(std::string_view text);

}  // namespace textcodec
