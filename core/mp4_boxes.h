#pragma once

// The boxes (atoms) of an MP4/M4A file, walked with one set of bounds for every reader: a box
// lies whole inside its parent and the file, is at least its own 8-byte head, a size of 0 runs to
// the parent's end, a size of 1 takes the 64-bit size that follows. Every step moves forward, so
// a damaged file can neither loop nor make the walk read what it does not hold.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "core/binary_file.h"

namespace mp4 {

using FourCc = std::array<char, 4>;

struct Box {
    FourCc type{};
    std::uint64_t offset = 0;    // of the box's head in the file
    std::uint64_t headSize = 8;  // 8, or 16 with a 64-bit size
    std::uint64_t size = 0;      // head included
    std::uint64_t bodyOffset() const { return offset + headSize; }
    std::uint64_t bodySize() const { return size - headSize; }
    std::uint64_t end() const { return offset + size; }
    bool is(std::string_view name) const {
        return name.size() == 4 && std::string_view(type.data(), 4) == name;
    }
};

// Boxes a walk visits at most: a real file has hundreds; far more is a hostile one.
inline constexpr int kMaxBoxes = 100000;

// Calls `visit` for each box between `begin` and `end` (one level), in file order, until it
// returns false. False when a box head is damaged (too small, past the end): the boxes before
// it were visited.
bool walk(BinaryFile& file, std::uint64_t begin, std::uint64_t end,
          const std::function<bool(const Box&)>& visit);

// The first box of the given type between `begin` and `end` (one level).
std::optional<Box> find(BinaryFile& file, std::uint64_t begin, std::uint64_t end,
                        std::string_view type);
// The first box at the end of a path of types, from the file's top level ("moov/trak/mdia").
std::optional<Box> findPath(BinaryFile& file, std::string_view path);
// The same path below a box's body.
std::optional<Box> findPath(BinaryFile& file, const Box& from, std::string_view path);

// The iTunes item list, moov/udta/meta/ilst. "meta" is a full box (four bytes of version and
// flags, whatever their value) in iTunes' files and a plain one in some QuickTime writers',
// told apart as FFmpeg and TagLib do: plain when its handler box starts its body.
std::optional<Box> findItemList(BinaryFile& file);

}  // namespace mp4
