// Lossless outputs keep the source's width and channels: APE and WAV set to the source's own.

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "writer_test_fixture.h"

using testsupport::fixture;
using testsupport::runCommand;
using testsupport::shellQuote;

namespace {

// Adds to WriterTest the helpers these tests share: an FFmpeg decode that doubles as an integrity
// check, the WAV format choice that keeps the source's own format, and a conversion that fails on
// any host message.
class LosslessOutputTest : public WriterTest {
protected:
    // The decoded samples as raw little-endian bytes of `format`, checked for errors, whole.
    std::string decoded(const std::filesystem::path& file, const std::string& format) {
        int status = 0;
        // crccheck+explode makes FFmpeg stop with a nonzero status on a bad checksum or stream
        // error. A damaged output therefore fails here instead of decoding partly.
        std::string pcm = runCommand("ffmpeg -nostdin -v error -err_detect crccheck+explode -i " +
                                         shellQuote(file.string()) + " -f " + format + " -", &status);
        EXPECT_EQ(status, 0) << file;
        return pcm;
    }

    void sourceFormatWav() {
        ws.settings.wavRateIndex = 7;
        ws.settings.wavBitsIndex = 2;
        ws.settings.wavChannelsIndex = 2;
    }

    void convert(const std::filesystem::path& source, OutputKind kind) {
        add(source);
        runConversion(ws, kind);
        for (const auto& m : host.messages) ADD_FAILURE() << m.text;
    }
};

TEST_F(LosslessOutputTest, SurroundWavKeepsEverySampleAndItsSpeakers) {
    // Both resampler modes must leave the samples untouched when rate, width and channels are
    // kept.
    for (const char* mode : {"quality", "fast"}) {
        SCOPED_TRACE(mode);
        ws.settings.resampler = mode;
        sourceFormatWav();
        auto source = fixture("surround_96000_51_24bit.flac");
        convert(source, OutputKind::Wav);
        auto wav = output("surround_96000_51_24bit.wav");
        EXPECT_EQ(probe(wav, "stream=codec_name,sample_rate,channels,channel_layout"),
                  "pcm_s24le,96000,6,5.1\n");
        std::string expected = decoded(source, "s24le");
        // 96000 × 6 × 3 = 1,728,000 bytes, one second of 24-bit 5.1 audio. A short decode is
        // therefore caught before the comparison.
        EXPECT_EQ(expected.size(), 96000u * 6 * 3);
        EXPECT_TRUE(decoded(wav, "s24le") == expected);
        // Removing the WAV and clearing the rows lets the second mode write a new file from a
        // single row.
        std::filesystem::remove(wav);
        ws.audioList.rows().clear();
    }
}

TEST_F(LosslessOutputTest, ApeKeepsTwentyFourBits) {
    auto source = fixture("sine_96000_stereo_24bit.flac");
    convert(source, OutputKind::Ape);
    auto ape = output("sine_96000_stereo_24bit.ape");
    EXPECT_EQ(probe(ape, "stream=codec_name,sample_rate,channels,bits_per_raw_sample"),
              "ape,96000,2,24\n");
    EXPECT_TRUE(decoded(ape, "s24le") == decoded(source, "s24le"));
}

TEST_F(LosslessOutputTest, SurroundApeKeepsItsWidthInTheTwoChannelsTheFormatHolds) {
    auto source = fixture("surround_96000_51_24bit.flac");
    convert(source, OutputKind::Ape);
    auto ape = output("surround_96000_51_24bit.ape");
    EXPECT_EQ(probe(ape, "stream=codec_name,sample_rate,channels,bits_per_raw_sample"),
              "ape,96000,2,24\n");
    // The same downmix as a WAV of the same width and channels.
    ws.audioList.rows().clear();
    ws.settings.wavRateIndex = 7;
    ws.settings.wavBitsIndex = 2;
    ws.settings.wavChannelsIndex = 1;
    convert(source, OutputKind::Wav);
    EXPECT_TRUE(decoded(ape, "s24le") == decoded(output("surround_96000_51_24bit.wav"), "s24le"));
}

TEST_F(LosslessOutputTest, EightBitWavStaysEightBit) {
    sourceFormatWav();
    auto source = fixture("sine_11025_mono_8bit.wav");
    convert(source, OutputKind::Wav);
    auto wav = output("sine_11025_mono_8bit.wav");
    EXPECT_EQ(probe(wav, "stream=codec_name,sample_rate,channels"), "pcm_u8,11025,1\n");
    // u8 compares the unsigned 8-bit samples byte for byte, so any change to a sample fails.
    EXPECT_TRUE(decoded(wav, "u8") == decoded(source, "u8"));
}

}  // namespace
