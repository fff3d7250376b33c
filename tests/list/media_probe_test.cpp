/*
 * Checks probeFile, which takes one path and does one of four things: adds a row for a recognised
 * media file, reports a rejected one, ignores an unknown type, or hands a CUE sheet to a callback.
 * The fixture's probe passes the shared list, host and reader set, and collects handed-over sheet
 * paths in cueSheets. Tests use real fixtures, hand-built headers and a sparse file, then check
 * each row's name, folder, type, image, length and size texts. A final test covers typeTextOf's
 * extension rules.
 */
#include "list/media_probe.h"

#include "core/length_text.h"

#include <gtest/gtest.h>

#include "list/list_test_fixture.h"
#include "support/message_checks.h"

namespace {

namespace fs = std::filesystem;

class MediaProbeTest : public ListTest {
protected:
    std::vector<std::string> cueSheets;

    void probe(const fs::path& path) {
        // The callback only records sheet paths instead of importing them.
        probeFile(path.string(), list, host, readers,
                  [this](const std::string& p) { cueSheets.push_back(p); });
    }
    // A copy of a fixture under another name in the temporary folder.
    fs::path copy(const std::string& fixture, const std::string& name) {
        // copy_file throws if the target exists, so each name can be used once per test.
        fs::copy_file(testsupport::fixture(fixture), dir / name);
        return dir / name;
    }
};

TEST_F(MediaProbeTest, EveryFormatGivesItsRow) {
    struct Case {
        const char* fixture;
        const char* type;
        int image;
    };
    // Rows come out in probe order, so row i matches case i. Image 9 is checked with the OptimFrog
    // file below.
    const Case cases[] = {
        {"sine_44100_stereo.wav", "wav", 0}, {"sine_44100_stereo_cbr.mp3", "mp3", 1},
        {"sine_44100_stereo.wma", "wma", 2}, {"sine_44100_stereo.ogg", "ogg", 3},
        {"sine_44100_stereo.ape", "ape", 4}, {"sine_44100_stereo.mpc", "mpc", 5},
        {"speech_16000_mono.spx", "spx", 6}, {"sine_44100_stereo.flac", "flac", 7},
        {"sine_44100_stereo.aac", "aac", 8}, {"sine_44100_stereo.wv", "wv", 10},
    };
    for (const auto& c : cases) probe(testsupport::fixture(c.fixture));
    EXPECT_TRUE(host.messages.empty());
    ASSERT_EQ(list.size(), std::size(cases));
    for (std::size_t i = 0; i < list.size(); ++i) {
        const AudioListRow& row = list[i];
        fs::path path = testsupport::fixture(cases[i].fixture);
        SCOPED_TRACE(cases[i].fixture);
        EXPECT_EQ(row.fileName, path.filename().string());
        EXPECT_EQ(row.folder, path.parent_path().string() + "/");
        EXPECT_EQ(row.fullPath(), path.string());
        EXPECT_EQ(row.typeText, cases[i].type);
        EXPECT_EQ(row.imageIndex, cases[i].image);
        EXPECT_FALSE(row.ticked);
        EXPECT_EQ(row.sizeText, sizeText(fs::file_size(path), Language::Chinese));
    }
    // Plain rows pad minutes with a zero, unlike the space-padded lengths of cue rows.
    EXPECT_EQ(list[0].lengthText, "00:03");
    EXPECT_EQ(list[0].sizeText, "516kB");
}

TEST_F(MediaProbeTest, OptimFrogRowFromACraftedHeader) {
    // 22 050 000 values, 16-bit stereo, 44100 Hz: 250 seconds.
    const std::uint32_t values = 22'050'000;
    std::vector<std::uint8_t> header = {'O',
                                        'F',
                                        'R',
                                        ' ',
                                        15,
                                        0,
                                        0,
                                        0,
                                        std::uint8_t(values),
                                        std::uint8_t(values >> 8),
                                        std::uint8_t(values >> 16),
                                        std::uint8_t(values >> 24),
                                        0,
                                        0,
                                        2,
                                        1,
                                        0x44,
                                        0xAC,
                                        0,
                                        0,
                                        0x94,
                                        0x11,
                                        0x20};
    // Padding makes the file 4000 bytes, which shows as 3kB: 4000 / 1024 = 3.9, cut down rather
    // than rounded.
    header.resize(4000);
    testsupport::writeBytes(dir / "song.ofr", header);
    probe(dir / "song.ofr");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].typeText, "ofr");
    EXPECT_EQ(list[0].imageIndex, 9);
    EXPECT_EQ(list[0].lengthText, "04:10");
    EXPECT_EQ(list[0].sizeText, "3kB");
}

TEST_F(MediaProbeTest, SizesAbove4GiBAreShownInMegabytes) {
    // A WavPack block header at the start of a sparse 5 GiB file.
    std::vector<std::uint8_t> block = {'w', 'v',  'p',  'k',  24,   0,    0, 0, 0x10, 4, 0,
                                       0,   0x44, 0xAC, 0,    0,    0,    0, 0, 0,    0, 0,
                                       0,   0,    0x01, 0x18, 0x80, 0x04, 0, 0, 0,    0};
    testsupport::writeBytes(dir / "big.wv", block);
    // resize_file extends the file with a hole, so 5 GiB takes little disk. 5 << 30 bytes is 5 *
    // 1024 = 5120 MB.
    fs::resize_file(dir / "big.wv", 5ull << 30);
    probe(dir / "big.wv");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].sizeText, "5120MB");
    EXPECT_EQ(list[0].lengthText, "00:01");
}

TEST_F(MediaProbeTest, UpperCaseExtensionsAreProbedInLowerCase) {
    probe(copy("sine_44100_stereo_cbr.mp3", "SONG.MP3"));
    probe(copy("sine_44100_stereo.ogg", "TRACK.OGG"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].typeText, "mp3");
    // The type is lower-cased, but the file name keeps its case.
    EXPECT_EQ(list[0].fileName, "SONG.MP3");
    EXPECT_EQ(list[1].typeText, "ogg");
}

TEST_F(MediaProbeTest, RejectedFileGivesItsMessageAndNoRow) {
    testsupport::writeBytes(dir / "notes.mp3", std::vector<std::uint8_t>(2000, 'a'));
    probe(dir / "notes.mp3");
    probe(dir / "missing.flac");
    EXPECT_TRUE(list.empty());
    // Bad content and a missing file both give the same FileInvalid error, one message each.
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_TRUE(testsupport::shows(host.messages[0], MessageKind::Error, MessageId::FileInvalid,
                                   {{"file", (dir / "notes.mp3").string()}}));
    EXPECT_TRUE(testsupport::shows(host.messages[1], MessageKind::Error, MessageId::FileInvalid,
                                   {{"file", (dir / "missing.flac").string()}}));
}

TEST_F(MediaProbeTest, UnknownTypesDoNothing) {
    // Longer or doubled extensions such as mp3x or flacxx match no format and produce no message
    // either.
    for (const char* name : {"readme", "archive.tar.gz", "x.mp3x", "a.flacxx", "b.mp4x"}) {
        testsupport::writeBytes(dir / name, {1, 2, 3});
        probe(dir / name);
    }
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(MediaProbeTest, CueSheetsGoToTheCueImport) {
    testsupport::writeBytes(dir / "album.CUE", {'R', 'E', 'M'});
    probe(dir / "album.CUE");
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(host.messages.empty());
    ASSERT_EQ(cueSheets.size(), 1u);
    EXPECT_EQ(cueSheets[0], (dir / "album.CUE").string());
    // Without an import nothing happens.
    probeFile((dir / "album.CUE").string(), list, host, readers);
    // Without a callback a sheet is neither imported nor reported.
    EXPECT_TRUE(list.empty());
}

TEST_F(MediaProbeTest, DotsInFolderNamesAreNotExtensions) {
    fs::create_directory(dir / "disc.mp3");
    testsupport::writeBytes(dir / "disc.mp3" / "track", {1, 2, 3});
    probe(dir / "disc.mp3" / "track");
    // The folder's .mp3 is not the file's extension, so nothing is probed and no error appears.
    EXPECT_TRUE(host.messages.empty());
}

TEST(TypeText, ExtensionRules) {
    // Types are lower-cased and cut to five characters. A name made only of a dot and an extension
    // still has a type, while a trailing dot or a dot in a folder gives none.
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b/Song.MP3", "mp3"}, {"/a/b.c/song", ""}, {"song.FlAc", "flac"},
        {"x.abcdefg", "abcde"},   {"/a/.wv", "wv"},    {"/a/b/song.", ""},
    };
    for (auto [path, type] : cases) EXPECT_EQ(typeTextOf(path), type) << path;
}

}  // namespace
