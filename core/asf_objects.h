#pragma once

// The top-level objects of an ASF (WMA) header, walked the same way by every reader of the
// format: at most the header's object count, each object whole inside the header's declared
// size and the file, and none smaller than its own 24-byte head.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "core/binary_file.h"

namespace asf {

// GUIDs as they lie in the file (the first three groups little-endian).
using Guid = std::array<std::uint8_t, 16>;
inline constexpr Guid kHeaderObject = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                       0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
inline constexpr Guid kFilePropertiesObject = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                               0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
inline constexpr Guid kStreamPropertiesObject = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                                 0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
inline constexpr Guid kAudioMedia = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                                     0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
inline constexpr Guid kContentEncryptionObject = {0xFB, 0xB3, 0x11, 0x22, 0x23, 0xBD, 0xD2, 0x11,
                                                  0xB4, 0xB7, 0x00, 0xA0, 0xC9, 0x55, 0xFC, 0x6E};
inline constexpr Guid kExtendedContentEncryptionObject = {
    0x14, 0xE6, 0x8A, 0x29, 0x22, 0x26, 0x17, 0x4C, 0xB9, 0x35, 0xDA, 0xE0, 0x7E, 0xE9, 0x28, 0x9C};
inline constexpr Guid kContentDescriptionObject = {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                                   0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
inline constexpr Guid kExtendedContentDescriptionObject = {
    0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11, 0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};
inline constexpr Guid kHeaderExtensionObject = {0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11,
                                                0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
inline constexpr Guid kMetadataObject = {0xEA, 0xCB, 0xF8, 0xC5, 0xAF, 0x5B, 0x77, 0x48,
                                         0x84, 0x67, 0xAA, 0x8C, 0x44, 0xFA, 0x4C, 0xCA};
inline constexpr Guid kMetadataLibraryObject = {0x94, 0x1C, 0x23, 0x44, 0x98, 0x94, 0xD1, 0x49,
                                                0xA1, 0x41, 0x1D, 0x13, 0x4E, 0x45, 0x70, 0x54};

// Size of the header object's own fields before its first child object.
inline constexpr std::uint64_t kHeaderHeadSize = 30;
// Size of an object's GUID and 64-bit size.
inline constexpr std::uint64_t kObjectHeadSize = 24;

struct Object {
    Guid id{};
    std::uint64_t offset = 0;  // of the object's head in the file
    std::uint64_t size = 0;    // head included
};

enum class Walk {
    NotAsf,    // no ASF header object at the start
    Complete,  // every counted object was visited, or the visitor stopped the walk
    Damaged,   // an object was cut short, overran the header or stood still
};

// Calls `visit` for each child object of the header in file order; `visit` returns false to
// stop. A header size below its own fields (some writers leave it 0) bounds by the file only.
// The header's own size ends the walk even when the count promises more objects (a count one
// too high is a known writer fault): what lies behind the header is never one of its objects.
Walk walkHeader(BinaryFile& file, const std::function<bool(const Object&)>& visit);

// Where the header object ends: its declared size when that is sane, else the end of its
// counted objects; 0 when the file has no readable ASF header.
std::uint64_t headerEnd(BinaryFile& file);
// The bytes behind the header (the audio a tag save must keep); -1 without a header.
std::int64_t bytesBehindHeader(const std::filesystem::path& path);

// True when the header carries a content encryption object (DRM-protected content).
bool isProtected(BinaryFile& file);
bool isProtected(const std::filesystem::path& path);

}  // namespace asf
