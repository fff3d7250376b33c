/*
 * Tests conversion to WMA through the WriterTest fixture: a test adds rows to the workspace's
 * audio list, sets the wmaEncode settings, calls runConversion with OutputKind::Wma, then examines
 * host.messages, ws.batch.finishedRows and the files in the output folder. The outputs are read by
 * ffprobe, ffmpeg and mutagen, and also by the program's own TWMAfile reader and collectTags.
 * Cases cover format conversion and channel changes, tags carried over from an ID3v2 mp3, tags
 * turned off, settings the encoder refuses, a missing encoder, and a cancel partway through a
 * file.
 */
#include "convert/wma_writer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "convert/conversion.h"
#include "engine/engine.h"
#include "readers/wma_file.h"
#include "session/workspace.h"
#include "support/message_checks.h"
#include "support/test_support.h"
#include "tags/collect_tags.h"
#include "tags/tag_test_helpers.h"
#include "writer_test_fixture.h"

using testsupport::fixture;
using testsupport::runCommand;
using testsupport::shellQuote;
using testsupport::shows;

namespace {

class WmaWriterTest : public WriterTest {
protected:
    // Sets the target format; in the cases below channelIndex 0 yields one channel and 1 yields
    // two.
    void target(int rate, int channelIndex, int bitRate) {
        ws.settings.wmaEncode.rate = rate;
        ws.settings.wmaEncode.channelIndex = channelIndex;
        ws.settings.wmaEncode.bitRate = bitRate;
    }
};

TEST_F(WmaWriterTest, EncodesAtTheWmaSettings) {
    struct Case {
        const char* source;
        int rate, channelIndex, bitRate;
        // One comma-separated line as ffprobe prints it with the fields asked for in probe below.
        const char* stream;  // codec, rate, channels, bit rate as ffprobe reads them
        unsigned channels;
    } cases[] = {
        // Passed through unchanged.
        {"sine_44100_stereo.wav", 44100, 1, 128000, "wmav2,44100,2,128000", 2},
        // Mono made stereo before encoding.
        {"sine_22050_mono.wav", 44100, 1, 128000, "wmav2,44100,2,128000", 2},
        // Down to 22050 Hz mono.
        {"tones_48000_stereo.wav", 22050, 0, 64000, "wmav2,22050,1,64000", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        // Rows added by earlier cases stay in the list, so unticking them keeps each run to the
        // newly added row.
        ws.audioList.untickAll();  // only this case's row
        // Cleared so the check below sees only this case's messages.
        host.messages.clear();
        add(fixture(c.source));
        target(c.rate, c.channelIndex, c.bitRate);
        runConversion(ws, OutputKind::Wma);
        // Any message at all, warning or error, fails the case.
        for (const auto& m : host.messages) ADD_FAILURE() << m.text;
        EXPECT_EQ(ws.batch.finishedRows, 1);

        // The output keeps the source's stem with a .wma extension in the output folder.
        auto wma = output(std::filesystem::path(c.source).replace_extension(".wma").string());
        EXPECT_EQ(probe(wma, "stream=codec_name,sample_rate,channels,bit_rate"),
                  std::string(c.stream) + "\n");
        // Resampling or changing channels must not change the length by more than 0.1 s.
        double sourceSeconds = std::stod(probe(fixture(c.source), "format=duration"));
        EXPECT_NEAR(std::stod(probe(wma, "format=duration")), sourceSeconds, 0.1);
        // Our own reader of WMA headers.
        TWMAfile reader;
        ASSERT_TRUE(reader.readFile(wma.string()));
        EXPECT_TRUE(reader.isValid());
        EXPECT_EQ(reader.sampleRateHz(), static_cast<std::uint32_t>(c.rate));
        EXPECT_EQ(reader.channelCount(), c.channels);
        // The reader reports kbit/s, so the setting is divided by 1000: 128000 becomes 128, 64000
        // becomes 64.
        EXPECT_EQ(reader.bitRateKbps(), static_cast<std::uint32_t>(c.bitRate / 1000));
        EXPECT_NEAR(reader.durationSeconds(), sourceSeconds, 0.1);
    }
}

TEST_F(WmaWriterTest, ChineseTagsOfAnMp3BecomeAttributes) {
    // A Chinese file name also checks that paths outside ASCII pass through conversion.
    auto mp3 = dir / "月亮.mp3";
    // ID3v2.3 in UTF-16, as lame writes it.
    runCommand(
        "lame --quiet --id3v2-only --id3v2-utf16 --tt 月亮代表我的心 --ta 邓丽君"
        " --tl 岛国之情歌 --ty 1977 --tg Pop --tc 一条评论 --tv TCOP=版权所有 " +
        shellQuote(fixture("sine_44100_stereo.wav").string()) + " " + shellQuote(mp3.string()));
    add(mp3);
    runConversion(ws, OutputKind::Wma);
    for (const auto& m : host.messages) ADD_FAILURE() << m.text;
    auto wma = output("月亮.wma");

    // Each once; the content description always carries a Rating, empty here.
    EXPECT_EQ(tagtest::sortedLines(tagtest::mutagenDump("asf", wma)),
              "Author\t邓丽君\nCopyright\t版权所有\nDescription\t一条评论\nRating\t\n"
              "Title\t月亮代表我的心\nWM/AlbumTitle\t岛国之情歌\nWM/EncodedBy\tQuillatone\n"
              "WM/Genre\tPop\nWM/Year\t1977\n");
    // Our own collection reads them back where it looks.
    collectTags(ws.tagSources(), wma.string());
    EXPECT_EQ(ws.tagSet.title, "月亮代表我的心");
    EXPECT_EQ(ws.tagSet.artist, "邓丽君");
    EXPECT_EQ(ws.tagSet.album, "岛国之情歌");
    EXPECT_EQ(ws.tagSet.year, "1977");
    EXPECT_EQ(ws.tagSet.genreText(), "Pop");
    // The comment is read back with a CR LF after the text.
    EXPECT_EQ(ws.tagSet.comment, "一条评论\r\n");
    EXPECT_EQ(ws.tagSet.tagKind, TagKind::WmaAttributes);
}

// "允许 WMA 标记" off: the output has no tags of the source.
TEST_F(WmaWriterTest, TagsOffWritesNoTags) {
    ws.settings.wmaTags = false;
    add(fixture("tagged_22050_mono.wma"));
    runConversion(ws, OutputKind::Wma);
    for (const auto& m : host.messages) ADD_FAILURE() << m.text;
    const std::string dump = tagtest::mutagenDump("asf", output("tagged_22050_mono.wma"));
    EXPECT_EQ(dump.find("Title"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("Copyright"), std::string::npos) << dump;
}

// Each setting is refused for both rows: one error per row, naming the output file, with the same
// reason for both.
TEST_F(WmaWriterTest, AnEncoderThatCannotOpenSaysWhyAndTheBatchGoesOn) {
    struct Case {
        int rate, bitRate;
        bool vbr;
        Message reason;
    } cases[] = {
        {96000, 128000, false,
         Message(MessageId::WmaCannotEncodeFormat)
             .part("format", Message(MessageId::WmaFormat, {{"rate", "96000"}})
                                 .part("channels", MessageId::ChannelStereo))},
        {44100, 16000, false,
         Message(MessageId::WmaRefusesBitRate, {{"kbps", "16"}})
             .part("format", Message(MessageId::WmaFormat, {{"rate", "44100"}})
                                 .part("channels", MessageId::ChannelStereo))},
        {44100, 128000, true, MessageId::WmaNoVbr},
    };
    add(fixture("sine_44100_stereo.wav"));
    add(fixture("sine_22050_mono.wav"));
    for (const auto& c : cases) {
        host.messages.clear();
        // The reason names the target format, 44100 or 96000 Hz stereo, even for the mono 22050 Hz
        // row.
        target(c.rate, 1, c.bitRate);
        // Set in every case so the third case's VBR does not carry over.
        ws.settings.wmaEncode.vbr = c.vbr;
        runConversion(ws, OutputKind::Wma);
        // Both rows tried, neither counted, no file left.
        SCOPED_TRACE(testing::PrintToString(c.reason));
        // ASSERT so the loop below may index both messages.
        ASSERT_EQ(host.messages.size(), 2u);
        const char* names[] = {"sine_44100_stereo.wma", "sine_22050_mono.wma"};
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(host.messages[i].kind, MessageKind::Error);
            EXPECT_EQ(host.messages[i].message,
                      Message(MessageId::CannotEncodeWma, {{"file", output(names[i]).string()}})
                          .part("reason", c.reason));
        }
        EXPECT_EQ(ws.batch.finishedRows, 0);
        EXPECT_FALSE(std::filesystem::exists(output("sine_44100_stereo.wma")));
    }
}

TEST_F(WmaWriterTest, WarnsOnceWhenThereIsNoEncoderAndStillRuns) {
    add(fixture("sine_22050_mono.wav"));
    // An encoder offering no rates for any rate, channel and VBR choice stands for a system
    // without a WMA codec.
    ws.wmaRates = [](int, int, bool) { return std::vector<std::uint32_t>{}; };
    runConversion(ws, OutputKind::Wma);
    ASSERT_EQ(host.messages.size(), 1u);
    // A single error for the batch, not one per row, and the row is still counted as finished.
    EXPECT_TRUE(shows(host.messages[0], MessageKind::Error, MessageId::NoWmaCodec));
    EXPECT_EQ(ws.batch.finishedRows, 1);
}

TEST_F(WmaWriterTest, CancelLeavesAClosedFileThatDecodes) {
    auto source = dir / "long.wav";
    // A 20 s stereo sweep from 300 to 3000 Hz, long enough that the cancel lands partway through.
    runCommand("sox -R -n -b 16 -r 44100 -c 2 " + shellQuote(source.string()) +
               " synth 20 sine 300-3000 gain -6");
    add(source);
    // CancellingHost counts down once per pumpEvents call and cancels the conversion when it
    // reaches zero; 40 × 4800 frames / 44100 Hz ≈ 4.35 s.
    host.cancelAfter = 40;  // 40 blocks of 4800 frames: about 4.4 s
    runConversion(ws, OutputKind::Wma);
    // A cancelled row is not counted, yet its partial file stays.
    EXPECT_EQ(ws.batch.finishedRows, 0);
    auto wma = output("long.wma");
    double seconds = std::stod(probe(wma, "format=duration"));
    // Bounds around the 4.35 s expected, wide enough to allow for blocks still in the encoder when
    // the cancel arrives.
    EXPECT_GT(seconds, 3.5);
    EXPECT_LT(seconds, 6.0);
    // Decodes to the end without errors.
    int status = 0;
    std::string errors =
        runCommand("ffmpeg -v error -i " + shellQuote(wma.string()) + " -f null - 2>&1", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(errors, "");
    // The length of the decoded audio, taken in seconds at 44100 Hz, must agree with the header's
    // duration within 0.2 s.
    EXPECT_NEAR(testsupport::ffmpegDecode(wma).size() / 2 / 44100.0, seconds, 0.2);
}

}  // namespace
