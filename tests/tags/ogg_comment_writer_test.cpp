/*
 * Tests writeOggComments, which copies a TagSet into a TOggVorbis comment block and saves it into
 * an Ogg file. The results are checked through an independent mutagen dump. Each test works on a
 * fixture copy in a temporary directory and collects reports in a RecordingHost. Values already in
 * the block, such as a collected track or genre, survive where the tag set leaves them unset, and
 * failures are reported under the shown name passed last rather than the real path.
 */
#include "tags/ogg_comment_writer.h"

#include <gtest/gtest.h>

#include "core/host.h"
#include "support/message_checks.h"
#include "tags/ogg_vorbis.h"
#include "tags/tag_set.h"
#include "tags/tag_test_helpers.h"

using namespace tagtest;

namespace {

// The expected dump fixes the field order TITLE, ARTIST, TRACKNUMBER, DATE, GENRE, COMMENT, and
// puts the credit after a CR LF that follows the comment line.
TEST(OggCommentWriter, WritesTheTagSetWithTheCreditAndTheCollectedTrack) {
    testsupport::TempDir dir;
    auto file = copyFixture(dir, "sine_44100_stereo.ogg", "out.ogg");
    TagSet tags;
    tags.title = "晚安";
    tags.artist = "Artist";
    tags.year = "2001";
    tags.appendGenre("Ambient");
    tags.addCommentLine("第一行");
    TOggVorbis comments;
    comments.setTrack(7);  // as collection left it
    RecordingHost host;
    EXPECT_TRUE(writeOggComments(comments, tags, host, file.string(), "shown.ogg"));
    EXPECT_TRUE(host.messages.empty());
    // The empty album is left out.
    EXPECT_EQ(mutagenDump("ogg", file),
              "length\t3.00\n"
              "TITLE\t晚安\n"
              "ARTIST\tArtist\n"
              "TRACKNUMBER\t7\n"
              "DATE\t2001\n"
              "GENRE\tAmbient\n"
              "COMMENT\t第一行\r\n转换器: Quillatone\n");
}

// With no comment line, the credit alone becomes COMMENT, with no line break in front of it.
TEST(OggCommentWriter, KeepsTheCollectedGenreWhenNoneIsChosen) {
    testsupport::TempDir dir;
    auto file = copyFixture(dir, "sine_44100_stereo.ogg", "out.ogg");
    TagSet tags;  // no genre entry chosen, no comment line
    TOggVorbis comments;
    comments.setGenre("Collected");
    RecordingHost host;
    EXPECT_TRUE(writeOggComments(comments, tags, host, file.string(), "shown.ogg"));
    EXPECT_EQ(mutagenDump("ogg", file),
              "length\t3.00\nGENRE\tCollected\nCOMMENT\t转换器: Quillatone\n");
}

// A WAV file under an .ogg name and a missing path each fail with exactly one error naming
// "final.ogg".
TEST(OggCommentWriter, FailuresAreShownWithTheShownPath) {
    testsupport::TempDir dir;
    auto wav = copyFixture(dir, "sine_22050_mono.wav", "not.ogg");
    const std::string before = readFile(wav);
    for (const auto& path : {wav, dir / "missing.ogg"}) {
        TagSet tags;
        tags.title = "T";
        TOggVorbis comments;
        RecordingHost host;
        EXPECT_FALSE(writeOggComments(comments, tags, host, path.string(), "final.ogg"));
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_TRUE(testsupport::shows(host.messages[0], MessageKind::Error,
                                       MessageId::CannotSaveTags, {{"file", "final.ogg"}}));
    }
    // Neither failure may touch the WAV bytes or create the missing file.
    EXPECT_EQ(readFile(wav), before);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.ogg"));
}

}  // namespace
