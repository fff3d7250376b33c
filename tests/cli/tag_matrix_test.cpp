// Every source kind's tags into every output kind with tags, through the CLI, read back by
// mutagen (tests/tags/tag_matrix.py writes the sources' tags and reads the outputs' back).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Fields = std::multimap<std::string, std::string>;

const char* const kPython = "/usr/bin/python3";

// Builds the helper script's path from QUILLATONE_SOURCE_DIR, so both SetUp and dump call the same
// script whatever the working folder.
std::string script() {
    return std::string(QUILLATONE_SOURCE_DIR) + "/tests/tags/tag_matrix.py";
}

// Stderr is merged into the returned text, so a failing command's own messages appear in the
// failure. A nonzero status fails the test but still returns the output, so callers carry on and
// report further differences.
std::string run(const std::string& command) {
    int status = -1;
    std::string out = testsupport::runCommand(command + " 2>&1", &status);
    EXPECT_EQ(status, 0) << command << "\n" << out;
    return out;
}

// Parses the script's "field<TAB>value" lines into a multimap, so a field printed twice stays
// visible and the matrix test can check its count. A line without a tab is dropped, and the value
// is everything after the first tab.
Fields dump(const std::string& kind, const fs::path& file) {
    Fields fields;
    std::istringstream in(run(std::string(kPython) + " " + testsupport::shellQuote(script()) +
                              " dump " + kind + " " + testsupport::shellQuote(file.string())));
    for (std::string line; std::getline(in, line);) {
        auto tab = line.find('\t');
        if (tab != std::string::npos) fields.emplace(line.substr(0, tab), line.substr(tab + 1));
    }
    return fields;
}

// The test tag of tests/tags/tag_matrix.py, as its dump prints it.
const std::string kLyrics = [] {
    // The "\\n" is a backslash and an n, not a line break. dump splits its output with getline, so
    // a real line break inside a value would cut it into two lines.
    std::string text = "第一行 line one\\n";
    for (int i = 0; i < 40; ++i) text += "歌词 lyrics ";
    return text + "\\n最后一行 last line";
}();
// Iterated in key order, so the list of fields that arrived comes out alphabetical. Its size (14)
// is the count that makes a cell read "all 14".
const std::map<std::string, std::string> kFull = {
    {"title", "Title 标题"},
    {"artist", "Artist 歌手"},
    {"album", "Album 专辑"},
    {"date", "2004-05-06"},
    {"genre", "Jazz"},
    {"comment", "Comment 评论"},
    {"track", "3"},
    {"tracktotal", "12"},
    {"disc", "1"},
    {"disctotal", "2"},
    {"albumartist", "Album Artist 专辑歌手"},
    {"composer", "Composer 作曲"},
    {"lyrics", kLyrics},
    {"picture", "cover"},
};

struct SourceKind {
    const char* kind;
    const char* fixture;
    std::set<std::string> carries;  // empty: every field of kFull
    bool replayGain = false;        // a lossless source with a ReplayGain value
};

// Serves both as the mp3v1 source's carried fields and the ID3v1 output's held fields, so that
// pair expects exactly these seven.
const std::set<std::string> kId3v1Fields = {"title", "artist",  "album", "date",
                                            "genre", "comment", "track"};

// Order matters: SetUp appends to `sources` in this order, convertAll pairs kSources[i] with
// sources[i], and the cue test takes sources[2] as the mp3v24 file. mp3v1 through mp3v24 share one
// fixture and stay apart only through their "src_" names.
const std::vector<SourceKind> kSources = {
    {"mp3v1", "sine_22050_mono_cbr.mp3", kId3v1Fields},
    {"mp3v23", "sine_22050_mono_cbr.mp3", {}},
    {"mp3v24", "sine_22050_mono_cbr.mp3", {}},
    {"ogg", "noise_32000_mono.ogg", {}},
    {"flac", "sine_44100_stereo.flac", {}},
    {"ape", "noise_32000_mono.ape", {}, true},
    {"wv", "noise_32000_mono.wv", {}, true},
    {"mpc", "sine_44100_stereo.mpc", {}},
    {"spx", "speech_16000_mono.spx", {}},
    {"aac", "sine_44100_stereo.aac", {}},
    {"wma",
     "sine_22050_mono.wma",
     {"title", "artist", "album", "date", "genre", "comment", "track", "disc", "disctotal",
      "albumartist", "composer", "lyrics", "picture"}},
    {"wav",
     "sine_22050_mono.wav",
     {"title", "artist", "album", "date", "genre", "comment", "track", "tracktotal"}},
    {"m4a", "sine_44100_stereo.m4a", {}},
};

struct OutputKind {
    const char* label;
    const char* to;        // the CLI's --to
    const char* settings;  // the settings file
    const char* dumpKind;
    std::set<std::string> holds;  // empty: every field of kFull
    bool yearOnly = false;        // the date's year alone
    bool credit = false;          // the comment is followed by the converter's credit
};

// mp3 appears twice, once with ID3v1 turned on in its settings. convertAll therefore names its
// folder and settings file after dumpKind as well as `to`; otherwise the two runs would share
// them.
const std::vector<OutputKind> kOutputs = {
    {"mp3 ID3v2", "mp3", "", "id3", {}, true, true},
    {"mp3 ID3v1", "mp3", "[mp3]\nid3v1=1\n", "id3v1", kId3v1Fields, true, false},
    {"ogg", "ogg", "", "ogg", {}, false, true},
    {"wma",
     "wma",
     "",
     "asf",
     {"title", "artist", "album", "date", "genre", "comment", "track", "disc", "disctotal",
      "albumartist", "composer", "lyrics", "picture"}},
    {"ape", "ape", "", "ape", {}},
    {"flac", "flac", "", "flac", {}, false, true},
    {"opus", "opus", "", "opus", {}, false, true},
    {"m4a", "m4a", "", "mp4", {}, false, true},
};

// An empty set accepts every field, so a field is expected only when the source carries it and the
// output holds it.
bool has(const std::set<std::string>& set, const std::string& field) {
    return set.empty() || set.count(field) > 0;
}

class TagMatrixTest : public ::testing::Test {
protected:
    // The mutagen check comes first: GTEST_SKIP here skips the test body before any file is made.
    // The failed ASSERT on the CLI path likewise ends SetUp early.
    void SetUp() override {
        int status = -1;
        testsupport::runCommand(std::string(kPython) + " -c 'import mutagen' 2>/dev/null", &status);
        if (status != 0) GTEST_SKIP() << "mutagen is not installed (scripts/setup installs it)";
        cli = std::getenv("QUILLATONE_CLI");
        ASSERT_NE(cli, nullptr);
        const std::string cover = testsupport::fixture("cover.png").string();
        for (const auto& s : kSources) {
            fs::path fixture = testsupport::fixture(s.fixture);
            // For example, kind "flac" with sine_44100_stereo.flac gives sources/src_flac.flac.
            // Distinct stems keep every output apart in the shared folder.
            fs::path source =
                dir / "sources" / (std::string("src_") + s.kind + fixture.extension().string());
            fs::create_directories(source.parent_path());
            fs::copy_file(fixture, source);
            run(std::string(kPython) + " " + testsupport::shellQuote(script()) + " tag " + s.kind +
                " " + testsupport::shellQuote(source.string()) + " " +
                testsupport::shellQuote(cover));
            sources.push_back(source);
        }
        // sha1sum prints the 40 hex digits first, and picture values are checked to end with them.
        coverSha = run("sha1sum " + testsupport::shellQuote(cover)).substr(0, 40);
    }

    // Converts every source to one output kind; the outputs by source kind.
    std::map<std::string, fs::path> convertAll(const OutputKind& o) {
        const fs::path out = dir / (std::string("out_") + o.to + "_" + o.dumpKind);
        const fs::path ini = dir / (std::string(o.dumpKind) + ".ini");
        // An empty `settings` string still writes a file, so every run passes a real --settings
        // path.
        std::ofstream(ini) << o.settings;
        std::string command = testsupport::shellQuote(cli) + " convert --to " + o.to + " --out " +
                              testsupport::shellQuote(out.string()) + " --settings " +
                              testsupport::shellQuote(ini.string());
        // Every source goes into one CLI call per output kind, so the CLI runs once for each
        // column.
        for (const auto& source : sources)
            command += " " + testsupport::shellQuote(source.string());
        run(command);
        std::map<std::string, fs::path> outputs;
        // Predicts each output's name from its source's stem, for example
        // out_flac_flac/src_mp3v1.flac. It relies on kSources and sources having the same order.
        for (std::size_t i = 0; i < kSources.size(); ++i)
            outputs[kSources[i].kind] = out / sources[i].stem().concat(std::string(".") + o.to);
        return outputs;
    }

    const char* cli = nullptr;
    testsupport::TempDir dir;
    std::vector<fs::path> sources;
    std::string coverSha;
};

TEST_F(TagMatrixTest, EverySourceKindsTagsArriveInEveryOutputKind) {
    std::ostringstream matrix;
    matrix << "| source \\ output |";
    for (const auto& o : kOutputs) matrix << " " << o.label << " |";
    matrix << "\n|---|";
    for (std::size_t i = 0; i < kOutputs.size(); ++i) matrix << "---|";
    std::map<std::string, std::map<std::string, std::string>> cells;

    for (const auto& o : kOutputs) {
        const auto outputs = convertAll(o);
        for (const auto& s : kSources) {
            SCOPED_TRACE(std::string(s.kind) + " -> " + o.label);
            ASSERT_TRUE(fs::exists(outputs.at(s.kind)));
            const Fields got = dump(o.dumpKind, outputs.at(s.kind));
            std::string arrived;
            std::size_t arrivedCount = 0;
            for (const auto& [field, value] : kFull) {
                const bool expected = has(s.carries, field) && has(o.holds, field);
                // Fields that are not expected are skipped, not checked as absent, so an output
                // may hold more than the matrix asks.
                const auto found = got.find(field);
                if (!expected) continue;
                if (found == got.end()) {
                    ADD_FAILURE() << field << " did not arrive";
                    continue;
                }
                arrived += (arrived.empty() ? "" : " ") + field;
                ++arrivedCount;
                // Checks that the field arrives exactly once, not doubled by a second tag or a
                // repeated key.
                EXPECT_EQ(got.count(field), 1u) << field;
                std::string want = value;
                // An ID3v2.3 source holds only the year; an ID3 output only takes the year.
                if (field == "date" && (o.yearOnly || std::string(s.kind) == "mp3v1"))
                    want = "2004";
                // The picture is compared by the cover's digest at the end of the dumped value,
                // not by its bytes.
                if (field == "picture")
                    EXPECT_TRUE(found->second.ends_with(coverSha)) << found->second;
                else if (field == "comment" && o.credit)
                    EXPECT_EQ(found->second, want + "\\r\\n转换器: Quillatone");
                else
                    EXPECT_EQ(found->second, want) << field;
            }
            // The source's encoder names its own encoder, never the output's.
            EXPECT_EQ(got.count("encoder"), 0u);
            // ReplayGain only into a lossless output (APE, FLAC) of a lossless source.
            const bool losslessOutput = std::string(o.to) == "ape" || std::string(o.to) == "flac";
            // A source with replayGain set yields one gain field in an APE or FLAC output and none
            // anywhere else.
            EXPECT_EQ(got.count("replaygain_track_gain"), s.replayGain && losslessOutput ? 1u : 0u);
            // For example, mp3v1 into the wma output has the seven ID3v1 fields expected, giving
            // the cell "7: album artist comment date genre title track".
            cells[s.kind][o.label] = arrivedCount == kFull.size()
                                         ? "all " + std::to_string(arrivedCount)
                                         : std::to_string(arrivedCount) + ": " + arrived;
        }
    }
    for (const auto& s : kSources) {
        matrix << "\n| " << s.kind << " |";
        for (const auto& o : kOutputs) matrix << " " << cells[s.kind][o.label] << " |";
    }
    // Printed even when every check passes, so the log shows what reached each output.
    std::cout << matrix.str() << "\n";
}

// A two-track sheet on an untagged WAV and on a tagged MP3: each track's output carries the
// sheet's tags for that track, and the image's picture when it has one, never its title.
TEST_F(TagMatrixTest, CueTracksCarryTheSheetsTagsAndTheImagesPicture) {
    struct Image {
        const char* file;
        fs::path from;
        bool picture;
    };
    // sources[2] is only valid because SetUp builds every source before any test body runs.
    const Image images[] = {{"image.wav", testsupport::fixture("sine_22050_mono.wav"), false},
                            {"image.mp3", sources[2], true}};  // the ID3v2.4-tagged MP3
    for (const auto& image : images) {
        SCOPED_TRACE(image.file);
        const fs::path folder = dir / (std::string("cue_") + image.file);
        fs::create_directories(folder);
        fs::copy_file(image.from, folder / image.file);
        // Times are minutes:seconds:frames, so track 2 starts one second in. Track 2's own
        // PERFORMER should replace the sheet's, and track 1 should fall back to the sheet's.
        std::ofstream(folder / "sheet.cue")
            << "PERFORMER \"Sheet Artist 歌手\"\nTITLE \"Sheet Album 专辑\"\nREM DATE 1999\n"
               "REM GENRE \"Chinese Opera\"\nFILE \""
            << image.file
            << "\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"One 一\"\n    INDEX 01 00:00:00\n"
               "  TRACK 02 AUDIO\n    TITLE \"Two 二\"\n    PERFORMER \"Guest 客人\"\n"
               "    INDEX 01 00:01:00\n";
        std::ofstream(folder / "empty.ini").close();
        // The CLI is expected to print one output path per line. Because run merges stderr, any
        // extra warning line would also break the count of two.
        std::istringstream printed(
            run(testsupport::shellQuote(cli) + " convert --to mp3 --out " +
                testsupport::shellQuote((folder / "out").string()) + " --settings " +
                testsupport::shellQuote((folder / "empty.ini").string()) + " " +
                testsupport::shellQuote((folder / "sheet.cue").string())));
        std::vector<std::string> outputs;
        for (std::string line; std::getline(printed, line);) outputs.push_back(line);
        ASSERT_EQ(outputs.size(), 2u);
        const std::pair<const char*, const char*> tracks[] = {{"One 一", "Sheet Artist 歌手"},
                                                              {"Two 二", "Guest 客人"}};
        for (int i = 0; i < 2; ++i) {
            const Fields got = dump("id3", outputs[i]);
            // A missing field becomes "(none)", so the failure shows the gap instead of reading
            // past the map's end.
            auto value = [&](const char* field) {
                auto found = got.find(field);
                return found == got.end() ? std::string("(none)") : found->second;
            };
            EXPECT_EQ(value("title"), tracks[i].first);
            EXPECT_EQ(value("artist"), tracks[i].second);
            EXPECT_EQ(value("album"), "Sheet Album 专辑");
            EXPECT_EQ(value("albumartist"), "Sheet Artist 歌手");
            EXPECT_EQ(value("date"), "1999");
            EXPECT_EQ(value("genre"), "Chinese Opera");
            // Track numbers run from 1, so index 0 expects "1".
            EXPECT_EQ(value("track"), std::to_string(i + 1));
            EXPECT_EQ(value("tracktotal"), "2");
            EXPECT_EQ(got.count("lyrics"), 0u);  // the image's own tags stay behind
            // Only the MP3 image has a picture; the WAV image's outputs must have none.
            if (image.picture)
                EXPECT_TRUE(value("picture").ends_with(coverSha));
            else
                EXPECT_EQ(got.count("picture"), 0u);
        }
    }
}

}  // namespace
