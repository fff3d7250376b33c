#pragma once

// What the readers of Ogg streams share about a page header.

#include <cstddef>
#include <cstdint>

namespace ogg {

constexpr std::size_t kPageHeaderSize = 27;
constexpr std::uint8_t kEndOfStream = 0x04;  // header flag of a stream's last page

// A stream's last page as a reader finds it near the file's end.
struct LastPage {
    std::uint64_t granule = 0;
    bool endMarked = false;  // false: the file was cut before the stream's end
};

}  // namespace ogg
