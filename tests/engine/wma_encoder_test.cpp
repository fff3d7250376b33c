/*
 * Checks the engine's WMA encoder from outside: files made through wmaEncodeOpenFile, then
 * wmaEncodeSetTag and wmaEncodeWrite, then wmaEncodeClose, are read back by ffprobe, by the tag
 * helpers' mutagen dump, by an ffmpeg decode and by the engine's own decoding streams. The fixture
 * starts one engine for the whole suite and gives each test its own temporary folder. The
 * rate-listing tests need no file and read only the returned list and the error code.
 */
#include "engine/wma_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/test_support.h"
#include "tags/tag_test_helpers.h"

using namespace engine;
using testsupport::runCommand;
using testsupport::shellQuote;

namespace {

// A 440 Hz tone, interleaved 16-bit.
std::vector<std::int16_t> tone(std::uint32_t rate, std::uint32_t channels, double seconds) {
    // The length is whole frames times channels: 3.0 s mono at 22050 Hz is 66150 frames, so 66150
    // samples.
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(rate * seconds) * channels);
    // i / channels is integer division, giving the frame index, so every channel of a frame gets
    // the same value; the 12000 peak leaves headroom below 32767.
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<std::int16_t>(12000 *
                                           std::sin(2 * M_PI * 440 * double(i / channels) / rate));
    return pcm;
}

// csv=p=0 drops section names, so the output is bare comma-separated values ending in a newline,
// which is the exact form the expectations compare against.
std::string probe(const std::filesystem::path& file, const std::string& entries) {
    return runCommand("ffprobe -v error -show_entries " + entries + " -of csv=p=0 " +
                      shellQuote(file.string()));
}

// Seconds of audio the engine decodes from a file.
double decodedSeconds(const std::filesystem::path& file) {
    // Counts what the engine really decodes: blocks are pulled until the stream goes inactive, and
    // the final byte position is turned into seconds.
    Handle stream = streamCreateFile(file, kStreamDecode);
    EXPECT_NE(stream, 0u) << file;
    // Returning -1 makes the caller's EXPECT_NEAR fail rather than working on a zero handle.
    if (!stream) return -1;
    std::vector<std::uint8_t> block(19200);
    while (channelIsActive(stream)) channelGetData(stream, block.data(), 19200);
    double seconds = channelBytesToSeconds(stream, channelGetPosition(stream));
    streamFree(stream);
    return seconds;
}

class WmaEncoderTest : public ::testing::Test {
protected:
    // Runs once before the first test and frees after the last, so every test here shares one
    // engine.
    static void SetUpTestSuite() { engineInit(-1, 44100, 0); }
    static void TearDownTestSuite() { engineFree(); }

    // Encodes `pcm` in pieces of `piece` bytes.
    void encode(const std::filesystem::path& path, std::uint32_t rate, std::uint32_t channels,
                const std::vector<std::int16_t>& pcm, std::uint32_t piece = 19200) {
        Handle encoder = wmaEncodeOpenFile(rate, channels, kWmaEncodeTags, 128000, path);
        ASSERT_NE(encoder, 0u) << errorGetCode();
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(pcm.data());
        // Two bytes per 16-bit sample.
        const std::size_t size = pcm.size() * 2;
        // The last piece is what is left: 1 s of stereo is 176400 bytes, so 1001-byte pieces give
        // 176 full ones and a final 224.
        for (std::size_t at = 0; at < size; at += piece)
            ASSERT_TRUE(wmaEncodeWrite(
                encoder, bytes + at,
                static_cast<std::uint32_t>(std::min<std::size_t>(piece, size - at))));
        EXPECT_TRUE(wmaEncodeClose(encoder)) << errorGetCode();
    }

    testsupport::TempDir dir;
};

TEST_F(WmaEncoderTest, OffersTheBitRatesTheEncoderMakes) {
    // Expected from highest to lowest: 320000 first, 24000 last, with 128000 among them.
    auto stereo = wmaEncodeGetRates(44100, 2, 0);
    ASSERT_FALSE(stereo.empty());
    EXPECT_EQ(stereo.front(), 320000u);
    EXPECT_TRUE(std::is_sorted(stereo.rbegin(), stereo.rend()));
    EXPECT_NE(std::find(stereo.begin(), stereo.end(), 128000u), stereo.end());
    // Below 24 kbit/s the encoder refuses.
    EXPECT_EQ(stereo.back(), 24000u);

    auto mono = wmaEncodeGetRates(22050, 1, 0);
    EXPECT_NE(std::find(mono.begin(), mono.end(), 64000u), mono.end());
    // More bits than the PCM itself are no offer: 8000 Hz mono PCM is 128 kbit/s.
    EXPECT_EQ(wmaEncodeGetRates(8000, 1, 0).front(), 128000u);
    // The lists' 22050 Hz is a rate the encoder makes.
    EXPECT_FALSE(wmaEncodeGetRates(22050, 2, 0).empty());
}

TEST_F(WmaEncoderTest, OffersNothingItCannotMake) {
    struct Case {
        std::uint32_t rate, channels, flags;
        int error;
    } cases[] = {
        {44100, 2, kWmaEncodeVbr, kErrorWmaCodec},  // no VBR mode
        {96000, 2, 0, kErrorSampleRate},
        {44100, 3, 0, kErrorParameter},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(wmaEncodeGetRates(c.rate, c.channels, c.flags).empty()) << c.rate;
        EXPECT_EQ(errorGetCode(), c.error) << c.rate;
    }
}

TEST_F(WmaEncoderTest, WritesAFileOthersDecode) {
    auto path = dir / "tone.wma";
    encode(path, 22050, 1, tone(22050, 1, 3.0));
    EXPECT_EQ(probe(path, "stream=codec_name,sample_rate,channels,bit_rate"),
              "wmav2,22050,1,128000\n");
    double seconds = std::stod(probe(path, "format=duration"));
    EXPECT_NEAR(seconds, 3.0, 0.2);
    EXPECT_NEAR(decodedSeconds(path), 3.0, 0.2);
}

TEST_F(WmaEncoderTest, PiecesOfAnySizeGiveTheSameAudio) {
    auto pcm = tone(44100, 2, 1.0);
    // A piece of 2^30 bytes exceeds the whole buffer, so the audio goes in one write.
    encode(dir / "whole.wma", 44100, 2, pcm, 1u << 30);
    // An odd piece size ends pieces in the middle of a sample, so the encoder must carry partial
    // bytes between writes.
    encode(dir / "odd.wma", 44100, 2, pcm, 1001);  // splits sample frames too
    EXPECT_EQ(testsupport::ffmpegDecode(dir / "odd.wma"),
              testsupport::ffmpegDecode(dir / "whole.wma"));
}

TEST_F(WmaEncoderTest, AnEncoderClosedWithoutAudioLeavesAValidFile) {
    auto path = dir / "empty.wma";
    Handle encoder = wmaEncodeOpenFile(44100, 2, 0, 128000, path);
    ASSERT_NE(encoder, 0u);
    EXPECT_TRUE(wmaEncodeClose(encoder));
    EXPECT_EQ(probe(path, "stream=codec_name"), "wmav2\n");
}

TEST_F(WmaEncoderTest, AttributesLandOnceEachWhereReadersLook) {
    auto path = dir / "tagged.wma";
    Handle encoder = wmaEncodeOpenFile(44100, 2, kWmaEncodeTags, 128000, path);
    ASSERT_NE(encoder, 0u);
    const std::pair<const char*, const char*> tags[] = {
        {"Title", "月亮代表我的心"},
        {"Author", "邓丽君"},
        {"Description", "一条评论"},
        {"Copyright", "(c) 1977"},
        {"WM/AlbumTitle", "岛国之情歌"},
        {"WM/Genre", "Pop"},
        {"WM/Year", "1977"},
        {"WM/EncodedBy", "Quillatone"},
        {"WM/Composer", ""},
    };
    for (const auto& [name, text] : tags) EXPECT_TRUE(wmaEncodeSetTag(encoder, name, text));
    // A null name and text are accepted, and the dump below shows they add no attribute.
    EXPECT_TRUE(wmaEncodeSetTag(encoder, nullptr, nullptr));
    auto pcm = tone(44100, 2, 0.5);
    // The byte count is twice the sample count, as in encode().
    ASSERT_TRUE(wmaEncodeWrite(encoder, pcm.data(), static_cast<std::uint32_t>(pcm.size() * 2)));
    ASSERT_TRUE(wmaEncodeClose(encoder));

    // Each once (mutagen lists the content description and the extended one together), and
    // the empty one not at all; the content description always has a Rating, empty here.
    EXPECT_EQ(
        tagtest::sortedLines(tagtest::mutagenDump("asf", path)),
        "Author\t邓丽君\nCopyright\t(c) "
        "1977\nDescription\t一条评论\nRating\t\nTitle\t月亮代表我的心\n"
        "WM/AlbumTitle\t岛国之情歌\nWM/EncodedBy\tQuillatone\nWM/Genre\tPop\nWM/Year\t1977\n");
    EXPECT_EQ(probe(path, "format_tags=title,artist,comment,copyright,album,genre"),
              "月亮代表我的心,邓丽君,(c) 1977,一条评论,岛国之情歌,Pop\n");
    // The tags in the header must not change how much audio the engine decodes.
    EXPECT_NEAR(decodedSeconds(path), 0.5, 0.1);
}

TEST_F(WmaEncoderTest, RefusalsSayWhy) {
    struct Case {
        const char* what;
        std::uint32_t rate, channels, bitRate;
        std::filesystem::path path;
        int error;
    } cases[] = {
        {"rate", 96000, 2, 128000, dir / "a.wma", kErrorSampleRate},
        {"bit rate", 44100, 2, 16000, dir / "b.wma", kErrorBitRate},
        {"channels", 44100, 6, 128000, dir / "c.wma", kErrorParameter},
        {"folder", 44100, 2, 128000, dir / "missing" / "d.wma", kErrorCreate},
    };
    for (const auto& c : cases) {
        // Each refused open returns 0, sets its own error code and must leave no file behind, even
        // when the only fault is the rate or the bit rate.
        EXPECT_EQ(wmaEncodeOpenFile(c.rate, c.channels, 0, c.bitRate, c.path), 0u) << c.what;
        EXPECT_EQ(errorGetCode(), c.error) << c.what;
        EXPECT_FALSE(std::filesystem::exists(c.path)) << c.what;
    }
    // 12345 was never returned by an open, so writing and closing with it are refused as a bad
    // handle.
    EXPECT_FALSE(wmaEncodeWrite(12345, "", 0));
    EXPECT_EQ(errorGetCode(), kErrorHandle);
    EXPECT_FALSE(wmaEncodeClose(12345));
}

}  // namespace
