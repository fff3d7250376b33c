#pragma once

// Splitting a path's text into folder, file name and extension. Only the last separator
// counts, so a dot in a folder's name is never taken for an extension's.

#include <string>
#include <string_view>

namespace pathtext {

#ifdef _WIN32
inline constexpr std::string_view kSeparators = "\\/:";
#else
inline constexpr std::string_view kSeparators = "/";
#endif

// The text after the last separator ("a.wav" of "/x/a.wav").
std::string fileName(std::string_view path);
// The text up to and including the last separator ("/x/" of "/x/a.wav"); empty without one.
std::string folder(std::string_view path);
// The file name's extension with its dot (".wav"), as written; empty without one.
std::string extension(std::string_view path);
// The file name without its extension ("a" of "/x/a.wav").
std::string stem(std::string_view path);
// The type text: the extension without its dot, at most 5 characters, lower case ASCII.
std::string typeText(std::string_view path);

}  // namespace pathtext
