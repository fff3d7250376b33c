/*
 * Splits a path's text using two positions. nameStart is where the file name begins, just after
 * the last separator. dotAt accepts the last dot only when it lies inside that name. The public
 * functions cut their substrings from these two positions.
 */
#include "core/path_text.h"

#include <algorithm>

namespace pathtext {

namespace {

std::size_t nameStart(std::string_view path) {
    std::size_t cut = path.find_last_of(kSeparators);
    return cut == std::string_view::npos ? 0 : cut + 1;
}

// Where the extension's dot lies in the path, npos without one.
std::size_t dotAt(std::string_view path) {
    std::size_t dot = path.rfind('.');
    // A dot before the name start belongs to a folder; e.g. "/x.d/a" has its dot at 2 and its name
    // at 5, so it has no extension.
    return dot == std::string_view::npos || dot < nameStart(path) ? std::string_view::npos : dot;
}

}  // namespace

std::string fileName(std::string_view path) {
    return std::string(path.substr(nameStart(path)));
}

std::string folder(std::string_view path) {
    return std::string(path.substr(0, nameStart(path)));
}

std::string extension(std::string_view path) {
    std::size_t dot = dotAt(path);
    return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot));
}

std::string stem(std::string_view path) {
    std::size_t start = nameStart(path), dot = dotAt(path);
    // Without a dot, npos as the length takes the rest of the name.
    return std::string(path.substr(start, dot == std::string_view::npos ? dot : dot - start));
}

std::string typeText(std::string_view path) {
    std::size_t dot = dotAt(path);
    if (dot == std::string_view::npos) return {};
    // At most five characters after the dot are kept; e.g. "a.JPEG2000" gives "jpeg2".
    std::string type(path.substr(dot + 1, 5));
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : char(c); });
    return type;
}

}  // namespace pathtext
