/*
 * Tests the writing of PLS and M3U playlists after a WAV conversion batch, and of the plain file
 * list of rows. A fixture starts the engine once per suite and gives each test a temporary folder
 * and a workspace with both playlists enabled. runBatch converts four rows, one of them
 * undecodable, so the playlist must list only what was written. Other tests check that older
 * playlists and symbolic links at the target name are replaced whole, and that a write cut short
 * or blocked by a folder is reported once, naming the file. They also check that no temporary file
 * is left behind.
 */
#include "convert/playlists.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "engine/engine.h"
#include "session/workspace.h"
#include "settings/profile.h"
#include "support/message_checks.h"
#include "support/test_support.h"
#include "tags/tag_set.h"

using testsupport::fixture;
using testsupport::hasPart;
using testsupport::shows;

namespace {

namespace fs = std::filesystem;

// Binary mode keeps CRLF and LF exactly as written, which the whole-playlist comparisons depend
// on.
std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The temporary stream is flushed and closed at the end of the statement, before any later read.
void writeText(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

class PlaylistsTest : public ::testing::Test {
protected:
    // The engine is started once for the suite and freed after the last test, so every test shares
    // it.
    static void SetUpTestSuite() { engine::engineInit(-1, 44100, 0); }
    static void TearDownTestSuite() { engine::engineFree(); }

    // ws is built from host, which works because host is declared before ws and so is constructed
    // first. outputFolder ends in a slash so that folder plus file name matches the paths outPath
    // builds.
    PlaylistsTest() : ws(host) {
        ws.settings.outputFolder = out().string() + "/";
        ws.settings.usePls = true;
        ws.settings.useM3u = true;
        ws.settings.playlistName = "输出";
    }

    fs::path out() const { return dir.path() / "out"; }
    std::string outPath(const std::string& name) const { return (out() / name).string(); }

    // Three sources, one of which cannot be decoded, converted to WAV.
    void runBatch() {
        // 3000 repeated bytes with no audio header, so this row fails to decode.
        const fs::path broken = dir / "broken.mp3";
        testsupport::writeBytes(broken, std::vector<std::uint8_t>(3000, 0x55));
        ws.audioList.append(testsupport::fileRow(fixture("sine_22050_mono.wav")));
        ws.audioList.append(testsupport::fileRow(broken));
        ws.audioList.append(testsupport::fileRow(fixture("sine_44100_stereo.flac")));
        ws.audioList.append(testsupport::fileRow(fixture("tones_48000_stereo_vbr.mp3")));
        // Four rows are queued, but only the three decodable ones finish.
        runConversion(ws, OutputKind::Wav);
        // An ASSERT failure here returns only from runBatch, not from the calling test.
        ASSERT_EQ(ws.batch.finishedRows, 3);
        // Drops the broken row's report so the tests see only messages raised after the batch.
        host.messages.clear();
    }

    testsupport::TempDir dir;
    RecordingHost host;
    Workspace ws;
};

// The entries are the outputs written, in list order: the row that failed is not listed, and
// with the track naming rule the entries are the track names given (the failed row's Track2
// was never written).
TEST_F(PlaylistsTest, ListTheOutputsOfTheBatch) {
    struct Case {
        int nameRule;
        std::vector<std::string> names;
    };
    // Rule 0 keeps each source's base name. Rule 1 numbers by row position, so the broken second
    // row leaves Track2 out.
    for (const Case& c :
         {Case{0, {"sine_22050_mono.wav", "sine_44100_stereo.wav", "tones_48000_stereo_vbr.wav"}},
          Case{1, {"Track1.wav", "Track3.wav", "Track4.wav"}}}) {
        SCOPED_TRACE(c.nameRule);
        // Each case starts from an empty output folder and row list, so outputs left by the first
        // case cannot satisfy the second.
        fs::remove_all(out());
        ws.audioList.rows().clear();
        ws.settings.nameRule = c.nameRule;
        runBatch();
        for (const auto& m : host.messages) ADD_FAILURE() << m.text;
        EXPECT_TRUE(writePlaylists(ws.settings, ws.batch, host));
        for (const auto& m : host.messages) ADD_FAILURE() << m.text;

        // PLS lines end in LF and M3U lines in CRLF, and each entry is the full output path.
        std::string pls = "[playlist]\n";
        std::string m3u = "#EXTM3U\r\n";
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_TRUE(fs::exists(out() / c.names[i])) << c.names[i];
            pls += "File" + std::to_string(i + 1) + "=" + outPath(c.names[i]) + "\n";
            m3u += outPath(c.names[i]) + "\r\n";
        }
        // The count is three in both cases, as each lists three outputs.
        pls += "NumberOfEntries=3\n";
        EXPECT_EQ(readText(out() / "输出.pls"), pls);
        EXPECT_EQ(readText(out() / "输出.m3u"), m3u);
    }
}

TEST_F(PlaylistsTest, CueTracksAreListedByTheirTrackFiles) {
    const fs::path source = fixture("sine_44100_stereo.flac");
    for (const char* title : {"One", "Two"}) {
        AudioListRow row;
        row.fileName = title;
        row.folder = source.parent_path().string() + "/";
        row.typeText = "cue";
        row.ticked = true;
        // Both rows point into the same FLAC file, split at 37 between track One and track Two.
        // Each row's file name gives its output name.
        row.cueTrack = {source.string(), title[0] == 'O' ? 0 : 37, title[0] == 'O' ? 37 : -1};
        ws.audioList.append(row);
    }
    // M3U is turned off, so only the PLS file should appear.
    ws.settings.useM3u = false;
    runConversion(ws, OutputKind::Wav);
    ASSERT_TRUE(writePlaylists(ws.settings, ws.batch, host));
    // The playlist is read back as a profile of sections and keys rather than compared whole.
    Profile pls(out() / "输出.pls");
    EXPECT_EQ(pls.readString("playlist", "File1", ""), outPath("One.wav"));
    EXPECT_EQ(pls.readString("playlist", "File2", ""), outPath("Two.wav"));
    EXPECT_EQ(pls.readInteger("playlist", "NumberOfEntries", -1), 2);
    EXPECT_FALSE(fs::exists(out() / "输出.m3u"));
}

// Written over an older playlist, the playlist is replaced whole: no entry of the older one
// survives beyond the new count. A link at the name is replaced, never written through.
TEST_F(PlaylistsTest, WriteOverEarlierPlaylistsAndLinks) {
    fs::create_directories(out());
    // The older file has CRLF endings, a comment line, five entries and a Version key; the new
    // file must carry none of these.
    writeText(out() / "old.pls",
              "; made by another player\r\n[playlist]\r\nFile1=a\r\nFile2=b\r\nFile3=c\r\n"
              "File4=d\r\nFile5=e\r\nNumberOfEntries=5\r\nVersion=2\r\n");
    ASSERT_TRUE(writePls(outPath("old.pls"), {"x", "y", "z"}, host));
    EXPECT_EQ(readText(out() / "old.pls"),
              "[playlist]\nFile1=x\nFile2=y\nFile3=z\nNumberOfEntries=3\n");

    writeText(out() / "old.m3u", "#EXTM3U\r\na\r\nb\r\nc\r\nd\r\n");
    // A non-ASCII entry is written as given, after the M3U header.
    ASSERT_TRUE(writeM3u(outPath("old.m3u"), {"歌.wav"}, host));
    EXPECT_EQ(readText(out() / "old.m3u"), "#EXTM3U\r\n歌.wav\r\n");

    const fs::path outside = dir / "elsewhere.txt";
    writeText(outside, "not a playlist\n");
    for (const char* name : {"link.pls", "link.m3u"}) {
        // The symlink targets a file outside the output folder. After the write the name must be a
        // plain file and the target unchanged.
        fs::create_symlink(outside, out() / name);
        const std::string path = outPath(name);
        ASSERT_TRUE(std::string(name).ends_with(".pls") ? writePls(path, {"x"}, host)
                                                        : writeM3u(path, {"x"}, host));
        EXPECT_FALSE(fs::is_symlink(out() / name)) << name;
        EXPECT_EQ(readText(outside), "not a playlist\n") << name;
    }
    // None of these writes reports anything.
    EXPECT_TRUE(host.messages.empty());
}

// A write cut short by the file size limit (as by a full disk) leaves the older playlist whole
// and no temporary file.
TEST_F(PlaylistsTest, RefusedWriteKeepsTheOlderPlaylist) {
    fs::create_directories(out());
    const std::string older = "[playlist]\nFile1=a\nNumberOfEntries=1\n";
    writeText(out() / "old.pls", older);
    // 200 entries of 40 characters come to over 8000 bytes, past the 1024-byte limit set below.
    std::vector<std::string> entries(200, std::string(40, 'e'));
    // Ignoring SIGXFSZ turns the over-limit write into a failed write call instead of ending the
    // process.
    signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    limit.rlim_cur = 1024;
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool written = writePls(outPath("old.pls"), entries, host);
    // The limit and the signal are restored before any check, so test output and later tests are
    // not cut short.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(written);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(shows(host.messages[0], MessageKind::Error, MessageId::CannotWriteFile,
                      {{"file", outPath("old.pls")}}));
    EXPECT_TRUE(hasPart(host.messages[0].message, MessageId::ErrTooLarge));
    EXPECT_EQ(readText(out() / "old.pls"), older);
    // One entry is left, the older playlist, with no temporary file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(out()), fs::directory_iterator()), 1);
}

// A folder in the file's place makes every write fail, for root too.
TEST_F(PlaylistsTest, WriteErrorsAreReportedNamingTheFile) {
    const char* names[] = {"输出.pls", "输出.m3u", "convertfilelist.txt"};
    // A folder at each target name makes every write fail.
    for (const char* name : names) fs::create_directories(out() / name);
    AudioList rows;
    rows.append(testsupport::fileRow(fixture("sine_22050_mono.wav")));
    EXPECT_FALSE(writePls(outPath(names[0]), {"a"}, host));
    EXPECT_FALSE(writeM3u(outPath(names[1]), {"a"}, host));
    EXPECT_FALSE(writeFileList(rows, outPath(names[2]), host));
    ASSERT_EQ(host.messages.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(shows(host.messages[i], MessageKind::Error, MessageId::CannotWriteFile,
                          {{"file", outPath(names[i])}}));
        EXPECT_TRUE(hasPart(host.messages[i].message, MessageId::ErrIsFolder));
    }
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(out()), fs::directory_iterator()), 3);
}

TEST(FileListValue, TitleArtistAndTime) {
    struct Case {
        const char* title;
        const char* artist;
        const char* name;
        const char* value;
    };
    // The value is the title, then the artist in parentheses when present, then the time. An empty
    // title falls back to the file name without its extension. CR and LF each become a space,
    // which gives the two spaces.
    for (const Case& c :
         {Case{"Song", "Band", "a.mp3", "Song(Band) 03:25"},
          Case{"Song", "", "a.mp3", "Song 03:25"}, Case{"", "", "track01.mp3", "track01 03:25"},
          Case{"", "Band", "track01.flac", "track01(Band) 03:25"},
          Case{"Two\r\nlines", "", "a.mp3", "Two  lines 03:25"}}) {
        TagSet tags;
        tags.title = c.title;
        tags.artist = c.artist;
        tags.nameText = c.name;
        tags.timeText = "03:25";
        EXPECT_EQ(fileListValue(tags), c.value);
    }
}

// Every row, ticked or not, by its position; an old list is replaced as a whole.
TEST_F(PlaylistsTest, FileListOfEveryRow) {
    // Records what is opened instead of opening it, so the test can check that the list is opened
    // after a write.
    struct OpeningHost : RecordingHost {
        bool openExternal(const std::string& target) override {
            opened.push_back(target);
            return true;
        }
        std::vector<std::string> opened;
    } opening;
    const fs::path list = dir / "convertfilelist.txt";

    // The empty list does nothing.
    EXPECT_TRUE(writeFileList(AudioList{}, list.string(), opening));
    EXPECT_FALSE(fs::exists(list));
    EXPECT_TRUE(opening.opened.empty());

    // An older list with four keys; once three rows are written, key 3 must be gone.
    writeText(list, "[Quillatone 文件列表]\n0=old\n1=old\n2=old\n3=old\n");
    AudioList rows;
    rows.append(testsupport::fileRow(fixture("sine_44100_stereo_tagged.mp3"), false));
    rows.append(testsupport::fileRow(fixture("sine_22050_mono.wav")));
    // A cue track row whose entry comes from its file name and lengthText.
    AudioListRow track;
    track.fileName = "Coda";
    track.typeText = "cue";
    track.lengthText = "00:01";
    track.folder = fixture("sine_44100_stereo.flac").parent_path().string() + "/";
    rows.append(track);
    ASSERT_TRUE(writeFileList(rows, list.string(), opening));
    EXPECT_TRUE(opening.messages.empty());
    EXPECT_EQ(opening.opened, std::vector<std::string>{list.string()});

    Profile written(list);
    // Matches a space and a two-digit mm:ss time at the end of the value.
    const std::regex time(" \\d\\d:\\d\\d$");
    const std::string tagged = written.readString("Quillatone 文件列表", "0", "");
    const std::string plain = written.readString("Quillatone 文件列表", "1", "");
    // rfind from position 0 returning 0 is a starts-with test.
    EXPECT_EQ(tagged.rfind("Title(Artist) ", 0), 0u) << tagged;
    EXPECT_TRUE(std::regex_search(tagged, time)) << tagged;
    EXPECT_EQ(plain.rfind("sine_22050_mono ", 0), 0u) << plain;
    EXPECT_TRUE(std::regex_search(plain, time)) << plain;
    EXPECT_EQ(written.readString("Quillatone 文件列表", "2", ""), "Coda 00:01");
    // Key 3 from the older list must not survive the rewrite.
    EXPECT_FALSE(written.value("Quillatone 文件列表", "3"));
    // Nothing left beside it.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().rfind(".quillatone-", 0), std::string::npos);
}

}  // namespace
