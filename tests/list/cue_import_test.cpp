/*
 * Checks that CUE sheets become audio list rows. The fixture writes each sheet into a temporary
 * folder and runs importCue with one shared CueTrackTable, list, host and reader set. Each test
 * then reads back the rows, the table and the messages the host recorded. Silent WAV images from
 * writeWav give exact durations, while real fixtures check that a last track's end comes from its
 * source's own reader. Standalone tests cover the time and length text helpers and frame-to-sample
 * conversion, and the last test drives a whole Workspace to show rows keep their tracks across
 * deletions and later sheets.
 */
#include "list/cue_import.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/binary_file.h"
#include "core/text_codec.h"
#include "list/list_test_fixture.h"
#include "session/workspace.h"
#include "support/message_checks.h"

namespace {

namespace fs = std::filesystem;
using testsupport::shows;

// A silent 8-bit mono WAV of whole seconds: small enough for a 70-minute image.
void writeWav(const fs::path& path, int seconds, int rate = 8000) {
    // One byte per sample of mono 8-bit audio, so a 720-second image at 8000 Hz holds 5 760 000
    // data bytes, well inside the 32-bit RIFF size fields.
    std::uint32_t data = static_cast<std::uint32_t>(seconds) * rate;
    // The RIFF size counts everything after its own field: the 4-byte WAVE tag, the 24-byte fmt
    // chunk and the 8-byte data header make 36, plus the samples. The rate is written twice
    // because byte rate equals sample rate at one byte per sample.
    std::string header = "RIFF" + bytes::le32Bytes(36 + data) + "WAVEfmt " + bytes::le32Bytes(16) +
                         std::string("\x01\x00\x01\x00", 4) + bytes::le32Bytes(rate) +
                         bytes::le32Bytes(rate) + std::string("\x01\x00\x08\x00", 4) + "data" +
                         bytes::le32Bytes(data);
    std::ofstream out(path, std::ios::binary);
    // 0x80 is the midpoint of unsigned 8-bit PCM, so every sample is silence.
    out << header << std::string(data, '\x80');
}

void writeText(const fs::path& path, const std::string& bytes) {
    // Binary mode writes the bytes exactly as given, so CRLF line ends, byte order marks and
    // GB18030 text reach the importer unchanged.
    std::ofstream(path, std::ios::binary) << bytes;
}

class CueImportTest : public ListTest {
protected:
    // Kept across imports within one test, so a test can check what the latest sheet left in it.
    CueTrackTable table;

    // Ends with a slash to match the form rows store in their folder field.
    std::string folder() const { return dir.path().string() + "/"; }

    // The sheet is written to disk first because importCue reads it from its path, and FILE names
    // in the sheet resolve against that folder.
    void import(const std::string& name, const std::string& sheet) {
        writeText(dir / name, sheet);
        importCue((dir / name).string(), table, list, host, readers);
    }
    // Length texts of all rows in list order, for comparing a whole import in one expectation.
    std::vector<std::string> lengths() const {
        std::vector<std::string> out;
        for (const auto& row : list.rows()) out.push_back(row.lengthText);
        return out;
    }
};

// The items a list in a message names, in order: the texts of its leaves.
std::vector<std::string> listed(const Message* list) {
    // A missing part becomes a marker item, so a wrongly shaped message fails the comparison
    // instead of crashing.
    if (!list) return {"(none)"};
    if (list->id != MessageId::ListJoin) {
        const std::string* text = list->value("text");
        return {text ? *text : "(no text)"};
    }
    // A join keeps its first item under "first" and the rest, possibly another join, under "next",
    // so recursion flattens the chain in order: a list of tracks 2 and 3 yields {"2", "3"}.
    std::vector<std::string> items = listed(list->partNamed("first"));
    for (auto& item : listed(list->partNamed("next"))) items.push_back(std::move(item));
    return items;
}

// The importer must tolerate all of these: CRLF line ends, a REM line, album-level PERFORMER and
// TITLE, a track-level PERFORMER, an INDEX 00 pregap, and trailing spaces after the last time.
const char kThreeTracks[] =
    "REM GENRE Pop\r\n"
    "PERFORMER \"Someone\"\r\n"
    "TITLE \"The Album\"\r\n"
    "FILE \"disc.wav\" WAVE\r\n"
    "  TRACK 01 AUDIO\r\n"
    "    TITLE \"One\"\r\n"
    "    PERFORMER \"Someone\"\r\n"
    "    INDEX 01 00:00:00\r\n"
    "  TRACK 02 AUDIO\r\n"
    "    TITLE \"Two\"\r\n"
    "    INDEX 00 04:08:00\r\n"
    "    INDEX 01 04:10:33\r\n"
    "  TRACK 03 AUDIO\r\n"
    "    TITLE \"Three\"\r\n"
    "    INDEX 01 08:01:00   \r\n";

TEST(CueTextTest, TimesAndPieces) {
    // Empty pieces are kept before, between and after separators, so n separators give n + 1
    // pieces.
    EXPECT_EQ(splitText("a::b", ":"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(splitText("abc", ":"), (std::vector<std::string>{"abc"}));
    EXPECT_EQ(splitText(":", ":"), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(splitText("x\"y\"z", "\""), (std::vector<std::string>{"x", "y", "z"}));

    EXPECT_EQ(minSecToMs(" 3:27"), 207000);
    // Only minutes and seconds count: 3 * 60 + 25 = 205 s, and the third piece is ignored.
    EXPECT_EQ(minSecToMs("03:25:40"), 205000);
    EXPECT_EQ(minSecToMs("66:40"), 4000000);
    // With no colon there is no minutes:seconds pair, so the result is -1.
    EXPECT_EQ(minSecToMs("12"), -1);
    EXPECT_EQ(minSecToMs("a:b"), -1);

    EXPECT_EQ(cueTimeFrames("02:03:74"), (2 * 60 + 3) * 75 + 74);  // starts at 123.9867 s
    EXPECT_EQ(cueTimeFrames("00:00:00"), 0);
    EXPECT_EQ(cueTimeFrames("x:00:00"), -1);
    // Lengths are whole seconds, cut down: 250 * 75 + 33 = 18 783 frames is 250.44 s, giving 250.
    EXPECT_EQ(cueLengthSeconds("04:10:33", "00:00:00"), 250);
    // 481 * 75 - 18 783 = 17 292 frames, which is 230.56 s, cut to 230.
    EXPECT_EQ(cueLengthSeconds("08:01:00", "04:10:33"), 230);  // 230.56 s
    EXPECT_EQ(cueLengthSeconds("00:00:00", "00:00:00"), 0);

    // Minutes are padded to two places with a space, seconds with a zero.
    EXPECT_EQ(cueLengthText(207), " 3:27");
    EXPECT_EQ(cueLengthText(754), "12:34");
    EXPECT_EQ(cueLengthText(4000), "66:40");
    // A value a hair under 239 shows as 3:59, not 3:58, so tiny floating-point shortfalls do not
    // lose a second. A negative length clamps to zero.
    EXPECT_EQ(cueLengthText(238.9999999), " 3:59");
    EXPECT_EQ(cueLengthText(-3), " 0:00");
}

TEST_F(CueImportTest, ThreeTracksOfATwelveMinuteImageGetTheirExactLengths) {
    writeWav(dir / "disc.wav", 720);
    import("album.cue", kThreeTracks);
    // No message at all: the pregap, the REM line and the extra PERFORMER lines are not problems.
    ASSERT_TRUE(host.messages.empty());
    ASSERT_EQ(list.size(), 3u);
    // 250.44 s, 230.56 s and 239 s: nothing cut, frames counted.
    EXPECT_EQ(lengths(), (std::vector<std::string>{" 4:10", " 3:50", " 3:59"}));

    const std::string source = (dir / "disc.wav").string();
    // Track 2 starts at its INDEX 01 time, 04:10:33, not its INDEX 00. The last track's end of -1
    // means it runs to the end of the source.
    const std::int64_t starts[] = {0, 250 * 75 + 33, 481 * 75};
    const std::int64_t ends[] = {250 * 75 + 33, 481 * 75, -1};
    const char* titles[] = {"One", "Two", "Three"};
    double total = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        const AudioListRow& row = list[k];
        SCOPED_TRACE(k);
        EXPECT_EQ(row.fileName, titles[k]);
        // Cue rows show "unknown" size and image 11, whatever their source.
        EXPECT_EQ(row.sizeText, "unknown");
        EXPECT_EQ(row.typeText, "cue");
        EXPECT_EQ(row.folder, folder());
        EXPECT_EQ(row.imageIndex, 11);
        EXPECT_FALSE(row.ticked);
        const CueTrack* track = cueSlotOfRow(row);
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(track->sourceFile, source);
        EXPECT_EQ(track->startFrames, starts[k]);
        EXPECT_EQ(track->endFrames, ends[k]);
        total += track->lengthSeconds;
    }
    // Every second of the image belongs to exactly one track.
    EXPECT_NEAR(total, 720.0, 1e-9);
    // Consecutive tracks meet at the same sample.
    EXPECT_EQ(CueTrack::toSample(list[0].cueTrack.endFrames, 44100),
              CueTrack::toSample(list[1].cueTrack.startFrames, 44100));
    // 44100 / 75 = 588 samples per frame, so the position is exact: 250 * 44100 + 33 * 588 = 11
    // 044 404.
    EXPECT_EQ(CueTrack::toSample(starts[1], 44100), 250 * 44100 + 33 * 588);

    // The table records the first source and one entry per track, with each start kept as the text
    // the sheet wrote.
    EXPECT_EQ(table.sourceFile, source);
    EXPECT_EQ(table.trackCount, 3);
    EXPECT_EQ(table.entries[1].title, "Two");
    EXPECT_EQ(table.entries[1].startText, "04:10:33");
    // A row that did not come from a sheet has no track.
    EXPECT_EQ(cueSlotOfRow(AudioListRow{}), nullptr);
}

TEST_F(CueImportTest, LastTrackLengthComesFromTheSourcesOwnReader) {
    // Two tracks; the second runs from 1 s to the end of each 3-second fixture.
    for (const char* fixture :
         {"sine_44100_stereo.flac", "sine_44100_stereo.ogg", "sine_44100_stereo.wv",
          "sine_44100_stereo.ape", "sine_44100_stereo_cbr.mp3", "sine_44100_stereo.wma",
          "sine_44100_stereo.mpc", "sine_44100_stereo.aac"}) {
        SCOPED_TRACE(fixture);
        list.rows().clear();
        fs::path source = testsupport::fixture(fixture);
        // The duration is taken from the same reader the import picks for this type, so the
        // expected length can match to 1e-9.
        StreamInfoReader& reader = readers.reader(findFormat(typeTextOf(source.string()))->format);
        reader.readFile(source);
        ASSERT_TRUE(reader.isValid());
        double duration = reader.durationSeconds();
        import("image.cue", "FILE \"" + source.string() +
                                "\" WAVE\n"
                                "TRACK 01 AUDIO\n TITLE \"a\"\n INDEX 01 00:00:00\n"
                                "TRACK 02 AUDIO\n TITLE \"b\"\n INDEX 01 00:01:00\n");
        ASSERT_EQ(list.size(), 2u);
        // Track 2 starts at 00:01:00, one second in, so its length is the whole duration less 1.
        EXPECT_NEAR(list[1].cueTrack.lengthSeconds, duration - 1, 1e-9);
        EXPECT_GT(list[1].cueTrack.lengthSeconds, 1.5);
        EXPECT_EQ(list[1].cueTrack.endFrames, -1);
        // The fixtures last about three seconds, so the text is " 0:0" plus one digit. Adding
        // 0.0005 before truncating accepts a duration a hair under a whole second, as the
        // 238.9999999 case does.
        EXPECT_EQ(list[1].lengthText, " 0:0" + std::to_string(int(duration - 1 + 0.0005)));
    }
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(CueImportTest, SheetsInGb18030AndInUtf8WithBomReadAlike) {
    // The source name is not ASCII, so the FILE line only resolves if the sheet's bytes are
    // decoded correctly.
    writeWav(dir / "光盘.wav", 10);
    const std::string sheet =
        "FILE \"光盘.wav\" WAVE\nTRACK 01 AUDIO\nTITLE \"晚安\"\n"
        "INDEX 01 00:00:00\nTRACK 02 AUDIO\nTITLE \"早安\"\n"
        "INDEX 01 00:05:00\n";
    // The same sheet, once converted to GB18030 and once as UTF-8 behind a byte order mark, must
    // give identical rows.
    for (const std::string& bytes :
         {textcodec::convert(sheet, "UTF-8", "GB18030"), "\xEF\xBB\xBF" + sheet}) {
        list.rows().clear();
        import("chinese.cue", bytes);
        EXPECT_TRUE(host.messages.empty());
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0].fileName, "晚安");
        EXPECT_EQ(list[1].fileName, "早安");
        EXPECT_EQ(list[1].cueTrack.sourceFile, (dir / "光盘.wav").string());
        // Track 2 runs from 5 s to the end of the 10-second image.
        EXPECT_EQ(list[1].lengthText, " 0:05");
    }
}

TEST_F(CueImportTest, EachTrackLiesInTheFileLineBeforeIt) {
    writeWav(dir / "a.wav", 10);
    fs::create_directory(dir / "sub");
    writeWav(dir / "sub" / "b.wav", 5);
    import("two.cue",
           "FILE \"a.wav\" WAVE\n"
           "  TRACK 01 AUDIO\n    TITLE \"A1\"\n    INDEX 01 00:00:00\n"
           "  TRACK 02 AUDIO\n    TITLE \"A2\"\n    INDEX 01 00:04:00\n"
           "FILE \"sub\\b.wav\" WAVE\n"
           "  TRACK 03 AUDIO\n    TITLE \"B1\"\n    INDEX 00 00:00:00\n    INDEX 01 00:01:00\n");
    ASSERT_TRUE(host.messages.empty());
    ASSERT_EQ(list.size(), 3u);
    // Track 2 is the last on a.wav, so it runs to that file's end: 10 - 4 = 6 s. Track 3 starts at
    // its INDEX 01, 1 s into the 5-second b.wav, leaving 4 s.
    EXPECT_EQ(lengths(), (std::vector<std::string>{" 0:04", " 0:06", " 0:04"}));
    EXPECT_EQ(list[1].cueTrack.sourceFile, (dir / "a.wav").string());
    EXPECT_EQ(list[1].cueTrack.endFrames, -1);
    // The backslash in the FILE name is taken as a folder separator, and the row's folder follows
    // its own source, not the sheet.
    EXPECT_EQ(list[2].cueTrack.sourceFile, (dir / "sub" / "b.wav").string());
    EXPECT_EQ(list[2].cueTrack.startFrames, 75);
    EXPECT_EQ(list[2].folder, (dir / "sub").string() + "/");
    // The table's sourceFile keeps the first FILE line's source, while each entry keeps its own.
    EXPECT_EQ(table.sourceFile, (dir / "a.wav").string());
    EXPECT_EQ(table.entries[2].sourceFile, (dir / "sub" / "b.wav").string());
}

TEST_F(CueImportTest, ProblemsWithTheSourceShowOneMessageAndAddNothing) {
    writeWav(dir / "there.wav", 2);
    struct Case {
        const char* sheet;
        MessageId said;
        std::string file;  // the file it names; empty: none
    };
    // The last two cases name the sheet itself, since they have no source file to name.
    const std::string sheet = (dir / "bad.cue").string();
    // In the third case a missing later source rejects the whole sheet, including the tracks on
    // the existing there.wav.
    const Case cases[] = {
        {"FILE \"disc.BIN\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         MessageId::CueBinUnsupported, ""},
        {"FILE \"gone.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", MessageId::FileDoesNotExist,
         (dir / "gone.wav").string()},
        {"FILE \"there.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
         "FILE \"later.wav\" WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n",
         MessageId::FileDoesNotExist, (dir / "later.wav").string()},
        {"TRACK 01 AUDIO\nINDEX 01 00:00:00\n", MessageId::CueNoFileLine, sheet},
        {"FILE \"\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", MessageId::CueFileLineNoName,
         sheet},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sheet);
        host.messages.clear();
        import("bad.cue", c.sheet);
        // Exactly one Information message per sheet, and no rows are added.
        ASSERT_EQ(host.messages.size(), 1u);
        if (c.file.empty())
            EXPECT_TRUE(shows(host.messages[0], MessageKind::Information, c.said));
        else
            EXPECT_TRUE(
                shows(host.messages[0], MessageKind::Information, c.said, {{"file", c.file}}));
        EXPECT_TRUE(list.empty());
    }
}

TEST_F(CueImportTest, TrackNumbersNeedTwoDigitsAndTitlesAreSearchedOnwards) {
    writeWav(dir / "disc.wav", 10);
    // TRACK 1 is not recognised, so TRACK 02 is never looked for either.
    import("loose.cue",
           "FILE disc.wav WAVE\nTRACK 1 AUDIO\nTITLE \"x\"\nINDEX 01 00:00:00\n"
           "TRACK 02 AUDIO\nTITLE \"y\"\nINDEX 01 00:02:00\n");
    // Two untitled rows still come out, one per INDEX 01 line, and the unquoted FILE name still
    // resolves.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].fileName, "");
    EXPECT_EQ(list[1].fileName, "");
    list.rows().clear();
    // A track without a TITLE takes the next one in the sheet.
    import("untitled.cue",
           "FILE \"disc.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
           "TRACK 02 AUDIO\nTITLE \"second\"\nINDEX 01 00:02:00\n");
    ASSERT_EQ(list.size(), 2u);
    // The title search runs forward from the TRACK line, so untitled track 1 picks up track 2's
    // TITLE "second".
    EXPECT_EQ(list[0].fileName, "second");
    EXPECT_TRUE(host.messages.empty());
}

// Every sheet starts with no titles: one whose TRACK lines are not recognised never shows the
// titles of the sheet read before it.
TEST_F(CueImportTest, ASheetNeverTakesTitlesLeftByAnEarlierOne) {
    writeWav(dir / "disc.wav", 10);
    import("titled.cue",
           "FILE \"disc.wav\" WAVE\nTRACK 01 AUDIO\nTITLE \"Alpha\"\nINDEX 01 00:00:00\n"
           "TRACK 02 AUDIO\nTITLE \"Beta\"\nINDEX 01 00:02:00\n");
    // Three sheets: a single-digit number, doubled spaces around a number, and no TRACK lines at
    // all. Each still gives two rows from its INDEX lines.
    const char* const unrecognised[] = {
        "FILE \"disc.wav\" WAVE\nTRACK 1 AUDIO\nTITLE \"x\"\nINDEX 01 00:00:00\n"
        "TRACK 2 AUDIO\nTITLE \"y\"\nINDEX 01 00:02:00\n",
        "FILE \"disc.wav\" WAVE\nTRACK  01  AUDIO\nINDEX 01 00:00:00\n"
        "TRACK  02  AUDIO\nINDEX 01 00:02:00\n",
        "FILE \"disc.wav\" WAVE\nINDEX 01 00:00:00\nINDEX 01 00:02:00\n",
    };
    for (const char* sheet : unrecognised) {
        list.rows().clear();
        import("other.cue", sheet);
        ASSERT_EQ(list.size(), 2u) << sheet;
        EXPECT_EQ(list[0].fileName, "") << sheet;
        EXPECT_EQ(list[1].fileName, "") << sheet;
        // The table entry is cleared too, not only the row texts, even though titled.cue filled
        // entry 0 with Alpha.
        EXPECT_EQ(table.entries[0].title, "") << sheet;
    }
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(CueImportTest, MoreThanAHundredTracksKeepTheFirstHundred) {
    writeWav(dir / "long.wav", 120);
    std::string sheet = "FILE \"long.wav\" WAVE\n";
    // Track k starts k - 1 seconds in, written as minutes and seconds, so track 101 starts at
    // 01:40:00 = 100 s.
    for (int k = 1; k <= 105; ++k) {
        char text[96];
        // %.2d pads to two digits; tracks 100 to 105 get three.
        std::snprintf(text, sizeof text, "TRACK %.2d AUDIO\nTITLE \"T%d\"\nINDEX 01 %.2d:%.2d:00\n",
                      k, k, (k - 1) / 60, (k - 1) % 60);
        sheet += text;
    }
    import("many.cue", sheet);
    ASSERT_EQ(list.size(), 100u);
    EXPECT_EQ(list[99].fileName, "T100");
    // The hundredth track still ends where the hundred-and-first begins.
    EXPECT_EQ(list[99].cueTrack.endFrames, 100 * 75);
    EXPECT_EQ(list[99].lengthText, " 0:01");
    EXPECT_EQ(table.trackCount, 100);
    // The cut is reported as Information, with the sheet path and the counts 105 read, 100 added
    // and 5 skipped.
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(shows(host.messages[0], MessageKind::Information, MessageId::CueTracksSkipped,
                      {{"file", (dir / "many.cue").string()},
                       {"total", "105"},
                       {"added", "100"},
                       {"skipped", "5"}}));
}

TEST_F(CueImportTest, BadTrackTimesAreNamedInOneMessageAndLeftOut) {
    writeWav(dir / "disc.wav", 10);
    struct Case {
        const char* what;
        std::vector<const char*> starts;   // the INDEX 01 times of tracks 1, 2, ...
        std::vector<std::string> kept;     // the titles ("T1", "T2", ...) of the rows added
        std::vector<std::string> lengths;  // their length texts
        std::vector<std::string> badTracks;  // as the message names them; none: no message
    };
    // In "out of order" the message names track 2, yet T1 still ends at 5 s, where track 2 began,
    // and T3 runs from 3 s to the 10 s end. With equal starts the earlier track, 1, is named, and
    // T2 keeps 2 s to 6 s.
    const Case cases[] = {
        {"in order", {"00:00:00", "00:04:00"}, {"T1", "T2"}, {" 0:04", " 0:06"}, {}},
        {"out of order",
         {"00:00:00", "00:05:00", "00:03:00"},
         {"T1", "T3"},
         {" 0:05", " 0:07"},
         {"2"}},
        {"equal", {"00:02:00", "00:02:00", "00:06:00"}, {"T2", "T3"}, {" 0:04", " 0:04"}, {"1"}},
        {"at the end", {"00:00:00", "00:10:00"}, {"T1"}, {" 0:10"}, {"2"}},
        {"past the end", {"00:00:00", "00:20:00"}, {"T1"}, {" 0:10"}, {"2"}},
        {"frames past 74",
         {"00:00:00", "00:00:99", "00:05:00"},
         {"T1", "T3"},
         {" 0:05", " 0:05"},
         {"2"}},
        {"seconds past 59", {"00:00:00", "00:60:00"}, {"T1"}, {" 0:10"}, {"2"}},
        {"not a time", {"00:00:00", "soon", "1:2:3:4"}, {"T1"}, {" 0:10"}, {"2", "3"}},
        // Minutes that overflow 64 bits once turned into samples.
        {"huge", {"00:00:00", "99999999999:00:00"}, {"T1"}, {" 0:10"}, {"2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        list.rows().clear();
        host.messages.clear();
        std::string sheet = "FILE \"disc.wav\" WAVE\n";
        // "TRACK 0" plus the number keeps two digits for the up to three tracks a case lists.
        for (std::size_t k = 0; k < c.starts.size(); ++k)
            sheet += "TRACK 0" + std::to_string(k + 1) + " AUDIO\nTITLE \"T" +
                     std::to_string(k + 1) + "\"\nINDEX 01 " + c.starts[k] + "\n";
        import("times.cue", sheet);
        std::vector<std::string> titles;
        for (const auto& row : list.rows()) titles.push_back(row.fileName);
        EXPECT_EQ(titles, c.kept);
        EXPECT_EQ(lengths(), c.lengths);
        for (const auto& row : list.rows()) {
            // Whatever is dropped, every kept row has a positive length and starts within the
            // 10-second image, at most 750 frames.
            EXPECT_GT(row.cueTrack.lengthSeconds, 0);
            EXPECT_LE(row.cueTrack.startFrames, 10 * 75);
        }
        if (c.badTracks.empty()) {
            EXPECT_TRUE(host.messages.empty());
            continue;
        }
        ASSERT_EQ(host.messages.size(), 1u);
        // Bad times are an Error, unlike the Information messages for source problems and skipped
        // tracks, and all bad tracks share a single message.
        EXPECT_TRUE(shows(host.messages[0], MessageKind::Error, MessageId::CueBadTrackTimes,
                          {{"file", (dir / "times.cue").string()}}));
        // The tracks part is a join list of track numbers flattened by listed, so "not a time"
        // gives {"2", "3"}.
        EXPECT_EQ(listed(host.messages[0].message.partNamed("tracks")), c.badTracks);
    }
}

TEST(CueTrackTest, SamplePositionsNeverOverflow) {
    // 44100 is a multiple of 75, so this product divides exactly.
    EXPECT_EQ(CueTrack::toSample(250 * 75 + 33, 44100), 250 * 44100 + 33 * 588);
    // Division rounds to the nearest sample by adding 37, just under half of 75. 768000 / 75 = 10
    // 240, so this case is exact either way.
    EXPECT_EQ(CueTrack::toSample(74, 768000), (74 * 768000 + 37) / 75);
    // The longest time a sheet can write: the exact product needs more than 64 bits.
    const std::int64_t huge = cueTimeFrames("999999999999:59:74");
    ASSERT_GT(huge, 0);
    // The product saturates at INT64_MAX rather than wrapping.
    EXPECT_EQ(CueTrack::toSample(huge, 768000), INT64_MAX);
    // At 1 Hz nothing overflows, and the rounding to nearest still applies.
    EXPECT_EQ(CueTrack::toSample(huge, 1), (huge + 37) / 75);
}

TEST_F(CueImportTest, OnlyRegularFilesOfSaneSizeAreRead) {
    writeWav(dir / "disc.wav", 10);
    // A folder, a FIFO and a symlink to /dev/zero are not regular files. /dev/zero never ends, so
    // it could not be read whole.
    fs::create_directory(dir / "folder.cue");
    ASSERT_EQ(::mkfifo((dir / "fifo.cue").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero.cue");
    // Blank lines of a sheet padded beyond any real one.
    writeText(dir / "huge.cue", "FILE \"disc.wav\" WAVE\n" + std::string((4 << 20) + 1, '\n'));
    // Just over 4 MiB counts as too large. All four cases give an Error naming the sheet and add
    // no row.
    const std::pair<const char*, MessageId> cases[] = {
        {"folder.cue", MessageId::CueNotReadable},
        {"fifo.cue", MessageId::CueNotReadable},
        {"zero.cue", MessageId::CueNotReadable},
        {"huge.cue", MessageId::CueTooLarge},
    };
    for (const auto& [name, said] : cases) {
        SCOPED_TRACE(name);
        host.messages.clear();
        const std::string path = (dir / name).string();
        importCue(path, table, list, host, readers);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_TRUE(shows(host.messages[0], MessageKind::Error, said, {{"file", path}}));
        EXPECT_TRUE(list.empty());
    }
    // Just under the bound is still read.
    host.messages.clear();
    import("padded.cue", "FILE \"disc.wav\" WAVE\n" + std::string(3 << 20, '\n') +
                             "TRACK 01 AUDIO\nINDEX 01 00:00:00\n");
    // 3 MiB of blank lines is under the bound, and the track after them is still found.
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(list.size(), 1u);
}

TEST_F(CueImportTest, KeywordsAreReadWithoutRegardToCase) {
    writeWav(dir / "disc.wav", 10);
    import("lower.cue",
           "file \"disc.wav\" wave\n  track 01 audio\n    title \"Quiet\"\n    index 01 00:00:00\n"
           "  Track 02 Audio\n    Title \"Loud\"\n    Index 01 00:04:00\n");
    EXPECT_TRUE(host.messages.empty());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].fileName, "Quiet");
    EXPECT_EQ(list[1].fileName, "Loud");
    EXPECT_EQ(list[1].cueTrack.sourceFile, (dir / "disc.wav").string());
    // Lower- and mixed-case keywords give the same two tracks, 4 s and 6 s, as upper case would.
    EXPECT_EQ(lengths(), (std::vector<std::string>{" 0:04", " 0:06"}));
}

TEST_F(CueImportTest, LargeSheetsStayCheapAndKeepTheHundredTrackRule) {
    // 40 000 untitled tracks, or 5 000 FILE lines, once took tens of seconds; the result still
    // follows the usual rules. Track k starts at k - 1 seconds.
    writeWav(dir / "disc.wav", 120);
    // Track k starts k - 1 s in, so track 101 starts at 100 s and the hundredth track ends at 7500
    // frames.
    auto start = [](int k) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2d:%.2d:00", (k - 1) / 60, (k - 1) % 60);
        return std::string(text);
    };
    for (bool fileLines : {false, true}) {
        SCOPED_TRACE(fileLines);
        list.rows().clear();
        host.messages.clear();
        // Every track is numbered 01, and repeated numbers still count as separate tracks toward
        // the hundred.
        const int tracks = fileLines ? 5000 : 40000;
        std::string sheet = "FILE \"disc.wav\" WAVE\n";
        for (int k = 1; k <= tracks; ++k)
            sheet += std::string(fileLines ? "FILE \"disc.wav\" WAVE\n" : "") +
                     "TRACK 01 AUDIO\nINDEX 01 " + start(k) + "\n";
        import("large.cue", sheet);
        EXPECT_EQ(table.trackCount, 100);
        ASSERT_EQ(list.size(), 100u);
        EXPECT_EQ(list[99].cueTrack.endFrames, 100 * 75);
        ASSERT_EQ(host.messages.size(), 1u);
        // Only the skipped count is checked: every track beyond the hundredth.
        EXPECT_TRUE(shows(host.messages[0], MessageKind::Information, MessageId::CueTracksSkipped,
                          {{"skipped", std::to_string(tracks - 100)}}));
    }
}

TEST(CueWorkspaceTest, RowsKeepTheirTracksAfterDeletionsAndFurtherSheets) {
    testsupport::TempDir dir;
    RecordingHost host;
    Workspace ws(host);
    writeWav(dir / "a.wav", 20);
    writeWav(dir / "b.wav", 30);
    writeText(dir / "a.cue",
              "FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nTITLE \"a1\"\nINDEX 01 00:00:00\n"
              "TRACK 02 AUDIO\nTITLE \"a2\"\nINDEX 01 00:08:00\n");
    writeText(dir / "b.cue",
              "FILE \"b.wav\" WAVE\nTRACK 01 AUDIO\nTITLE \"b1\"\nINDEX 01 00:00:00\n"
              "TRACK 02 AUDIO\nTITLE \"b2\"\nINDEX 01 00:12:50\n");
    // A plain media row comes first, so cue rows do not start at index 0.
    ws.addOneFile(testsupport::fixture("sine_44100_stereo.wav").string());
    ws.addOneFile((dir / "a.cue").string());
    ws.addOneFile((dir / "b.cue").string());
    ws.addOneFile((dir / "a.cue").string());  // the same sheet again adds its tracks again
    ASSERT_TRUE(host.messages.empty());
    // 1 + 2 + 2 + 2 rows: the wav, two tracks from a.cue, two from b.cue and two from a.cue again.
    ASSERT_EQ(ws.audioList.size(), 7u);

    ws.audioList[0].selected = true;  // the file row in front
    ws.audioList[1].selected = true;  // a1
    // Deleting the file row and a1 moves every other row up without changing which track each
    // carries.
    ws.audioList.deleteSelected();

    struct Expect {
        const char* title;
        const char* source;
        std::int64_t start, end;
    };
    // a2 starts at 8 * 75 = 600 frames. b2 starts at 00:12:50, which is 12 * 75 + 50 = 950, where
    // b1 ends.
    const Expect expected[] = {{"a2", "a.wav", 600, -1},
                               {"b1", "b.wav", 0, 950},
                               {"b2", "b.wav", 950, -1},
                               {"a1", "a.wav", 0, 600},
                               {"a2", "a.wav", 600, -1}};
    ASSERT_EQ(ws.audioList.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const CueTrack* track = cueSlotOfRow(ws.audioList[i]);
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(ws.audioList[i].fileName, expected[i].title);
        EXPECT_EQ(track->sourceFile, (dir / expected[i].source).string());
        EXPECT_EQ(track->startFrames, expected[i].start);
        EXPECT_EQ(track->endFrames, expected[i].end);
    }
    // The shared table reflects only the last sheet read, a.cue, yet the b.cue rows above still
    // point at b.wav, so rows keep their own track data.
    EXPECT_EQ(ws.cueTracks.sourceFile, (dir / "a.wav").string());
}

}  // namespace
