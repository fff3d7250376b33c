/*
 * Cross-checks every row of kFormatTable against the rest of the program: ReaderSet gives each row
 * its own reader, the resource file lists the row's icon, the open-dialog filter and both order
 * lists carry it once, and its aliases resolve to it. The row's reader must then accept a fixture
 * of that type, and the row must yield summaries in both languages. Two more tests tie the icon
 * list to the rows' image indexes and pin the exact Chinese filter text.
 */
#include "readers/format_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "support/test_support.h"
#include "tags/ogg_vorbis.h"

namespace {

namespace fs = std::filesystem;

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(FormatTableTest, EveryRowHasAReaderAnIconAndAnOpenDialogEntry) {
    TOggVorbis ogg;
    ReaderSet readers(ogg);
    // Reads the resource list as plain text from the source tree; the icon checks are substring
    // searches in it.
    const std::string qrc = fileText(fs::path(QUILLATONE_SOURCE_DIR) / "resources/quillatone.qrc");
    const std::string filter = openDialogFilter(Language::Chinese);
    std::set<const StreamInfoReader*> seen;
    for (const FormatEntry& entry : kFormatTable) {
        const std::string type(entry.typeText);
        SCOPED_TRACE(type);
        StreamInfoReader& reader = entry.reader(readers);
        EXPECT_EQ(&readers.reader(entry.format), &reader);
        // insert sets .second to false when the pointer is already in the set, that is when an
        // earlier row has the same reader.
        EXPECT_TRUE(seen.insert(&reader).second) << "a reader shared by two rows";
        EXPECT_EQ(findFormat(entry.typeText), &entry);

        EXPECT_NE(qrc.find("icons/types/" + type + ".svg"), std::string::npos);
        // The filter holds each row as |label|patterns, so the label built here must match the
        // filter's text byte for byte.
        EXPECT_NE(
            filter.find("|" +
                        openDialogLabel(entry.dialogName, entry.dialogPatterns, Language::Chinese) +
                        "|" + std::string(entry.dialogPatterns)),
            std::string::npos);
        EXPECT_EQ(std::count(kOpenDialogOrder.begin(), kOpenDialogOrder.end(), entry.typeText), 1);
        EXPECT_EQ(std::count(kAllSupportedOrder.begin(), kAllSupportedOrder.end(), entry.typeText),
                  1);

        // The reader of the row reads a file of the type and the row's summary describes it.
        if (entry.format == AudioFormat::Ofr) continue;  // no encoder on Debian for a sample
        // Fixture names follow the type text, except for Speex and MP3, whose samples have other
        // names.
        std::string name = "sine_44100_stereo." + type;
        if (entry.format == AudioFormat::Spx) name = "speech_16000_mono.spx";
        if (entry.format == AudioFormat::Mp3) name = "sine_44100_stereo_cbr.mp3";
        // Each alias of a row reads as that row.
        for (const auto& [alias, aliased] : kTypeAliases)
            if (aliased == entry.typeText) {
                EXPECT_EQ(findFormat(alias), &entry) << alias;
            }
        const fs::path sample = testsupport::fixture(name);
        ASSERT_TRUE(reader.readFile(sample));
        EXPECT_TRUE(reader.isValid());
        // The summary speaks each language: English has no byte beyond ASCII.
        EXPECT_FALSE(entry.infoText(readers, Language::Chinese).empty());
        const std::string english = entry.infoText(readers, Language::English);
        EXPECT_FALSE(english.empty());
        // The cast to unsigned char keeps bytes of 0x80 and above from looking negative where char
        // is signed.
        EXPECT_TRUE(std::all_of(english.begin(), english.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x80;
        })) << english;
    }
}

// The list view draws row.imageIndex from this list: each place shows its own type's icon.
TEST(FormatTableTest, IconOrderFollowsTheImageIndexes) {
    const auto names = typeIconNames();
    // One name beyond the rows: the cue sheet icon, which has no row of its own.
    ASSERT_EQ(names.size(), kFormatTable.size() + 1);
    for (const FormatEntry& entry : kFormatTable)
        EXPECT_EQ(names.at(static_cast<std::size_t>(entry.imageIndex)), entry.typeText);
    EXPECT_EQ(names.at(static_cast<std::size_t>(kCueImageIndex)), kCueTypeText);
    // A set of the same names is as large only when no name repeats.
    EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()).size(), names.size());
}

TEST(FormatTableTest, OpenDialogFilterKeepsItsOrderAndTexts) {
    // The all-supported list puts ogg before mp3 while the per-type entries put MP3 before OGG,
    // and labels join patterns with commas where the filter parts use semicolons.
    EXPECT_EQ(
        openDialogFilter(Language::Chinese),
        "所有支持的文件|*.wav;*.ogg;*.mp3;*.wma;*.ape;*.mpc;*.spx;*.flac;*.aac;*.mp4;*.ofr;*.wv;"
        "*.m4a;*.m4b;*.opus;*.cue|"
        "WAV 文件(*.wav)|*.wav|MP3 文件(*.mp3)|*.mp3|OGG 文件(*.ogg)|*.ogg|WMA 文件(*.wma)|*.wma|"
        "APE 文件(*.ape)|*.ape|MPC 文件(*.mpc)|*.mpc|Speex 文件(*.spx)|*.spx|"
        "Flac 文件(*.flac)|*.flac|AAC 文件(*.aac,*.mp4)|*.aac;*.mp4|"
        "M4A 文件(*.m4a,*.mp4,*.m4b)|*.m4a;*.mp4;*.m4b|Opus 文件(*.opus)|*.opus|"
        "OptimFROG 文件(*.ofr)|*.ofr|WavPack 文件(*.wv)|*.wv|CUE 文件(*.cue)|*.cue");
    const std::string english = openDialogFilter(Language::English);
    EXPECT_TRUE(english.starts_with("All supported files|*.wav;*.ogg;")) << english;
    EXPECT_NE(english.find("|M4A files (*.m4a,*.mp4,*.m4b)|*.m4a;*.mp4;*.m4b|"), std::string::npos);
}

}  // namespace
