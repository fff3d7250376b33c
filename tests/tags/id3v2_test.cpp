/*
 * Checks TID3v2 on tags built by hand in front of a block of audio bytes: the layout and 4096-byte
 * size of a new tag, the choice between rewriting in place and rebuilding the file, frame parsing
 * edge cases, keeping unchanged frames byte for byte, holding or changing the version on save,
 * interchange with mutagen, and damaged or failing files that must stay as they were. frame and
 * tag build frames and headers; latin prefixes the Latin-1 encoding byte; readBack reads the file
 * into a fresh object, so a result can be checked apart from the object that wrote it.
 */
#include "tags/id3v2.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "tags/tag_test_helpers.h"

using namespace tagtest;

namespace {

// A frame in version 2.3 / 2.4 layout; `size` overrides the size bytes.
std::string frame(const std::string& id, const std::string& body, int version = 3) {
    auto n = static_cast<std::uint32_t>(body.size());
    // Four-character id, the body size, two zero flag bytes, the body; version 4 sizes are
    // synchsafe (7 bits per byte), so 200 becomes 00 00 01 48, and frame("TIT2", latin("abc")) is
    // 14 bytes.
    return id + (version == 4 ? synchsafe(n) : be32(n)) + std::string(2, '\0') + body;
}

std::string tag(const std::string& frames, std::size_t total, int version = 3,
                unsigned char flags = 0) {
    // `total` counts the 10-byte header as well; the frames are padded with 0 bytes to total - 10,
    // or cut when longer.
    std::string body = frames;
    body.resize(total - 10, '\0');
    return "ID3" + std::string(1, static_cast<char>(version)) + std::string(1, '\0') +
           std::string(1, static_cast<char>(flags)) +
           synchsafe(static_cast<std::uint32_t>(total - 10)) + body;
}

std::string latin(const std::string& text) {
    return std::string(1, '\0') + text;
}

class Id3v2Test : public TagFileTest {
protected:
    Id3v2Test() : TagFileTest("a.mp3", 5000) {}

    // Expects the read to succeed but returns the object either way, so the test goes on to its
    // other checks.
    TID3v2 readBack() {
        TID3v2 t;
        EXPECT_TRUE(t.readFromFile(file));
        return t;
    }
};

TEST_F(Id3v2Test, NewFileGetsA4096ByteTagInFrontOfTheAudio) {
    writeFile(file, audio);
    TID3v2 t;
    t.setTitle(" abc ");
    t.setComment("hi");
    t.setLink("http://x.org/");
    ASSERT_TRUE(t.saveToFile(file));
    std::string bytes = readFile(file);
    ASSERT_EQ(bytes.size(), 4096u + audio.size());
    EXPECT_TRUE(bytes.substr(4096) == audio);
    // Version 3, revision 0, no flags, and a synchsafe size of 4096 - 10 = 4086.
    EXPECT_EQ(bytes.substr(0, 10), std::string("ID3\x03\x00\x00", 6) + synchsafe(4086));
    // COMM is encoding 0, language "eng", an empty description ended by 0 and the text; WXXX is
    // encoding 0, an empty description and the URL.
    const std::string frames = frame("TIT2", latin("abc")) +
                               frame("COMM", std::string("\0eng\0hi", 7)) +
                               frame("WXXX", std::string("\0\0", 2) + "http://x.org/");
    EXPECT_EQ(bytes.substr(10, frames.size()), frames);
    // The rest of the 4096 bytes is zero padding.
    EXPECT_EQ(bytes.substr(10 + frames.size(), 4096 - 10 - frames.size()),
              std::string(4096 - 10 - frames.size(), '\0'));
    EXPECT_EQ(t.size(), 4096);
    EXPECT_EQ(readBack().comment(), "hi");
}

TEST_F(Id3v2Test, ChoosesInPlaceOrRebuildByTheOldTagSize) {
    struct Case {
        // frameBytes is the whole new tag: 10 bytes of tag header plus one TPE1 frame of
        // frameBytes - 10 bytes; an expectedSize of 0 means frameBytes.
        std::size_t oldSize, frameBytes, expectedSize;
    } cases[] = {
        {2000, 300, 2000},   // in place, 1700 bytes of padding
        {10000, 300, 4096},  // rebuilt to the usual size
        {2000, 5000, 0},     // frames beyond 4096: exactly their size, no padding
        {320, 300, 320},     // exactly fitting: in place without padding
    };
    for (const Case& c : cases) {
        writeFile(file, tag(frame("TIT2", latin("old")), c.oldSize) + audio);
        TID3v2 t;
        // One TPE1 frame of frameBytes in all (11 bytes of frame header and encoding).
        t.setArtist(std::string(c.frameBytes - 10 - 11, 'a'));
        ASSERT_TRUE(t.saveToFile(file));
        std::string bytes = readFile(file);
        const std::size_t expected = c.expectedSize ? c.expectedSize : c.frameBytes;
        EXPECT_EQ(bytes.size(), expected + audio.size()) << c.oldSize << " " << c.frameBytes;
        EXPECT_TRUE(bytes.substr(expected) == audio);
        TID3v2 back = readBack();
        EXPECT_EQ(back.size(), static_cast<std::int64_t>(expected));
        // frameBytes minus 10 header bytes, 10 frame header bytes and 1 encoding byte: 300 gives
        // 279.
        EXPECT_EQ(back.artist().size(), c.frameBytes - 21);
        // A save writes only what the object holds; the title in the file was never read into it.
        EXPECT_EQ(back.title(), "");  // the old title was dropped: the instance held none
        // No temporary file is left behind.
        EXPECT_EQ(fileCount(dir.path()), 1u);
    }
}

TEST_F(Id3v2Test, ReadsFrameEdgeCases) {
    // Encoding 1, language, a description of "x" with byte-order mark and terminator, then the
    // text "b" with its own byte-order mark.
    const std::string utf16Comm = std::string(
        "\x01"
        "eng"
        "\xFF\xFE"
        "x\0"
        "\0\0"
        "\xFF\xFE"
        "b\0",
        14);
    struct Row {
        const char* name;
        std::string tagBytes;
        std::function<void(const TID3v2&)> check;
    };
    // A genre "(n)" names the ID3v1 genre; text after it wins, and parentheses that hold no number
    // are kept; a track "7/12" gives 7 but keeps its text; the last of two TIT2 frames wins; TIT1,
    // TOAL and TDRC stand in for a missing title, album and year, the year cut to four digits.
    const Row rows[] = {
        {"genre (13)", tag(frame("TCON", latin("(13)")), 100),
         [](const TID3v2& t) { EXPECT_EQ(t.genre(), "Pop"); }},
        {"genre (13)Pop", tag(frame("TCON", latin("(13)Pop")), 100),
         [](const TID3v2& t) { EXPECT_EQ(t.genre(), "Pop"); }},
        {"genre with parenthesis", tag(frame("TCON", latin("Rock (live)")), 100),
         [](const TID3v2& t) { EXPECT_EQ(t.genre(), "Rock (live)"); }},
        {"track 7/12", tag(frame("TRCK", latin("7/12")), 100),
         [](const TID3v2& t) {
             EXPECT_EQ(t.track(), 7);
             EXPECT_EQ(t.trackText(), "7/12");
         }},
        {"track not a number", tag(frame("TRCK", latin("abc")), 100),
         [](const TID3v2& t) { EXPECT_EQ(t.track(), 0); }},
        {"UTF-16 comment with description", tag(frame("COMM", utf16Comm), 100),
         [](const TID3v2& t) { EXPECT_EQ(t.comment(), "b"); }},
        {"UTF-16BE encoding 2", tag(frame("TIT2", std::string("\x02\x4E\x2D\x65\x87", 5)), 100, 4),
         [](const TID3v2& t) { EXPECT_EQ(t.title(), "中文"); }},
        {"UTF-8 encoding 3",
         tag(frame("TPE1",
                   "\x03"
                   "歌手"),
             100, 4),
         [](const TID3v2& t) { EXPECT_EQ(t.artist(), "歌手"); }},
        {"byte-order mark FE FF",
         tag(frame("TALB", std::string("\x01\xFE\xFF\x00"
                                       "A",
                                       5)),
             100),
         [](const TID3v2& t) { EXPECT_EQ(t.album(), "A"); }},
        {"two TIT2", tag(frame("TIT2", latin("one")) + frame("TIT2", latin("two")), 100),
         [](const TID3v2& t) { EXPECT_EQ(t.title(), "two"); }},
        {"value beyond 500 bytes", tag(frame("TIT2", latin(std::string(900, 't'))), 1000),
         [](const TID3v2& t) { EXPECT_EQ(t.title().size(), 900u); }},
        {"2.4 synchsafe size 00 00 01 48",
         tag(frame("TIT2", latin(std::string(199, 'x')), 4) + frame("TPE1", latin("after"), 4), 400,
             4),
         [](const TID3v2& t) {
             EXPECT_EQ(t.title().size(), 199u);
             EXPECT_EQ(t.artist(), "after");
         }},
        {"extended header (2.3)",
         tag(be32(6) + std::string(6, '\0') + frame("TIT2", latin("ext")), 100, 3, 0x40),
         [](const TID3v2& t) { EXPECT_EQ(t.title(), "ext"); }},
        {"unsynchronised tag (2.3)",
         tag(frame("TIT2", std::string("\x01\xFF\0\xFE"
                                       "a\0",
                                       6)),
             100, 3, 0x80),
         [](const TID3v2& t) { EXPECT_EQ(t.title(), "a"); }},
        {"fallbacks TIT1 TOAL TDRC",
         tag(frame("TIT1", latin("group")) + frame("TOAL", latin("orig")) +
                 frame("TDRC", latin("2004-05-06")),
             200, 4),
         [](const TID3v2& t) {
             EXPECT_EQ(t.title(), "group");
             EXPECT_EQ(t.album(), "orig");
             EXPECT_EQ(t.year(), "2004");
         }},
        {"version 2.2",
         "ID3\x02" + std::string(2, '\0') + synchsafe(90) + "TT2" + std::string("\0\0\x04", 3) +
             latin("old") + std::string(80, '\0'),
         [](const TID3v2& t) {
             EXPECT_EQ(t.versionId(), 2);
             EXPECT_EQ(t.title(), "old");
         }},
        {"size beyond the file", tag(frame("TIT2", latin("x")), 100).substr(0, 60),
         [](const TID3v2& t) {
             EXPECT_TRUE(t.exists());
             EXPECT_EQ(t.size(), 0);
             EXPECT_EQ(t.title(), "");
         }},
        {"frame size beyond the tag", tag(frame("TIT2", latin("x")) + "TPE1" + be32(5000), 100),
         [](const TID3v2& t) { EXPECT_EQ(t.title(), "x"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Ten audio bytes follow each tag, as in a real file.
        writeFile(file, row.tagBytes + audio.substr(0, 10));
        row.check(readBack());
    }
}

TEST_F(Id3v2Test, ASaveReplacesOnlyTheFramesOfChangedFields) {
    const std::string picture =
        frame("APIC", std::string("\0image/png\0\x03\0", 13) + audioBytes(3000));
    const std::string priv = frame("PRIV", "owner" + std::string(1, '\0') + "data");
    const std::string descComment = frame("COMM", std::string("\0eng"
                                                              "iTunNORM\0 0000",
                                                              18));
    // A UTF-16 comment whose empty description is a byte-order mark alone, in German.
    const std::string comment = frame("COMM", std::string("\x01"
                                                          "deu\xFF\xFE\0\0\xFF\xFE"
                                                          "c\0",
                                                          12));
    const std::string composer = frame("TCOM", latin("Bach"));
    writeFile(
        file,
        tag(frame("TIT2", latin("old")) + picture + comment + priv + descComment + composer, 4000) +
            audio);
    TID3v2 t = readBack();
    // readWhole tells that every frame was read, which a save of all other frames needs.
    EXPECT_TRUE(t.readWhole());
    EXPECT_EQ(t.frames().size(), 6u);
    EXPECT_EQ(t.comment(), "c");
    t.setTitle("new");
    ASSERT_TRUE(t.saveToFile(file));
    std::string bytes = readFile(file);
    const std::string kept = picture + comment + priv + descComment + composer;
    // The new TIT2 takes the first place, and the five other frames follow unchanged and in order.
    EXPECT_EQ(bytes.substr(10, 10 + 4 + kept.size()), frame("TIT2", latin("new")) + kept);
    EXPECT_TRUE(bytes.substr(4000) == audio);

    // A new comment replaces the undescribed frame in its language; the described one stays.
    t.setComment("d");
    ASSERT_TRUE(t.saveToFile(file));
    bytes = readFile(file);
    // Only the COMM frame without a description is replaced, keeping its language deu but written
    // in Latin-1; the described COMM stays where it was.
    EXPECT_NE(bytes.find(picture + frame("COMM", std::string("\0deu\0d", 6)) + priv + descComment +
                         composer),
              std::string::npos);
    EXPECT_EQ(readBack().comment(), "d");
}

TEST_F(Id3v2Test, Version24StaysVersion24) {
    const std::string txxx = frame("TXXX",
                                   "\x03"
                                   "desc" +
                                       std::string(1, '\0') + "值",
                                   4);
    // A data length indicator and frame unsynchronisation, kept as they are.
    std::string unsyncBody = synchsafe(4) + std::string("\0\xFF\0\x01", 4);
    std::string unsynced = "PRIV" + synchsafe(static_cast<std::uint32_t>(unsyncBody.size())) +
                           std::string("\0\x03", 2) + unsyncBody;
    const std::string title = frame("TIT2",
                                    "\x03"
                                    "标题",
                                    4);
    const std::string rest = txxx + unsynced;
    writeFile(file, tag(title + rest + frame("TDRC", latin("2010-01-02"), 4), 300, 4) + audio);
    TID3v2 t = readBack();
    EXPECT_EQ(t.title(), "标题");
    EXPECT_EQ(t.year(), "2010");
    t.setArtist("歌手");
    ASSERT_TRUE(t.saveToFile(file));
    std::string bytes = readFile(file);
    EXPECT_EQ(bytes[3], 4);
    // Existing frames keep their bytes and order, and the new artist is appended as a UTF-8 frame
    // of version 4.
    EXPECT_NE(bytes.find(title + rest + frame("TDRC", latin("2010-01-02"), 4) +
                         frame("TPE1", "\x03歌手", 4)),
              std::string::npos);
    // The version byte stays 4 and the audio still starts at 300, so the tag was rewritten in
    // place.
    EXPECT_TRUE(bytes.substr(300) == audio);  // rewritten in place
    std::string dump = mutagenDump("id3", file);
    EXPECT_NE(dump.find("version\t2.4"), std::string::npos) << dump;
    EXPECT_NE(dump.find("TPE1\t歌手"), std::string::npos) << dump;
    EXPECT_NE(dump.find("TXXX:desc\t值"), std::string::npos) << dump;
    EXPECT_NE(dump.find("TDRC\t2010-01-02"), std::string::npos) << dump;

    // A changed year is written as the recording time.
    t.setYear("1999");
    ASSERT_TRUE(t.saveToFile(file));
    dump = mutagenDump("id3", file);
    // The year is written as TDRC "1999" and the old date is gone from the file.
    EXPECT_EQ(dump.find("2010"), std::string::npos) << dump;
    EXPECT_NE(dump.find("TDRC\t1999"), std::string::npos) << dump;
}

TEST_F(Id3v2Test, ReadsVersion24FramesWithPlainSizesWhenSynchsafeOnesDoNotWalk) {
    // Version 2.3 style sizes, written into a tag marked version 4.
    auto plain = [](const std::string& id, const std::string& body) {
        return id + be32(static_cast<std::uint32_t>(body.size())) + std::string(2, '\0') + body;
    };
    // 0x1F4 bytes read as synchsafe are 244: that lands on zero bytes inside the picture.
    const std::string picture =
        plain("APIC", std::string("\0image/png\0\x03\0", 13) + std::string(487, '\0'));
    const std::string rest = plain("TPE1", latin("Artist")) + plain("TALB", latin("Album"));
    writeFile(file, tag(plain("TIT2", latin("Old")) + picture + rest, 700, 4) + audio);
    TID3v2 t = readBack();
    // When the synchsafe sizes lead nowhere, the reader walks the frames with plain sizes and so
    // reads all four.
    EXPECT_TRUE(t.readWhole());
    EXPECT_EQ(t.artist(), "Artist");
    EXPECT_EQ(t.album(), "Album");
    t.setTitle("New");
    ASSERT_TRUE(t.saveToFile(file));
    // Written back with synchsafe sizes, every byte of the picture kept.
    const std::string bytes = readFile(file);
    // The save writes synchsafe sizes and keeps every byte of the picture.
    EXPECT_NE(bytes.find(frame("APIC",
                               std::string("\0image/png\0\x03\0", 13) + std::string(487, '\0'), 4)),
              std::string::npos);
    TID3v2 back = readBack();
    EXPECT_EQ(back.title(), "New");
    EXPECT_EQ(back.artist(), "Artist");
    EXPECT_EQ(back.frames().size(), 4u);
}

TEST_F(Id3v2Test, TagsOneAfterAnotherAreReadAndSavedAsOne) {
    const std::string first = tag(frame("TIT2", latin("one"), 4) + frame("TPE1", latin("A"), 4) +
                                      frame("TXXX", std::string("\0a\0x", 4), 4),
                                  80, 4);
    const std::string second = tag(frame("TPE1", latin("B")) + frame("TALB", latin("two")) +
                                       frame("TXXX", std::string("\0b\0y", 4)),
                                   70, 3);
    writeFile(file, first + second + audio);
    // sizeInFile counts both tags, 80 + 70 = 150 bytes.
    EXPECT_EQ(TID3v2::sizeInFile(file), 150);
    TID3v2 t = readBack();
    EXPECT_EQ(t.size(), 150);
    // Where both tags have a frame, the first tag's wins; the album comes from the second.
    EXPECT_EQ(t.artist(), "A");  // the first tag's value
    EXPECT_EQ(t.album(), "two");
    // TIT2, TPE1 and TXXX "a" from the first tag, TALB and TXXX "b" from the second: the second
    // TPE1 is dropped.
    EXPECT_EQ(t.frames().size(), 5u);
    t.setTitle("X");
    ASSERT_TRUE(t.saveToFile(file));
    const std::string bytes = readFile(file);
    // The merged tag fits the 150 bytes, so it is written in place as a single version 2.4 tag.
    EXPECT_EQ(TID3v2::sizeInFile(file), 150);  // in place, one tag
    EXPECT_TRUE(bytes.substr(150) == audio);
    const std::string dump = mutagenDump("id3", file);
    for (const char* line :
         {"version\t2.4", "TIT2\tX", "TPE1\tA", "TALB\ttwo", "TXXX:a\tx", "TXXX:b\ty"})
        EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
}

// A version 2.2 tag turns 2.3 on its first save only when everything it reads stays the same:
// its year may be the original release year (TOR), which version 2.3 does not read as the year.
TEST_F(Id3v2Test, AVersion22SaveKeepsEveryFieldAsRead) {
    auto v22 = [](const std::string& id, const std::string& body) {
        const auto n = static_cast<std::uint32_t>(body.size());
        // The big-endian size without its top byte: three size bytes and no flags.
        return id + be32(n).substr(1) + body;
    };
    auto v22Tag = [](const std::string& frames) {
        std::string body = frames;
        body.resize(190, '\0');
        // A 190-byte body behind a 10-byte header.
        return "ID3\x02" + std::string(2, '\0') + synchsafe(190) + body;
    };
    struct Row {
        const char* name;
        std::string bytes;
        bool saved;
        char versionWritten;
        const char* year;
    } rows[] = {
        {"every frame has a 2.3 name", v22Tag(v22("TT2", latin("t")) + v22("TYE", latin("1990"))),
         true, 3, "1990"},
        {"a frame without a 2.3 name",
         v22Tag(v22("TT2", latin("t")) + v22("XYZ", "raw") + v22("TYE", latin("1990"))), true, 2,
         "1990"},
        {"the year is the original release year",
         v22Tag(v22("TT2", latin("t")) + v22("TOR", latin("1987"))), true, 2, "1987"},
        // Found by fuzzing: the 2.3 tag behind has no 2.2 form, so the save is refused.
        {"original release year, a 2.3 tag behind",
         v22Tag(v22("TOR", latin("1987"))) + tag(frame("TIT1", latin("g")), 40), false, 0, "1987"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(file, row.bytes + audio);
        TID3v2 t = readBack();
        EXPECT_EQ(t.year(), row.year);
        t.setTitle("new");
        ASSERT_EQ(t.saveToFile(file), row.saved);
        const std::string bytes = readFile(file);
        if (!row.saved) {
            // A refused save leaves every byte as it was.
            EXPECT_TRUE(bytes == row.bytes + audio);
            continue;
        }
        EXPECT_EQ(bytes[3], row.versionWritten);
        // The tag keeps its size, so the audio starts at the same place.
        EXPECT_TRUE(bytes.substr(row.bytes.size()) == audio);
        const TID3v2 back = readBack();
        EXPECT_EQ(back.title(), "new");
        EXPECT_EQ(back.year(), row.year);
        // The reread tag has as many frames as the object that saved it.
        EXPECT_EQ(back.frames().size(), t.frames().size());
    }
}

TEST_F(Id3v2Test, MutagenReadsWhatWeWrite) {
    writeFile(file, audio);
    TID3v2 t;
    t.setTitle("测试标题");
    t.setArtist("歌手 Singer");
    t.setAlbum("Album");
    t.setTrack(3);
    t.setYear("2024");
    t.setGenre("流行");
    t.setComment("第一行\r\n第二行");
    t.setComposer("作曲");
    t.setLink("http://例子.cn/");
    ASSERT_TRUE(t.saveToFile(file));
    std::string bytes = readFile(file);
    // Non-ASCII text is UTF-16 with a byte-order mark.
    EXPECT_EQ(bytes.substr(10, 13), std::string("TIT2\0\0\0\x0B\0\0\x01\xFF\xFE", 13));
    const std::string dump = mutagenDump("id3", file);
    // mutagen shows the link's non-ASCII characters percent-encoded.
    for (const char* line : {"version\t2.3", "TIT2\t测试标题", "TPE1\t歌手 Singer", "TALB\tAlbum",
                             "TRCK\t3", "TDRC\t2024", "TCON\t流行", "COMM::eng\t第一行\r\n第二行",
                             "TCOM\t作曲", "WXXX:\thttp://%E4%BE%8B%E5%AD%90.cn/"})
        EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
    TID3v2 back = readBack();
    EXPECT_EQ(back.comment(), "第一行\r\n第二行");
    EXPECT_EQ(back.genre(), "流行");
}

TEST_F(Id3v2Test, RebuildLeavesAFileNamedLikeAnOldTemporaryCopyAlone) {
    writeFile(file, audio);
    // A user's file with a name a temporary copy could have.
    writeFile(dir / "a.mp3~", "user's file");
    TID3v2 t;
    t.setTitle("x");
    ASSERT_TRUE(t.saveToFile(file));
    EXPECT_EQ(readFile(dir / "a.mp3~"), "user's file");
    // The audio file and the user's file, nothing else.
    EXPECT_EQ(fileCount(dir.path()), 2u);
}

TEST_F(Id3v2Test, FailuresLeaveTheFileAlone) {
    TID3v2 t;
    t.setTitle("x");
    EXPECT_FALSE(t.readFromFile(dir / "missing.mp3"));
    EXPECT_FALSE(t.saveToFile(dir / "missing.mp3"));

    struct Case {
        const char* name;
        std::string bytes;
        bool readOnly;
    } cases[] = {
        {"read-only, rebuild", audio, true},
        {"read-only, in place", tag(frame("TIT2", latin("o")), 2000) + audio, true},
        {"size beyond the file", tag(frame("TIT2", latin("o")), 2000).substr(0, 1500), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        replaceFile(file, c.bytes, c.readOnly);
        EXPECT_FALSE(t.saveToFile(file));
        EXPECT_TRUE(readFile(file) == c.bytes);
        // A failed save leaves no temporary file.
        EXPECT_EQ(fileCount(dir.path()), 1u);
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    }
}

TEST_F(Id3v2Test, AHeaderClaimingHundredsOfMegabytesIsSkippedUnread) {
    // 200 MB of body in a sparse file: the size still tells where the audio starts.
    const std::uint32_t body = 200u << 20;
    std::string header =
        "ID3" + std::string("\x03\x00\x00", 3) + synchsafe(body) + frame("TIT2", latin("Hidden"));
    replaceFile(file, header, false);
    // Sparse: the audio bytes follow the 10-byte header and the claimed body.
    std::filesystem::resize_file(file, std::uint64_t(body) + 10 + audio.size());
    TID3v2 t;
    EXPECT_TRUE(t.readFromFile(file));
    EXPECT_TRUE(t.exists());
    // The size still tells where the audio starts, although no frame is read.
    EXPECT_EQ(t.size(), std::int64_t(body) + 10);
    EXPECT_EQ(TID3v2::sizeInFile(file), std::int64_t(body) + 10);
    EXPECT_EQ(t.title(), "");
    // Frames were skipped, so the tag was not read whole.
    EXPECT_FALSE(t.readWhole());
    // Writing it back would lose everything in it.
    t.setTitle("x");
    EXPECT_FALSE(t.saveToFile(file));
    EXPECT_EQ(std::filesystem::file_size(file), std::uint64_t(body) + 10 + audio.size());
    std::filesystem::remove(file);
}

TEST_F(Id3v2Test, FuzzFoundFramesWithMissingFlagBytesAreSkipped) {
    // Frames of no bytes whose flags announce a group byte (and a method byte): inputs fuzzing
    // found (each threw std::out_of_range), a 2.4 frame and a 2.3 link frame, and the 2.4 case
    // made by hand.
    const unsigned char found[] = {
        0x49, 0x44, 0x33, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x78, 0x54, 0x43, 0x4f, 0x4d,
        0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0x00, 0x54, 0x53, 0x53, 0x45, 0xff, 0xff, 0xfc,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x76, 0x65, 0xa3, 0x86, 0x24, 0x0a, 0xa4, 0x9b, 0x8a, 0xee, 0xfe, 0x7e, 0x6d,
        0x7d, 0x7e, 0x9c, 0x9a, 0xb6, 0xaa, 0x79, 0xd7, 0xe9, 0xfa, 0xf4, 0xe9, 0x30, 0xff,
        0xfb, 0x92, 0x44, 0x7e, 0x4e, 0x89, 0xd2, 0x41, 0x09, 0xc5, 0x93, 0x90, 0x53, 0xe1,
        0x89, 0xbf, 0xec, 0x90, 0x92, 0x03, 0x00, 0xa0, 0x26, 0x81, 0x24, 0x0a, 0x9c, 0x79,
        0x18, 0xef, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x8c, 0x62, 0x5e, 0xff, 0x23, 0x00, 0xf6, 0x60, 0x0d, 0x00, 0x81, 0x8c,
    };
    const std::string bytes(reinterpret_cast<const char*>(found), sizeof found);
    const unsigned char foundLink[] = {
        0x49, 0x44, 0x33, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x78, 0x57, 0x58, 0x58, 0x58,
        0x00, 0x00, 0x00, 0x00, 0x25, 0x3c, 0xb4, 0x76, 0x34, 0x2d, 0xfe, 0x10, 0x0c, 0x0c,
        0x0c, 0x0c, 0x0c, 0x0c, 0x0c, 0x0c, 0x0c, 0x0c, 0x0c, 0x0c, 0x2e, 0x32, 0x42, 0x3b,
        0x3d, 0x34, 0x39, 0x37, 0xff, 0x2d, 0xff, 0xff, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff,
        0xff, 0xff, 0xff, 0x00, 0xff, 0xff, 0x00, 0x00, 0xbf, 0x04, 0x07, 0xfc, 0xff, 0xff,
        0xff, 0x27, 0x29, 0x2c, 0x2c, 0x32, 0x34, 0x37, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x5c, 0x38, 0x4d, 0x45, 0x33, 0x2e, 0x31, 0x30, 0x4c,
        0x4c, 0x4c, 0x4c, 0x4c, 0x4c, 0x4c, 0x00, 0x04, 0x3a, 0x82, 0x45, 0x60, 0x0c, 0x0c,
        0x0c, 0x0c, 0x00, 0x00, 0x00, 0x41, 0x4d, 0x45, 0x33, 0x00, 0x00, 0x00, 0x8c, 0x62,
        0x5e, 0x2e, 0x60, 0x0d, 0x00, 0x69, 0x74, 0x00, 0x6c, 0x00, 0x65, 0x00, 0x0d,
    };
    const std::string link(reinterpret_cast<const char*>(foundLink), sizeof foundLink);
    // An empty TIT2 followed by a TPE1 that must still be read.
    const std::string made = tag(frame("TIT2", "", 4) + frame("TPE1", latin("Kept"), 4), 100, 4);
    std::string flagged = made;
    // The index is 10 bytes of tag header plus 9 into the frame: its second flag byte.
    flagged[10 + 9] = 0x44;  // TIT2's format flags: grouped and encrypted
    for (const std::string& b : {bytes, link, flagged}) {
        replaceFile(file, b + audio, false);
        TID3v2 t;
        // Each input must read without throwing and report a tag.
        EXPECT_TRUE(t.readFromFile(file));
        EXPECT_TRUE(t.exists());
    }
    // readBack rereads the last input: the frame after the skipped one is kept.
    EXPECT_EQ(readBack().artist(), "Kept");
}

}  // namespace
