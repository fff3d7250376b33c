#include "tags/mp3_tag_writer.h"

#include <gtest/gtest.h>

#include "core/host.h"
#include "core/text_codec.h"
#include "support/message_checks.h"
#include "tags/id3v1.h"
#include "tags/id3v2.h"
#include "tags/tag_set.h"
#include "tags/tag_test_helpers.h"

using namespace tagtest;

namespace {

using testsupport::shows;

class Mp3TagWriterTest : public TagFileTest {
protected:
    Mp3TagWriterTest() : TagFileTest("out.mp3", 2000) { writeFile(file, audio); }
    RecordingHost host;
};

// The comment and genre rules of the ID3v1 tag, read back by our reader.
TEST_F(Mp3TagWriterTest, Id3v1CommentCreditAndGenre) {
    struct Case {
        std::string comment;
        int genreIndex;
        bool withCredit;
        std::string expectedComment;
        int expectedGenre;
        std::string appendedGenre = {};  // a textual genre collection appended and selected
    };
    const std::string credit = kConverterCredit;
    const Case cases[] = {
        // A comment line keeps its CR LF in front of the credit; only trailing bytes go.
        {"Live\r\n", 0, true, "Live\r\n" + credit, 255},
        {"", 148, true, credit, 147},  // entry 148 is "Synthpop", genre 147
        {"Live\r\n", 18, false, "Live", 17},
        // An appended text is the genre of its name, or none outside the table.
        {"", 0, false, "", 17, "Rock"},
        {"", 0, false, "", 255, "Chinese Folk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comment + " " + std::to_string(c.genreIndex));
        writeFile(file, audio);
        TagSet tags;
        tags.title = "Title";
        tags.comment = c.comment;
        tags.genreIndex = c.genreIndex;
        if (!c.appendedGenre.empty()) tags.appendGenre(c.appendedGenre);
        TID3v1 tag;
        tag.setTrack(9);  // kept from collection
        ASSERT_TRUE(writeId3v1FromTagSet(tag, tags, file.string(), c.withCredit, host));
        TID3v1 back;
        ASSERT_TRUE(back.readFromFile(file));
        EXPECT_EQ(back.title(), "Title");
        EXPECT_EQ(back.comment(), c.expectedComment);
        EXPECT_EQ(back.genreId(), c.expectedGenre);
        EXPECT_EQ(back.track(), 9);
        EXPECT_EQ(readFile(file).substr(0, audio.size()), audio);
    }
    // A textual genre appended to the list: its table number when it has one, else 255.
    for (const auto& [text, number] : {std::pair<std::string, int>{"jazz", 8}, {"民谣", 255}}) {
        writeFile(file, audio);
        TagSet tags;
        tags.appendGenre(text);
        TID3v1 tag;
        ASSERT_TRUE(writeId3v1FromTagSet(tag, tags, file.string(), false, host));
        TID3v1 back;
        ASSERT_TRUE(back.readFromFile(file));
        EXPECT_EQ(back.genreId(), number) << text;
    }
    EXPECT_TRUE(host.messages.empty());
}

// Chinese texts reach an independent reader; the credit follows the comment's line break.
TEST_F(Mp3TagWriterTest, Id3v2WithChineseTextsAsMutagenReadsThem) {
    TagSet tags;
    tags.title = "春江花月夜";
    tags.artist = "张若虚";
    tags.album = "唐诗";
    tags.year = "0702";
    tags.genreIndex = 9;  // "Metal" is entry 9 (genre 8)
    tags.comment = "第一行\r\n";
    TID3v2 tag;
    tag.setTrack(3);
    auto mp3 = copyFixture(dir, "sine_44100_stereo_cbr.mp3", "song.mp3");
    const std::string before = readFile(mp3);
    ASSERT_TRUE(writeId3v2FromTagSet(tag, tags, mp3.string(), true, host));

    std::string dump = mutagenDump("id3", mp3);
    EXPECT_NE(dump.find("TIT2\t春江花月夜"), std::string::npos) << dump;
    EXPECT_NE(dump.find("TPE1\t张若虚"), std::string::npos) << dump;
    EXPECT_NE(dump.find("TALB\t唐诗"), std::string::npos) << dump;
    EXPECT_NE(dump.find("TRCK\t3"), std::string::npos) << dump;
    EXPECT_NE(dump.find("第一行\r\n转换器: Quillatone"), std::string::npos) << dump;
    std::string bytes = readFile(mp3);
    EXPECT_EQ(bytes.substr(bytes.size() - before.size()), before);
    // FFmpeg takes the comment frame too (it refuses UTF-16 strings without a BOM).
    std::string probe = testsupport::runCommand(
        "ffprobe -v warning -show_entries format_tags=comment,title -of default=nw=1 " +
        testsupport::shellQuote(mp3.string()) + " 2>&1");
    EXPECT_EQ(probe, "TAG:title=春江花月夜\nTAG:comment=第一行\r\n转换器: Quillatone\n");
}

// A missing output is reported under the name the user knows and nothing is created.
TEST_F(Mp3TagWriterTest, MissingFileIsReportedByItsShownName) {
    auto missing = dir / "gone.part";
    TagSet tags;
    TID3v1 v1;
    TID3v2 v2;
    EXPECT_FALSE(writeId3v1FromTagSet(v1, tags, missing.string(), true, host, "/music/a.mp3"));
    EXPECT_FALSE(writeId3v2FromTagSet(v2, tags, missing.string(), true, host));
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_TRUE(shows(host.messages[0], MessageKind::Error, MessageId::CannotSaveTags,
                      {{"file", "/music/a.mp3"}}));
    EXPECT_TRUE(shows(host.messages[1], MessageKind::Error, MessageId::CannotSaveTags,
                      {{"file", missing.string()}}));
    EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
