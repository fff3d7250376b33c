#include "tags/asf_header_check.h"

#include <cstdint>
#include <cstring>

#include "core/asf_objects.h"
#include "core/binary_file.h"

namespace {

bool is(const std::uint8_t* guid, const asf::Guid& expected) {
    return std::memcmp(guid, expected.data(), expected.size()) == 0;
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

// The objects of [begin, end). `count` objects at most when given.
bool objectsAddUp(BinaryFile& file, std::uint64_t begin, std::uint64_t end, std::uint64_t count,
                  bool inExtension) {
    std::uint64_t at = begin;
    for (std::uint64_t n = 0; n < count && at < end; ++n) {
        std::uint8_t object[46];
        // A header cut short ends TagLib's walk as well.
        if (end - at < 24 || !file.readExact(at, object, 24)) return !inExtension;
        const std::uint64_t size = bytes::le64(object + 16);
        if (size < 24 || size > end - at) return false;
        if (is(object, asf::kExtendedContentDescriptionObject) &&
            !recordsFill(file, at, size, false))
            return false;
        if (inExtension &&
            (is(object, asf::kMetadataObject) || is(object, asf::kMetadataLibraryObject)) &&
            !recordsFill(file, at, size, true))
            return false;
        if (!inExtension && is(object, asf::kHeaderExtensionObject)) {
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
    std::uint8_t head[asf::kHeaderHeadSize];
    if (!file.readExact(0, head, sizeof head) || !is(head, asf::kHeaderObject)) return true;
    // Bounded by the header's own size, not by its count: a count one too high must not take
    // the audio behind the header for one more object, and one too low must not leave objects
    // unchecked that a save then rewrites.
    const std::uint64_t end = asf::headerEnd(file);
    return end >= sizeof head && objectsAddUp(file, sizeof head, end, UINT64_MAX, false);
}
