/*
 * Checks the skin archive functions end to end. Each test writes a zip with libzip into its own
 * temporary folder, unpacks it into app/temp with skin::unpackSkinArchive, and inspects both the
 * files on disk and what skin::readSkinIni parses from them. Refusals and damage are judged by the
 * unpack result together with the full listing of the app folder. That listing must hold nothing
 * but the previous skin, so a partly written entry or a leftover folder beside temp shows up as an
 * extra name.
 */
#include "core/skin_archive.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;
using skin::UnpackResult;
using testsupport::TempDir;

namespace {

struct ZipEntry {
    std::string name;
    std::string data;
    bool link = false;    // a Unix symlink whose target is `data`
    bool stored = false;  // no compression, so the bytes can be found in the file
};

// Builds the archive from scratch (ZIP_TRUNCATE replaces an older file at the same path), adding
// entries in the given order. The ASSERTs return only from this helper, so the calling test
// reports the failure but keeps running.
void writeZip(const fs::path& path, const std::vector<ZipEntry>& entries) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const ZipEntry& entry : entries) {
        // libzip does not copy this buffer and reads it only when zip_close writes the archive, so
        // each entry's data must outlive the close; the caller's vector does.
        zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
        ASSERT_NE(source, nullptr);
        zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << zip_strerror(archive);
        // The Unix file mode sits in the upper 16 bits of the external attributes, so this marks
        // the entry as a symlink.
        if (entry.link)
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                             ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
        // Deflate would hide the payload; stored bytes can be found and altered in the written
        // file.
        if (entry.stored)
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

std::string readText(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// Every path under a folder, relative to it.
std::set<std::string> listing(const fs::path& folder) {
    std::set<std::string> names;
    // The iterator throws when the folder does not exist, so checks that expect no unpack folder
    // use fs::exists instead.
    for (const auto& item : fs::recursive_directory_iterator(folder))
        names.insert(fs::relative(item.path(), folder).generic_string());
    return names;
}

// An awkward but valid ini: a leading comment, CRLF lines followed by LF ones, a key spelled
// WindowText with spaces around the equals sign, and a family list with padded names and empty
// trailing items.
const char* kSkinIni =
    "\xEF\xBB\xBF; a dark skin\r\n"
    "[colors]\r\n"
    "window=#202428\r\n"
    "WindowText = #E0E0E0\r\n"
    "base=#101214\n"
    "text=#f0f0f0\n"
    "button=#303840\n"
    "buttonText=#ffffff\n"
    "highlight=#3080c0\n"
    "highlightedText=#000000\n"
    "alternateBase=#181b1e\n"
    "toolTipBase=#ffffe0\n"
    "toolTipText=#101010\n"
    "link=#80c0ff\n"
    "placeholderText=#808080\n"
    "[font]\n"
    "family= DejaVu Sans ,Noto Sans CJK SC,,\n"
    "pixelSize=13\n"
    "[style]\n"
    "sheet=skin.qss\n";

// Only app is created, so the first unpack has to create temp itself.
class SkinArchiveTest : public ::testing::Test {
protected:
    TempDir dir;
    fs::path app = dir / "app";
    fs::path unpack = app / "temp";
    fs::path zip = dir / "skin.zip";

    void SetUp() override { fs::create_directories(app); }
    std::string unpackFolder() const { return unpack.string() + "/"; }
};

TEST_F(SkinArchiveTest, GoodArchiveUnpacksAndParses) {
    writeZip(zip, {{"skin.ini", kSkinIni},
                   {"skin.qss", "QPushButton { border-image: url(pics/button.png); }"},
                   {"pics/", ""},
                   {"pics/button.png", std::string("\x89PNG\r\n\x1a\n", 8)}});
    ASSERT_EQ(skin::unpackSkinArchive(zip.string(), unpackFolder()), UnpackResult::Unpacked);
    EXPECT_EQ(listing(unpack),
              (std::set<std::string>{"skin.ini", "skin.qss", "pics", "pics/button.png"}));
    EXPECT_EQ(readText(unpack / "pics/button.png").size(), 8u);
    // Nothing but the unpack folder is left beside it.
    EXPECT_EQ(listing(app).count("temp.new") + listing(app).count("temp.old"), 0u);

    auto data = skin::readSkinIni(unpackFolder());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->colors.window, 0x202428u);
    EXPECT_EQ(data->colors.windowText, 0xE0E0E0u);
    EXPECT_EQ(data->colors.base, 0x101214u);
    EXPECT_EQ(data->colors.text, 0xF0F0F0u);
    EXPECT_EQ(data->colors.button, 0x303840u);
    EXPECT_EQ(data->colors.buttonText, 0xFFFFFFu);
    EXPECT_EQ(data->colors.highlight, 0x3080C0u);
    EXPECT_EQ(data->colors.highlightedText, 0x000000u);
    EXPECT_EQ(data->colors.alternateBase, 0x181B1Eu);
    EXPECT_EQ(data->colors.toolTipBase, 0xFFFFE0u);
    EXPECT_EQ(data->colors.toolTipText, 0x101010u);
    EXPECT_EQ(data->colors.link, 0x80C0FFu);
    EXPECT_EQ(data->colors.placeholderText, 0x808080u);
    // Spaces around each name are dropped, and the empty items after the trailing commas give no
    // entries.
    EXPECT_EQ(data->fontFamilies, (std::vector<std::string>{"DejaVu Sans", "Noto Sans CJK SC"}));
    EXPECT_EQ(data->fontPixelSize, 13);
    EXPECT_EQ(fs::path(data->styleSheetPath), unpack / "skin.qss");
}

TEST_F(SkinArchiveTest, BadValuesAreSkippedAndTheRestApplies) {
    // Five hex digits, non-hex digits, a negative size and a sheet path climbing out of the folder
    // are each dropped alone, while the mixed-case color beside them still counts.
    writeZip(zip, {{"skin.ini",
                    "[colors]\nwindow=#12345\nbase=#gg0000\ntext=#0a0B0c\n"
                    "[font]\npixelSize=-3\n"
                    "[style]\nsheet=../../etc/passwd\n"}});
    ASSERT_EQ(skin::unpackSkinArchive(zip.string(), unpackFolder()), UnpackResult::Unpacked);
    auto data = skin::readSkinIni(unpackFolder());
    ASSERT_TRUE(data);
    EXPECT_FALSE(data->colors.window);
    EXPECT_FALSE(data->colors.base);
    EXPECT_EQ(data->colors.text, 0x0A0B0Cu);
    EXPECT_EQ(data->fontPixelSize, 0);
    EXPECT_TRUE(data->fontFamilies.empty());
    EXPECT_TRUE(data->styleSheetPath.empty());
}

TEST_F(SkinArchiveTest, FolderWithoutSkinIniGivesNothing) {
    EXPECT_FALSE(skin::readSkinIni(unpackFolder()));
}

TEST_F(SkinArchiveTest, PreviousSkinsFilesAreCleared) {
    writeZip(zip, {{"skin.ini", "[colors]\nwindow=#ffffff\n"}, {"old.png", "old"}});
    ASSERT_EQ(skin::unpackSkinArchive(zip.string(), unpackFolder()), UnpackResult::Unpacked);
    // Same archive path, new contents: the second unpack replaces rather than merges, so old.png
    // is gone.
    writeZip(zip, {{"skin.ini", "[colors]\nwindow=#000000\n"}, {"new.png", "new"}});
    ASSERT_EQ(skin::unpackSkinArchive(zip.string(), unpackFolder()), UnpackResult::Unpacked);
    EXPECT_EQ(listing(unpack), (std::set<std::string>{"skin.ini", "new.png"}));
    EXPECT_EQ(skin::readSkinIni(unpackFolder())->colors.window, 0x000000u);
}

// Each hostile archive also carries a harmless file first: nothing of it may be written.
TEST_F(SkinArchiveTest, HostileArchivesAreRefusedWithoutWritingAnything) {
    // The absolute target lies in the system temp folder under a name built from this TempDir's
    // name, so each temporary folder gets its own target.
    const std::string outsideName = "quillatone-skin-escape-" + dir.path().filename().string();
    const fs::path absoluteTarget = fs::temp_directory_path() / outsideName;
    struct Case {
        const char* what;
        ZipEntry entry;
    };
    // Each case escapes differently: a parent step, parent steps after a real folder, backslash
    // separators, an absolute name, a symlink pointing up two levels, and one zero-filled entry
    // one byte over kMaxUnpackedBytes that compresses to little.
    const std::vector<Case> cases = {
        {"zip-slip", {"../x", "escaped"}},
        {"deep zip-slip", {"pics/../../../x", "escaped"}},
        {"backslash zip-slip", {"pics\\..\\..\\x", "escaped"}},
        {"absolute", {absoluteTarget.string(), "escaped"}},
        {"link", {"link", "../../x", true}},
        {"huge", {"huge.bin", std::string(skin::kMaxUnpackedBytes + 1, '\0')}},
    };
    // A previous skin that must survive every refusal.
    writeZip(zip, {{"skin.ini", "[colors]\nwindow=#123456\n"}});
    ASSERT_EQ(skin::unpackSkinArchive(zip.string(), unpackFolder()), UnpackResult::Unpacked);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path hostile = dir / "hostile.zip";
        // Because the harmless skin.ini comes first, refusing only on reaching the bad entry would
        // already have extracted a file; the listing below shows that none of it stays.
        writeZip(hostile, {{"skin.ini", "[colors]\nwindow=#ffffff\n"}, c.entry});
        EXPECT_EQ(skin::unpackSkinArchive(hostile.string(), unpackFolder()), UnpackResult::Refused);
        EXPECT_FALSE(fs::exists(dir / "x"));
        EXPECT_FALSE(fs::exists(app / "x"));
        EXPECT_FALSE(fs::exists(absoluteTarget));
        EXPECT_EQ(listing(app), (std::set<std::string>{"temp", "temp/skin.ini"}));
        EXPECT_EQ(skin::readSkinIni(unpackFolder())->colors.window, 0x123456u);
    }
}

// A zip bomb of entries that each look harmless but add up past the limit.
TEST_F(SkinArchiveTest, EntriesAddingUpPastTheLimitAreRefused) {
    // Each entry is kMaxUnpackedBytes / 2 + 1 bytes, under the limit alone but together at least
    // one byte over it; with a limit of 10, each is 6 and the total is 12.
    const std::string half(skin::kMaxUnpackedBytes / 2 + 1, '\0');
    writeZip(zip, {{"skin.ini", "[colors]\nwindow=#ffffff\n"}, {"a.bin", half}, {"b.bin", half}});
    EXPECT_EQ(skin::unpackSkinArchive(zip.string(), unpackFolder()), UnpackResult::Refused);
    EXPECT_TRUE(listing(app).empty());
}

TEST_F(SkinArchiveTest, TooManyEntriesAreRefused) {
    std::vector<ZipEntry> entries;
    // Runs to kMaxEntries inclusive, giving one entry more than allowed.
    for (std::int64_t i = 0; i <= skin::kMaxEntries; ++i)
        entries.push_back({"f" + std::to_string(i), ""});
    writeZip(zip, entries);
    EXPECT_EQ(skin::unpackSkinArchive(zip.string(), unpackFolder()), UnpackResult::Refused);
    EXPECT_FALSE(fs::exists(unpack));
}

TEST_F(SkinArchiveTest, DamagedOrMissingArchiveLeavesThePreviousSkin) {
    writeZip(zip, {{"skin.ini", "[colors]\nwindow=#123456\n"}, {"old.png", "old"}});
    ASSERT_EQ(skin::unpackSkinArchive(zip.string(), unpackFolder()), UnpackResult::Unpacked);
    const std::set<std::string> before = listing(unpack);

    // A good archive whose second entry's bytes are spoiled: the first entry is already out
    // when the checksum fails.
    const std::string payload(4096, 'A');
    fs::path spoiled = dir / "spoiled.zip";
    writeZip(spoiled,
             {{"skin.ini", "[colors]\nwindow=#ffffff\n"}, {"new.png", payload, false, true}});
    auto bytes = testsupport::readBytes(spoiled);
    // Changing the payload's 101st byte keeps the archive's layout intact but makes that entry's
    // checksum fail during extraction.
    auto at = std::search(bytes.begin(), bytes.end(), payload.begin(), payload.end());
    ASSERT_NE(at, bytes.end());
    at[100] = 'B';
    testsupport::writeBytes(spoiled, bytes);

    fs::path truncated = dir / "truncated.zip";
    auto good = testsupport::readBytes(zip);
    // Cutting the file in half drops the central directory stored at its end.
    good.resize(good.size() / 2);
    testsupport::writeBytes(truncated, good);

    fs::path garbage = dir / "garbage.zip";
    testsupport::writeBytes(garbage, std::vector<std::uint8_t>(1000, 0x5A));

    // Every unreadable file gives Damaged, whether one entry, the layout or all of it is bad; both
    // a path that does not exist and a directory give Missing.
    const struct {
        fs::path path;
        UnpackResult result;
    } cases[] = {{spoiled, UnpackResult::Damaged},
                 {truncated, UnpackResult::Damaged},
                 {garbage, UnpackResult::Damaged},
                 {dir / "none.zip", UnpackResult::Missing},
                 {dir.path(), UnpackResult::Missing}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        EXPECT_EQ(skin::unpackSkinArchive(c.path.string(), unpackFolder()), c.result);
        EXPECT_EQ(listing(unpack), before);
        // app holds temp plus every name in before, hence exactly one extra name.
        EXPECT_EQ(listing(app).size(), before.size() + 1);  // no staging folder left over
        EXPECT_EQ(skin::readSkinIni(unpackFolder())->colors.window, 0x123456u);
    }
}

}  // namespace
