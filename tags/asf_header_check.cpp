#include "tags/asf_header_check.h"

#include <cstdint>
#include <cstring>

#include "core/binary_file.h"

namespace {

constexpr std::uint8_t kHeaderGuid[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                          0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr std::uint8_t kExtendedContentGuid[16] = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                                   0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};
constexpr std::uint8_t kHeaderExtensionGuid[16] = {0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11,
                                                   0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr std::uint8_t kMetadataGuid[16] = {0xEA, 0xCB, 0xF8, 0xC5, 0xAF, 0x5B, 0x77, 0x48,
                                            0x84, 0x67, 0xAA, 0x8C, 0x44, 0xFA, 0x4C, 0xCA};
constexpr std::uint8_t kMetadataLibraryGuid[16] = {0x94, 0x1C, 0x23, 0x44, 0x98, 0x94, 0xD1, 0x49,
                                                   0xA1, 0x41, 0x1D, 0x13, 0x4E, 0x45, 0x70, 0x54};

bool is(const std::uint8_t* guid, const std::uint8_t (&expected)[16]) {
    return std::memcmp(guid, expected, 16) == 0;
}

// The attribute records of an object at `at` of `size` bytes, its count at 24: true when they
// end exactly where the object ends. Extended content records are name length, name, type,
// value length, value; metadata records are two reserved words, name length, type, a 32-bit
// data length, name and data.
bool recordsFill(BinaryFile& file, std::uint64_t at, std::uint64_t size, bool metadata) {
    std::uint8_t head[12];
    if (size < 26 || !file.readExact(at + 24, head, 2)) return false;
    std::uint32_t count = bytes::le16(head);
    const std::uint64_t end = at + size;
    std::uint64_t pos = at + 26;
    for (; count > 0; --count) {
        if (metadata) {
            if (end - pos < 12 || !file.readExact(pos, head, 12)) return false;
            pos += 12 + std::uint64_t(bytes::le16(head + 4)) + bytes::le32(head + 8);
        } else {
            if (end - pos < 2 || !file.readExact(pos, head, 2)) return false;
            pos += 2 + std::uint64_t(bytes::le16(head));
            if (pos > end || end - pos < 4 || !file.readExact(pos, head, 4)) return false;
            pos += 4 + std::uint64_t(bytes::le16(head + 2));
        }
        if (pos > end) return false;
    }
    return pos == end;
}

// The objects of [begin, end), walked as TagLib walks them. `count` objects at most when given.
bool objectsAddUp(BinaryFile& file, std::uint64_t begin, std::uint64_t end, std::uint64_t count,
                  bool inExtension) {
    std::uint64_t at = begin;
    for (std::uint64_t n = 0; n < count && at < end; ++n) {
        std::uint8_t object[46];
        // A header cut short ends TagLib's walk as well.
        if (end - at < 24 || !file.readExact(at, object, 24)) return !inExtension;
        const std::uint64_t size = bytes::le64(object + 16);
        if (size < 24 || size > end - at) return false;
        if (is(object, kExtendedContentGuid) && !recordsFill(file, at, size, false)) return false;
        if (inExtension && (is(object, kMetadataGuid) || is(object, kMetadataLibraryGuid)) &&
            !recordsFill(file, at, size, true))
            return false;
        if (!inExtension && is(object, kHeaderExtensionGuid)) {
            if (size < 46 || !file.readExact(at, object, 46)) return false;
            if (bytes::le32(object + 42) != size - 46) return false;
            if (!objectsAddUp(file, at + 46, at + size, UINT64_MAX, true)) return false;
        }
        at += size;
    }
    return true;
}

}  // namespace

bool asfHeaderAddsUp(const std::filesystem::path& path) {
    BinaryFile file(path);
    std::uint8_t head[30];
    if (!file.readExact(0, head, sizeof head) || !is(head, kHeaderGuid)) return true;
    return objectsAddUp(file, sizeof head, file.length(), bytes::le32(head + 24), false);
}
