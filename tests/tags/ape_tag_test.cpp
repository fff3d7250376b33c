/*
 * Checks TAPEtag against APE tags built by hand and appended to a block of audio bytes in a
 * temporary file: byte-exact writing, reading of both versions and damaged item lists, keeping
 * unknown items and a trailing ID3v1 tag, interchange with mutagen, and files that must stay
 * untouched when a read or save fails. item and apeTag build items and a 32-byte footer (no
 * header) in the layout the writer must produce. Every test uses the file, dir and audio that the
 * TagFileTest fixture provides.
 */
#include "tags/ape_tag.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/text_codec.h"
#include "tags/tag_test_helpers.h"

using namespace tagtest;

namespace {

// Item layout: value length and flags as little-endian 32-bit numbers, the key, a 0 byte, then the
// value; item("Title", "abc") is 4 + 4 + 5 + 1 + 3 = 17 bytes.
std::string item(const std::string& key, const std::string& value, std::uint32_t flags = 0) {
    return le32(static_cast<std::uint32_t>(value.size())) + le32(flags) + key + '\0' + value;
}

// The footer holds the version, the tag size (items plus the 32-byte footer, unless sizeOverride
// is nonzero), the item count, zero flags and 8 reserved zero bytes; a single 17-byte item gives
// size 49.
std::string apeTag(const std::string& items, std::uint32_t count, std::uint32_t version = 2000,
                   std::uint32_t sizeOverride = 0) {
    auto size = sizeOverride ? sizeOverride : static_cast<std::uint32_t>(items.size() + 32);
    return items + "APETAGEX" + le32(version) + le32(size) + le32(count) + le32(0) +
           std::string(8, '\0');
}

class ApeTagTest : public TagFileTest {
protected:
    ApeTagTest() : TagFileTest("a.ape", 3000) {}
};

// Leading and trailing spaces are dropped from the title; the 49 in the size is the 32-byte footer
// plus the 17-byte item.
TEST_F(ApeTagTest, WritesTheAbcTitleAsVersion2) {
    writeFile(file, audio);
    TAPEtag t;
    t.setTitle(" abc ");
    ASSERT_TRUE(t.saveToFile(file));
    std::string bytes = readFile(file);
    // Version 2.0 values carry no terminator (a 0 byte would start a second value).
    const std::string expected = le32(3) + le32(0) + "Title" + '\0' + "abc" + "APETAGEX" +
                                 le32(2000) + le32(32 + 5 + 3 + 9) + le32(1) + le32(0) +
                                 std::string(8, '\0');
    EXPECT_EQ(bytes.substr(audio.size()), expected);
    // The audio in front of the tag must come back byte for byte.
    EXPECT_TRUE(bytes.substr(0, audio.size()) == audio);
    EXPECT_EQ(t.size(), 49);
    EXPECT_EQ(t.tagVersion(), 2000u);
}

// Each row checks one reading rule: a version 1.0 value in the legacy code page with a trailing 0
// byte is decoded, "7/12" gives track 7 and "x" gives 0, key case is ignored, values are trimmed,
// a footer before an ID3v1 tag is still found, a 300-byte value does not stop the walk,
// 0-separated values are joined with "/", and an item claiming 9999 bytes ends the walk but keeps
// what came before.
TEST_F(ApeTagTest, ReadsTagsOfBothVersions) {
    const std::string gbTitle = textcodec::toLegacy("标题");
    struct Row {
        const char* name;
        std::string bytes;
        std::string title, artist;
        int track;
    } rows[] = {
        {"version 1.0 in the legacy code page",
         audio + apeTag(item("TITLE", gbTitle + '\0') + item("Track", "7/12"), 2, 1000), "标题", "",
         7},
        {"version 2.0 in UTF-8, key case ignored",
         audio + apeTag(item("Title", "标题") + item("artist", " A ") + item("Track", "x"), 3),
         "标题", "A", 0},
        {"before an ID3v1 tag", audio + apeTag(item("Title", "t"), 1) + id3v1Tag("v1"), "t", "", 0},
        {"value beyond 250 bytes, next item found",
         audio + apeTag(item("Title", std::string(300, 'v')) + item("Artist", "next"), 2),
         std::string(300, 'v'), "next", 0},
        {"two values", audio + apeTag(item("Artist", std::string("a\0b", 3)), 1), "", "a/b", 0},
        {"damaged item list keeps earlier items",
         audio + apeTag(item("Title", "ok") + le32(9999) + le32(0) + "Artist" + '\0' + "x", 2),
         "ok", "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(file, row.bytes);
        // A fresh object for each row, so no field from the previous row can pass as read.
        TAPEtag t;
        ASSERT_TRUE(t.readFromFile(file));
        EXPECT_TRUE(t.exists());
        EXPECT_EQ(t.title(), row.title);
        EXPECT_EQ(t.artist(), row.artist);
        EXPECT_EQ(t.track(), row.track);
    }
}

TEST_F(ApeTagTest, SaveKeepsOtherItemsAndTheId3v1TagBehind) {
    // A flagged binary item and an unknown ReplayGain item: the two entries otherItems keeps
    // because the tag has no field for them.
    const std::string cover =
        item("Cover Art (Front)", "c.jpg" + std::string(1, '\0') + audioBytes(500), 2);
    const std::string gain = item("REPLAYGAIN_TRACK_GAIN", "-3.1 dB");
    writeFile(file, audio + apeTag(item("Title", "old") + cover + gain + item("Year", "1990"), 4) +
                        id3v1Tag("v1"));
    TAPEtag t;
    ASSERT_TRUE(t.readFromFile(file));
    EXPECT_EQ(t.otherItems().size(), 2u);
    t.setTitle("新标题");
    t.setComment(std::string(600, 'c'));
    ASSERT_TRUE(t.saveToFile(file));
    // The second save must find and replace the tag it wrote rather than add another one in front
    // of the ID3v1 tag.
    ASSERT_TRUE(t.saveToFile(file));  // twice: still one tag

    std::string bytes = readFile(file);
    // The changed title stays where it was; the new comment comes last.
    const std::string items = item("Title", "新标题") + cover + gain + item("Year", "1990") +
                              item("Comment", std::string(600, 'c'));
    // Exact bytes: Title keeps its place, the unknown items and Year follow unchanged, the new
    // 600-byte comment is appended, the count rises to 5 and the ID3v1 tag stays behind.
    EXPECT_TRUE(bytes == audio + apeTag(items, 5) + id3v1Tag("v1"));

    // mutagen reads the file independently; each expected line is a key, a tab and the value.
    const std::string dump = mutagenDump("ape", file);
    for (const char* line :
         {"Title\t新标题", "Year\t1990", "REPLAYGAIN_TRACK_GAIN\t-3.1 dB", "Cover Art (Front)\t"})
        EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
}

// "TAG" inside the tag's last 128 bytes is no ID3v1 tag when the footer ends the file.
TEST_F(ApeTagTest, AFooterAtTheEndWinsOverTagBytesWhereAnId3v1TagWouldStart) {
    // The 300-byte Notes value makes the tag longer than 128 bytes, so the position 128 bytes
    // before the end lies inside the tag; "TAG" is written into that value.
    std::string bytes =
        audio + apeTag(item("Title", "t") + item("Notes", std::string(300, 'x')), 2);
    bytes.replace(bytes.size() - 128, 3, "TAG");
    writeFile(file, bytes);
    TAPEtag t;
    ASSERT_TRUE(t.readFromFile(file));
    EXPECT_EQ(t.title(), "t");
    t.setTitle("new");
    ASSERT_TRUE(t.saveToFile(file));
    ASSERT_TRUE(t.readFromFile(file));
    EXPECT_EQ(t.title(), "new");
    // After the save only Notes is left as an other item, so the "TAG" bytes were read as part of
    // the tag, not as a separate ID3v1 tag.
    EXPECT_EQ(t.otherItems().size(), 1u);
    // The byte right after the audio is the first byte of the new Title item's length (3 for
    // "new"), so the rewritten tag starts directly behind the audio.
    EXPECT_EQ(readFile(file).substr(0, audio.size() + 1), audio + bytes::le32Bytes(3).substr(0, 1));
}

TEST_F(ApeTagTest, MutagenReadsWhatWeWrite) {
    writeFile(file, audio);
    TAPEtag t;
    t.setTitle("测试");
    t.setArtist("歌手");
    t.setAlbum("专辑");
    t.setTrack(12);
    t.setYear("2024");
    t.setGenre("other");
    // The CRLF in the comment must survive both mutagen's reading and our own.
    t.setComment("注释\r\n第二行");
    t.setCopyright("©");
    ASSERT_TRUE(t.saveToFile(file));
    const std::string dump = mutagenDump("ape", file);
    for (const char* line :
         {"Title\t测试", "Artist\t歌手", "Album\t专辑", "Track\t12", "Year\t2024", "Genre\tother",
          "Comment\t注释\r\n第二行", "Copyright\t©"})
        EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
    TAPEtag back;
    ASSERT_TRUE(back.readFromFile(file));
    EXPECT_EQ(back.comment(), "注释\r\n第二行");
}

// A save into a missing file must fail rather than create one.
TEST_F(ApeTagTest, FailuresLeaveTheFileAlone) {
    TAPEtag t;
    t.setTitle("x");
    EXPECT_FALSE(t.readFromFile(dir / "missing.ape"));
    EXPECT_FALSE(t.saveToFile(dir / "missing.ape"));
    struct Case {
        const char* name;
        std::string bytes;
        bool readOnly;
        bool readable;
    } cases[] = {
        {"read-only", audio + apeTag(item("Title", "t"), 1), true, true},
        {"tag size beyond the file",
         audio.substr(0, 10) + apeTag(item("Title", "t"), 1, 2000, 50000), false, false},
        {"tag size below the footer", audio + apeTag(item("Title", "t"), 1, 2000, 8), false, false},
        {"shorter than a footer", "APETAGEX", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case is readable but read-only; the other three are damaged: a claimed size of
        // 50000 bytes beyond a short file, a size of 8 that is smaller than the 32-byte footer,
        // and a file holding only "APETAGEX".
        replaceFile(file, c.bytes, c.readOnly);
        TAPEtag probe;
        // Only the read-only case is readable; save and remove must fail for all four.
        EXPECT_EQ(probe.readFromFile(file), c.readable);
        EXPECT_FALSE(t.saveToFile(file));
        EXPECT_FALSE(t.removeFromFile(file));
        EXPECT_TRUE(readFile(file) == c.bytes);
        // Gives the write permission back so the next case can replace the file.
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    }
}

TEST_F(ApeTagTest, AFooterClaimingGigabytesIsDamagedAndNeverRead) {
    // A sparse file big enough to hold the 3 GB the footer claims.
    const std::uint32_t claimed = 3000u << 20;
    const std::string footer = apeTag("", 1, 2000, claimed);
    const std::uint64_t length = std::uint64_t(claimed) + 4096;
    replaceFile(file, audio, false);
    // The file is resized to its full length minus the 32-byte footer and the footer is then
    // appended, so the claimed tag really fits inside the file and only its size can make the
    // reader refuse it.
    std::filesystem::resize_file(file, length - footer.size());
    {
        std::ofstream out(file, std::ios::binary | std::ios::app);
        out << footer;
    }
    ASSERT_EQ(std::filesystem::file_size(file), length);
    TAPEtag t;
    EXPECT_FALSE(t.readFromFile(file));
    EXPECT_FALSE(t.exists());
    t.setTitle("x");
    EXPECT_FALSE(t.saveToFile(file));
    EXPECT_FALSE(t.removeFromFile(file));
    // Save and remove must leave the length unchanged.
    EXPECT_EQ(std::filesystem::file_size(file), length);
    // Removes the large sparse file at once.
    std::filesystem::remove(file);
}

}  // namespace
