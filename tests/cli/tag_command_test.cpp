/*
 * Runs the `tag` subcommand end to end on copies of fixture audio and reads the result back
 * through mutagen's dump or the raw bytes. It checks round trips on ID3, Ogg, APE and ASF tags,
 * that fields not named are kept, that files it cannot tag fail with status 1, an exact message
 * and unchanged bytes, and that bad command lines fail with status 2 and the usage text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/tag_cli.h"
#include "support/test_support.h"
#include "tags/tag_test_helpers.h"

namespace {

namespace fs = std::filesystem;
using tagtest::mutagenDump;
using tagtest::readFile;

// A field line of mutagen's dump.
std::string line(const std::string& key, const std::string& value) {
    // The trailing newline anchors the value's end, so "Old" cannot match inside "Old Title".
    return key + "\t" + value + "\n";
}

TEST_F(TagCommandTest, RoundTripOnEachTaggedTypeReadBackByMutagen) {
    fs::path ape = copy("sine_44100_stereo.ape", "a.ape");
    int status = 0;
    // An APE without a tag is refused, so mutagen writes a small APEv2 tag first; its Track 3 must
    // still be there after the round trip.
    testsupport::runCommand(
        "/usr/bin/python3 -c \"import sys; from mutagen.apev2 import APEv2; "
        "t = APEv2(); t['Title'] = 'Old'; t['Track'] = '3'; t.save(sys.argv[1])\" " +
            testsupport::shellQuote(ape.string()),
        &status);
    ASSERT_EQ(status, 0);
    struct Case {
        fs::path path;
        const char* kind;
        std::vector<std::string> expected;  // lines of mutagen's dump
    };
    const Case cases[] = {
        {copy("sine_44100_stereo_cbr.mp3", "a.mp3"),
         "id3",
         {line("TIT2", "晚安"), line("TPE1", "歌手 Singer"), line("TALB", "专辑"),
          line("TDRC", "2024"), line("TCON", "Blues"), line("COMM::eng", "第一行")}},
        {copy("tagged_22050_mono.ogg", "a.ogg"),
         "ogg",
         {line("TITLE", "晚安"), line("ARTIST", "歌手 Singer"), line("ALBUM", "专辑"),
          line("DATE", "2024"), line("GENRE", "Blues"), line("COMMENT", "第一行")}},
        {ape,
         "ape",
         {line("Title", "晚安"), line("Artist", "歌手 Singer"), line("Album", "专辑"),
          line("Year", "2024"), line("Genre", "Blues"), line("Comment", "第一行"),
          line("Track", "3")}},
        {copy("tagged_22050_mono.wma", "a.wma"),
         "asf",
         {line("Title", "晚安"), line("Author", "歌手 Singer"), line("WM/AlbumTitle", "专辑"),
          line("WM/Year", "2024"), line("WM/Genre", "Blues"), line("Description", "第一行"),
          line("Copyright", "(c) us")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        CliRun r = tag({"--title", "晚安", "--artist", "歌手 Singer", "--album", "专辑", "--year",
                        "2024", "--genre", "Blues", "--comment", "第一行", c.path.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        std::string dump = mutagenDump(c.kind, c.path);
        for (const std::string& expected : c.expected)
            EXPECT_NE(dump.find(expected), std::string::npos) << expected << "in\n" << dump;
    }
}

TEST_F(TagCommandTest, ChangesOnlyTheFieldsGiven) {
    fs::path ogg = copy("tagged_22050_mono.ogg", "only.ogg");
    // An empty value empties its field; a genre outside the list is written as given.
    CliRun r = tag({"--album=", "--genre", "Chinese Folk 民谣", ogg.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string dump = mutagenDump("ogg", ogg);
    EXPECT_NE(dump.find(line("TITLE", "晚安 Ogg")), std::string::npos) << dump;
    EXPECT_NE(dump.find(line("ARTIST", "Ogg Artist")), std::string::npos) << dump;
    EXPECT_NE(dump.find(line("DATE", "1999")), std::string::npos) << dump;
    EXPECT_NE(dump.find(line("GENRE", "Chinese Folk 民谣")), std::string::npos) << dump;
    EXPECT_EQ(dump.find("ALBUM"), std::string::npos) << dump;

    // An ID3v1 file keeps ID3v1: the empty genre is 255, a list name its number.
    fs::path mp3 = copy("sine_44100_stereo_cbr.mp3", "v1.mp3");
    // ID3v1 is the last block of the file and its final byte is the genre index, so back() reads
    // the genre directly.
    tagtest::writeFile(mp3, readFile(mp3) + tagtest::id3v1Tag("V1", "", 17));
    ASSERT_EQ(tag({"--genre", "", mp3.string()}).status, 0);
    EXPECT_EQ(static_cast<unsigned char>(readFile(mp3).back()), 255);
    ASSERT_EQ(tag({"--genre", "Jazz", mp3.string()}).status, 0);
    EXPECT_EQ(static_cast<unsigned char>(readFile(mp3).back()), 8);
    // No ID3v2 header was added at the front, so the edit stayed in ID3v1.
    EXPECT_NE(readFile(mp3).substr(0, 3), "ID3");
}

TEST_F(TagCommandTest, FilesItCannotTagGiveTheMessageAndStatusOne) {
    fs::path bareApe = copy("sine_44100_stereo.ape", "bare.ape");
    fs::path locked = copy("tagged_22050_mono.wma", "locked.wma");
    tagtest::makeReadOnly(locked);
    std::ofstream(files / "album.cue")
        << "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    struct Case {
        fs::path path;
        std::string message;
    };
    // The CUE sheet points at a WAV that does not exist. Each message is compared whole, including
    // its newline.
    const Case cases[] = {
        {files / "album.cue", "没有 cue 文件的标的物"},
        {bareApe, "没有可保存的标记: " + bareApe.string()},
        {locked, "不能保存标签！ (请检查该文件是否被其它程序打开！)"},
        {files / "missing.mp3", (files / "missing.mp3").string() + " 不存在！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        // A missing path has no bytes to compare, so the check after the run is made only for
        // paths that exist.
        const std::string bytes = fs::exists(c.path) ? readFile(c.path) : "";
        CliRun r = tag({"--title", "x", c.path.string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.message + "\n");
        if (fs::exists(c.path)) {
            EXPECT_EQ(readFile(c.path), bytes);
        }
    }
}

TEST_F(TagCommandTest, UsageErrorsGiveStatusTwo) {
    fs::path mp3 = copy("sine_44100_stereo_cbr.mp3", "a.mp3");
    const std::string bytes = readFile(mp3);
    // No file, two files, an unknown option, and an option with no value at the end; none of them
    // may touch the mp3.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {mp3.string(), mp3.string()},
        {"--tracks", "3", mp3.string()},
        {mp3.string(), "--title"},
    };
    for (const auto& args : cases) {
        CliRun r = tag(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("用法: quillatone-cli tag"), std::string::npos) << r.err;
    }
    EXPECT_EQ(readFile(mp3), bytes);
}

}  // namespace
