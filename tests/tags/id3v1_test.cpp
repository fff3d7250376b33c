/*
 * Checks TID3v1 on tags built by hand behind a 1000-byte block of audio: the 128-byte tag at the
 * end of the file, the Lyrics3 v2 block that may come before it, the version 1.1 track byte,
 * legacy code page and UTF-8 text, damaged blocks and failures that must leave the file alone.
 * id3v1Tag from the helpers builds the 128 tag bytes that several tests then change byte by byte.
 */
#include "tags/id3v1.h"

#include <gtest/gtest.h>

#include "tags/tag_test_helpers.h"
#include "core/text_codec.h"

using namespace tagtest;

namespace {

class Id3v1Test : public TagFileTest {
protected:
    Id3v1Test() : TagFileTest("a.mp3", 1000) {}
};

TEST_F(Id3v1Test, WritesTheTagLayoutAndReadsItBack) {
    writeFile(file, audio);
    TID3v1 tag;
    // Trailing spaces in the title and the fifth digit of the year are dropped on saving.
    tag.setTitle("Song  ");
    tag.setArtist("Band");
    tag.setAlbum("Record");
    tag.setYear("19991");
    tag.setComment("Nice");
    tag.setTrack(7);
    tag.setGenreId(17);
    ASSERT_TRUE(tag.saveToFile(file));
    EXPECT_TRUE(tag.exists());

    std::string bytes = readFile(file);
    // 1000 audio bytes plus the 128-byte tag.
    ASSERT_EQ(bytes.size(), 1128u);
    EXPECT_TRUE(bytes.substr(0, 1000) == audio);
    std::string t = bytes.substr(1000);
    // Field offsets: title 3, artist 33, album 63, year 93, comment 97 (28 bytes when a track is
    // written), the 0 byte at 125, track at 126, genre at 127; each field is padded with 0 bytes.
    EXPECT_EQ(t.substr(0, 3), "TAG");
    EXPECT_EQ(t.substr(3, 30), std::string("Song") + std::string(26, '\0'));
    EXPECT_EQ(t.substr(33, 4), "Band");
    EXPECT_EQ(t.substr(63, 6), "Record");
    EXPECT_EQ(t.substr(93, 4), "1999");
    EXPECT_EQ(t.substr(97, 5), std::string("Nice\0", 5));
    EXPECT_EQ(t[125], 0);
    EXPECT_EQ(t[126], 7);
    EXPECT_EQ(static_cast<unsigned char>(t[127]), 17);

    TID3v1 back;
    ASSERT_TRUE(back.readFromFile(file));
    // A 0 byte at 125 followed by a nonzero track makes version 1.1, reported as 2.
    EXPECT_EQ(back.versionId(), 2);
    EXPECT_EQ(back.title(), "Song");
    EXPECT_EQ(back.year(), "1999");
    EXPECT_EQ(back.track(), 7);
    EXPECT_EQ(back.genreId(), 17);
    EXPECT_EQ(back.totalSize(), 128);
    EXPECT_EQ(TID3v1::genreName(back.genreId()), "Rock");
    EXPECT_EQ(TID3v1::genreName(147), "Synthpop");
    // 147 is the last name the table knows; 148 is past its end.
    EXPECT_EQ(TID3v1::genreName(148), "");
}

TEST_F(Id3v1Test, ReadsVersionTrackAndGenreBytes) {
    struct Case {
        unsigned char b125, b126, genre;
        int version, track;
        std::string comment;
    } cases[] = {
        {0x20, 0x41, 255, 2, 65, std::string(28, 'c')},  // 28-byte comment, track 65
        {0x00, 0x05, 0, 2, 5, std::string(28, 'c')},
        {0x00, 0x00, 147, 1, 0, std::string(28, 'c')},
        {'x', 'y', 12, 1, 0, std::string(28, 'c') + "xy"},
    };
    for (const Case& c : cases) {
        std::string tag = id3v1Tag("T", std::string(28, 'c'), c.genre);
        tag[125] = static_cast<char>(c.b125);
        tag[126] = static_cast<char>(c.b126);
        writeFile(file, audio + tag);
        TID3v1 t;
        ASSERT_TRUE(t.readFromFile(file));
        EXPECT_EQ(t.versionId(), c.version) << int(c.b125) << " " << int(c.b126);
        EXPECT_EQ(t.track(), c.track);
        EXPECT_EQ(t.comment(), c.comment);
        // The genre byte is returned as it is, 255 included.
        EXPECT_EQ(t.genreId(), c.genre);
    }
}

TEST_F(Id3v1Test, LongTitleGoesToLyrics3EttWhenThereAreLyrics) {
    writeFile(file, audio);
    // 35 characters, five more than the 30-byte title field holds.
    const std::string title35 = "abcdefghijklmnopqrstuvwxyz012345678";
    TID3v1 tag;
    tag.setTitle(title35);
    EXPECT_EQ(tag.longTitle(), title35);
    tag.setLyrics("la la\r\nla");
    ASSERT_TRUE(tag.saveToFile(file));
    std::string block = readFile(file).substr(1000);
    // Each Lyrics3 field is a three-letter name, a five-digit size and the data: 11 + 10 + 8 + 35
    // + 8 + 9 = 81 bytes, as the six-digit size before "LYRICS200" says.
    const std::string fields =
        "LYRICSBEGIN"
        "IND0000210"
        "ETT00035" +
        title35 +
        "LYR00009"
        "la la\r\nla";
    ASSERT_EQ(block.size(), fields.size() + 15 + 128);
    EXPECT_EQ(block.substr(0, fields.size()), fields);
    EXPECT_EQ(block.substr(fields.size(), 15), "000081LYRICS200");
    // The 128-byte tag after the 15-byte size and marker holds the first 30 characters of the
    // title.
    EXPECT_EQ(block.substr(fields.size() + 15 + 3, 30), title35.substr(0, 30));
    EXPECT_TRUE(tag.hasLyrics3());

    // Saving again keeps exactly one block and one tag.
    ASSERT_TRUE(tag.saveToFile(file));
    // The second save replaces the block and the tag instead of adding new ones, so the length
    // stays the same.
    EXPECT_EQ(readFile(file).size(), 1000 + block.size());

    TID3v1 back;
    ASSERT_TRUE(back.readFromFile(file));
    EXPECT_EQ(back.title(), title35);
    EXPECT_EQ(back.lyrics(), "la la\r\nla");
    EXPECT_EQ(back.lyrics3Size(), 81);
    // The total size covers the 81-byte block, its 15-byte ending and the 128-byte tag.
    EXPECT_EQ(back.totalSize(), 81 + 15 + 128);

    // Without lyrics, author or image no block is written.
    TID3v1 plain;
    // A long title alone writes only the 128-byte tag, cut to 30 bytes.
    plain.setTitle(title35);
    ASSERT_TRUE(plain.saveToFile(file));
    EXPECT_EQ(readFile(file).size(), 1128u);
}

TEST_F(Id3v1Test, ReadsLyrics3FieldsAndBareCrLineEnds) {
    // Eleven bytes of LYRICSBEGIN plus the fields make 111 bytes, so "000" and the three digits
    // form the six-digit size.
    std::string fields =
        "LYRICSBEGIN"
        "IND00002"
        "10"
        "LYR00008"
        "one\rtwo\r"
        "AUT00003"
        "Ann"
        "EAR00033" +
        std::string(33, 'r') +
        "IMG00005"
        " x.jp"
        "XYZ00001"
        "q";
    std::string bytes = audio + fields + "000" + std::to_string(fields.size()) + "LYRICS200" +
                        id3v1Tag("short", "", 255);
    writeFile(file, bytes);
    TID3v1 t;
    ASSERT_TRUE(t.readFromFile(file));
    EXPECT_TRUE(t.hasLyrics3());
    // A bare CR becomes CRLF and the trailing line end is dropped.
    EXPECT_EQ(t.lyrics(), "one\r\ntwo");
    EXPECT_EQ(t.author(), "Ann");
    // The EAR field gives the artist; the unknown XYZ field is skipped.
    EXPECT_EQ(t.artist(), std::string(33, 'r'));
    EXPECT_EQ(t.image(), " x.jp");
    EXPECT_EQ(t.title(), "short");
}

TEST_F(Id3v1Test, DamagedLyrics3BlockIsIgnored) {
    // A size beyond the file, a size that would start the block before the start of the file, and
    // one that is no number: in each case the block is ignored and the plain tag is still read.
    for (const std::string size : {"999999", "000050", "abcdef"}) {
        writeFile(file, audio.substr(0, 40) + size + "LYRICS200" + id3v1Tag("x", "", 1));
        TID3v1 t;
        ASSERT_TRUE(t.readFromFile(file)) << size;
        EXPECT_FALSE(t.hasLyrics3());
        EXPECT_EQ(t.totalSize(), 128);
        EXPECT_EQ(t.title(), "x");
    }
}

TEST_F(Id3v1Test, SavingIntoAnUntaggedFileRemovesNothing) {
    // t reads an old tag from a second file and is then saved into an untagged one.
    writeFile(dir / "tagged.mp3", audio + id3v1Tag("old", "", 3));
    TID3v1 t;
    ASSERT_TRUE(t.readFromFile(dir / "tagged.mp3"));
    writeFile(file, audio);
    ASSERT_TRUE(t.saveToFile(file));
    std::string bytes = readFile(file);
    EXPECT_TRUE(bytes.substr(0, 1000) == audio);
    // The audio is kept whole and the tag is appended after it: nothing at the end is taken for an
    // old tag and cut.
    EXPECT_EQ(bytes.substr(1003, 3), "old");
}

TEST_F(Id3v1Test, ChineseTextUsesTheLegacyCodePage) {
    writeFile(file, audio);
    // 16 characters of 2 bytes in GB18030: the tag holds 15 whole ones.
    const std::string title = "一二三四五六七八九十甲乙丙丁戊己";
    TID3v1 tag;
    tag.setTitle(title);
    tag.setArtist("歌手");
    // An author makes a Lyrics3 block, whose ETT field then holds the whole title.
    tag.setAuthor("作者");
    ASSERT_TRUE(tag.saveToFile(file));
    std::string bytes = readFile(file);
    std::string t = bytes.substr(bytes.size() - 128);
    EXPECT_EQ(t.substr(33, 4), "\xB8\xE8\xCA\xD6");  // 歌手 in GB18030
    EXPECT_EQ(t.substr(3, 30), textcodec::toLegacy("一二三四五六七八九十甲乙丙丁戊"));
    TID3v1 back;
    ASSERT_TRUE(back.readFromFile(file));
    EXPECT_EQ(back.title(), title);  // whole, from the Lyrics3 ETT field
    EXPECT_EQ(back.artist(), "歌手");

    // A tag holding UTF-8 bytes is taken as UTF-8.
    writeFile(file, audio + id3v1Tag("中文", "", 255));
    ASSERT_TRUE(back.readFromFile(file));
    // Bytes that form UTF-8 are decoded as UTF-8, not in the legacy code page.
    EXPECT_EQ(back.title(), "中文");
}

TEST_F(Id3v1Test, FailuresLeaveTheFileAlone) {
    TID3v1 t;
    EXPECT_FALSE(t.readFromFile(dir / "missing.mp3"));
    t.setTitle("x");
    EXPECT_FALSE(t.saveToFile(dir / "missing.mp3"));
    // The failing save must not create the file.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.mp3"));

    const std::string original = audio + id3v1Tag("keep", "", 1);
    writeFile(file, original);
    makeReadOnly(file);
    EXPECT_FALSE(t.saveToFile(file));
    // A failed save leaves the object without a tag.
    EXPECT_FALSE(t.exists());
    EXPECT_TRUE(readFile(file) == original);

    // A file too short for a tag has none.
    writeFile(dir / "short.mp3", "abc");
    // A file shorter than a tag reads successfully, with no tag found.
    EXPECT_TRUE(t.readFromFile(dir / "short.mp3"));
    EXPECT_FALSE(t.exists());
}

}  // namespace
