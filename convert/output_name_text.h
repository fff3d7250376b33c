#pragma once

// Output file names made from texts of other people's files (CUE titles, tags, source names):
// no control characters, no folder separators, and short enough for the file system.

#include <cstddef>
#include <string>
#include <string_view>

// `text` as one file-name part: control characters (0x00-0x1F, 0x7F) and "/" become "_", and
// "." and ".." (names of folders) become "_" too. An empty text stays empty.
std::string safeNameText(std::string_view text);

// The longest name a file in `folder` may have, in bytes; 255 when the file system does not say.
std::size_t nameMaxBytes(const std::string& folder);

// stem + suffix + extension, the stem cut at a UTF-8 character boundary so that the whole name
// takes at most `maxBytes` bytes. The suffix (" (2)") and the extension (".wav") are never cut;
// when they alone do not fit, the stem is left empty.
std::string fitNameBytes(std::string_view stem, std::string_view suffix, std::string_view extension,
                         std::size_t maxBytes = 255);
