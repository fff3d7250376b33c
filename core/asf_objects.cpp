/*
 * Walks the top-level objects of an ASF file's header object and answers questions about the file
 * from them. walkHeader checks the header GUID, then visits each child object in turn, bounded by
 * the declared header size, the file length and the declared object count. headerEnd, isProtected
 * and bytesBehindHeader are built on it, each opening or reading the file only through BinaryFile.
 */
#include "core/asf_objects.h"

#include <algorithm>

namespace asf {

Walk walkHeader(BinaryFile& file, const std::function<bool(const Object&)>& visit) {
    std::uint8_t head[kHeaderHeadSize];
    if (!file.readExact(0, head, sizeof head) ||
        !std::equal(kHeaderObject.begin(), kHeaderObject.end(), head))
        return Walk::NotAsf;
    // The header's own size is at offset 16 and its object count at offset 24. A declared size
    // smaller than the header head is ignored, and the file length bounds the walk instead.
    const std::uint64_t declared = bytes::le64(head + 16);
    const bool sized = declared >= kHeaderHeadSize;
    const std::uint64_t end = sized ? std::min(declared, file.length()) : file.length();
    const std::uint32_t count = bytes::le32(head + 24);

    std::uint64_t at = kHeaderHeadSize;
    // Stops after the declared count of objects, or as soon as the objects exactly fill a usable
    // declared size.
    for (std::uint32_t i = 0; i < count && !(sized && at == declared); ++i) {
        std::uint8_t objectHead[kObjectHeadSize];
        if (at > end || end - at < kObjectHeadSize ||
            !file.readExact(at, objectHead, sizeof objectHead))
            return Walk::Damaged;
        Object object;
        std::copy(objectHead, objectHead + 16, object.id.begin());
        object.offset = at;
        object.size = bytes::le64(objectHead + 16);
        // An object smaller than its own head, or reaching past the end, makes the walk Damaged. A
        // visitor returning false ends it as Complete.
        if (object.size < kObjectHeadSize || object.size > end - at) return Walk::Damaged;
        if (!visit(object)) break;
        at += object.size;
    }
    return Walk::Complete;
}

std::uint64_t headerEnd(BinaryFile& file) {
    std::uint8_t head[kHeaderHeadSize];
    if (!file.readExact(0, head, sizeof head)) return 0;
    const std::uint64_t declared = bytes::le64(head + 16);
    // A declared size within the file is taken as it stands. Otherwise, for example 5000 declared
    // in a 4000-byte file, the end of the last object visited is used.
    if (declared >= kHeaderHeadSize && declared <= file.length()) return declared;
    std::uint64_t end = kHeaderHeadSize;
    if (walkHeader(file, [&](const Object& object) {
            end = object.offset + object.size;
            return true;
        }) != Walk::Complete)
        return 0;
    return end;
}

bool isProtected(BinaryFile& file) {
    bool found = false;
    walkHeader(file, [&](const Object& object) {
        found =
            object.id == kContentEncryptionObject || object.id == kExtendedContentEncryptionObject;
        // Stops at the first encryption object of either kind. A file that is not ASF, or is
        // damaged before such an object, counts as not protected.
        return !found;
    });
    return found;
}

bool isProtected(const std::filesystem::path& path) {
    BinaryFile file(path);
    return file.isOpen() && isProtected(file);
}

std::int64_t bytesBehindHeader(const std::filesystem::path& path) {
    BinaryFile file(path);
    const std::uint64_t end = file.isOpen() ? headerEnd(file) : 0;
    // -1 when the file cannot be opened or its header end cannot be found.
    return end == 0 ? -1 : static_cast<std::int64_t>(file.length() - end);
}

}  // namespace asf
