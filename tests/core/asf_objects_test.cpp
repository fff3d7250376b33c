/*
 * Tests asf::walkHeader and asf::isProtected on ASF headers built byte by byte and written to a
 * temporary file. The header helper writes a 30-byte header object and then child objects whose
 * sizes match the bytes written. The cases check that the walk stops at the first of the object
 * count, the header's declared size and the end of the file, reporting Complete, NotAsf or Damaged
 * along with how many objects the callback saw.
 */
#include "core/asf_objects.h"

#include <gtest/gtest.h>

#include <vector>

#include "readers/test_bytes.h"

namespace {

std::vector<std::uint8_t> guid(const asf::Guid& g) {
    // Copies the 16 bytes of the GUID so Bytes can append them.
    return {g.begin(), g.end()};
}

// A header of `declaredSize` (0: left unset, as some writers do) holding the given objects.
Bytes header(std::uint64_t declaredSize, std::uint32_t count,
             const std::vector<std::pair<asf::Guid, std::uint64_t>>& objects) {
    Bytes b;
    // 16-byte GUID, 8-byte size, 4-byte count and two single bytes: 30 bytes, hence the 30 + …
    // sizes in the cases.
    b.raw(guid(asf::kHeaderObject)).le64(declaredSize).le32(count).u8(1).u8(2);
    for (const auto& [id, size] : objects)
        b.raw(guid(id)).le64(size).zeros(size >= 24 ? size - 24 : 0);
    return b;
}

struct WalkCase {
    const char* name;
    Bytes bytes;
    asf::Walk result;
    std::size_t visited;
    bool isProtected;
};

TEST(AsfObjectsTest, WalkIsBoundedByCountHeaderSizeAndFile) {
    const asf::Guid other = asf::kStreamPropertiesObject;
    Bytes notAsf = header(0, 1, {{other, 40}});
    // Flipping one bit of the first GUID byte means the file no longer starts with the header
    // object.
    notAsf.data()[0] ^= 1;
    Bytes cut = header(0, 2, {{other, 40}, {other, 40}});
    // The second object now ends one byte past the end of the file.
    cut.data().resize(cut.size() - 1);
    // The header claims 90 bytes, but the second object ends at 30 + 80 = 110.
    Bytes beyondHeader = header(30 + 40 + 20, 2, {{other, 40}, {other, 40}});
    const WalkCase cases[] = {
        {"two objects", header(30 + 80, 2, {{other, 40}, {other, 40}}), asf::Walk::Complete, 2,
         false},
        {"size field left 0", header(0, 2, {{other, 40}, {other, 40}}), asf::Walk::Complete, 2,
         false},
        // A count one too high ends at the header's size, not in the audio behind it.
        {"count one too high", header(30 + 80, 3, {{other, 40}, {other, 40}, {other, 50}}),
         asf::Walk::Complete, 2, false},
        {"protected", header(0, 2, {{other, 40}, {asf::kContentEncryptionObject, 30}}),
         asf::Walk::Complete, 2, true},
        {"extended protection", header(0, 1, {{asf::kExtendedContentEncryptionObject, 24}}),
         asf::Walk::Complete, 1, true},
        {"not asf", notAsf, asf::Walk::NotAsf, 0, false},
        {"last object cut", cut, asf::Walk::Damaged, 1, false},
        {"object past the header's size", beyondHeader, asf::Walk::Damaged, 1, false},
        {"object of size 0", header(0, 2, {{other, 0}}), asf::Walk::Damaged, 0, false},
        {"count beyond the file", header(0, 0xFFFFFFFF, {{other, 40}}), asf::Walk::Damaged, 1,
         false},
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = c.bytes.writeTo(dir, "a.wma");
        BinaryFile file(path);
        std::size_t visited = 0;
        EXPECT_EQ(asf::walkHeader(file,
                                  [&](const asf::Object&) {
                                      ++visited;
                                      return true;
                                  }),
                  c.result);
        EXPECT_EQ(visited, c.visited);
        // Read from the path alone; true exactly where one of the two encryption objects is
        // present.
        EXPECT_EQ(asf::isProtected(path), c.isProtected);
    }
}

}  // namespace
