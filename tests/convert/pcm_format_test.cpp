/*
 * Tests the PCM helpers: format description, block conversion between rates, channel counts and
 * 8/16-bit widths, rounding integer math, and in-place volume scaling. Samples are built and read
 * back as little-endian 16-bit bytes by two helpers. A conversion helper sizes each output buffer
 * the way callers do, one block estimate plus one frame, so every conversion test also checks that
 * bound.
 */
#include "convert/pcm_format.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Packs samples low byte first; -200 (0xFF38) becomes 0x38, 0xFF. The unsigned cast before the
// shift keeps the high byte free of sign fill.
std::vector<std::uint8_t> pcm16(const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> bytes;
    for (std::int16_t s : samples) {
        bytes.push_back(static_cast<std::uint8_t>(s & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>((static_cast<std::uint16_t>(s) >> 8) & 0xFF));
    }
    return bytes;
}

// Reverses pcm16. The i + 1 bound drops a trailing odd byte rather than reading past the end, and
// the int16 cast turns bytes 0x38, 0xFF back into -200.
std::vector<std::int16_t> samples16(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::int16_t> out;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8));
    return out;
}

// Runs one block through the converter with a buffer sized by the caller's rule.
std::vector<std::uint8_t> convert(const PcmFormat& target, const PcmFormat& source,
                                  const std::vector<std::uint8_t>& in) {
    // The estimate is always taken for 19200 input bytes, whatever in holds, so short test inputs
    // get ample room. The extra blockAlign is the one frame the converter may write past its
    // estimate.
    std::vector<std::uint8_t> out(estimateOutputBytes(target, source, 19200) + target.blockAlign);
    std::size_t n = convertBlock(target, out.data(), in.size(), in.data(), source);
    // An n past the buffer would mean the converter had already overrun it.
    EXPECT_LE(n, out.size());
    out.resize(n);
    return out;
}

// blockAlign is bytes per sample times channels (2 x 2 = 4), and bytesPerSecond is rate times
// blockAlign (44100 x 4 = 176400).
TEST(PcmFormatTest, DescribesWaveFormat) {
    PcmFormat f = describeFormat(16, 44100, 2);
    EXPECT_EQ(f.formatTag, 1);
    EXPECT_EQ(f.blockAlign, 4);
    EXPECT_EQ(f.bytesPerSecond, 176400u);
    EXPECT_EQ(f.extraSize, 0);
    PcmFormat g = describeFormat(8, 22050, 1);
    EXPECT_EQ(g.blockAlign, 1);
    EXPECT_EQ(g.bytesPerSecond, 22050u);
}

// One rate and channel step from a 16-bit source. It records the exact byte count convertBlock
// returns and what estimateOutputBytes predicts for the same input.
struct StepCase {
    unsigned sourceRate, sourceChannels, targetRate, targetChannels, targetBits;
    std::size_t inBytes;
    std::size_t expectedBytes;
    std::size_t expectedEstimate;
};

TEST(ConvertBlockTest, StepsRatesAsSpecified) {
    // 19200 stereo bytes are 4800 frames, and 4800 x 48000 / 44100 is about 5224.49, giving 5224
    // frames of 4 bytes. At 8000 to 48000 mono, 9600 frames become 57598, two short of the
    // estimate's 57600. At 11025 mono to 8000 stereo the output, 27864 bytes, is one 4-byte frame
    // above the 27860 estimate, the case the slack in convert covers.
    const StepCase cases[] = {
        {44100, 2, 48000, 2, 16, 19200, 5224 * 4, 5224 * 4},
        {48000, 2, 44100, 2, 16, 19200, 4410 * 4, 4410 * 4},
        {8000, 1, 48000, 1, 16, 19200, 57598 * 2, 57600 * 2},
        {11025, 1, 8000, 2, 16, 19200, 27864, 27860},
        {22050, 1, 44100, 2, 16, 19200, 19200 * 4, 19200 * 4},
        {44100, 2, 22050, 1, 8, 19200, 2400, 2400},
    };
    for (const auto& c : cases) {
        PcmFormat source = describeFormat(16, c.sourceRate, c.sourceChannels);
        PcmFormat target = describeFormat(c.targetBits, c.targetRate, c.targetChannels);
        std::vector<std::uint8_t> in(c.inBytes, 0);
        EXPECT_EQ(convert(target, source, in).size(), c.expectedBytes)
            << c.sourceRate << " -> " << c.targetRate;
        EXPECT_EQ(estimateOutputBytes(target, source, c.inBytes), c.expectedEstimate)
            << c.sourceRate << " -> " << c.targetRate;
    }
}

// Sweeps 672 format pairs (12 source rates, 7 target rates, both channel counts on each side, 8
// and 16 target bits). It shows that the estimate plus one target frame is enough for every one.
TEST(ConvertBlockTest, NeverWritesMoreThanOneFrameBeyondTheEstimate) {
    const unsigned sourceRates[] = {8000,  11025, 16000, 22050, 24000,  32000,
                                    44100, 48000, 88200, 96000, 176400, 192000};
    const unsigned targetRates[] = {8000, 11025, 22025, 24000, 32000, 44100, 48000};
    for (unsigned sr : sourceRates)
        for (unsigned sc : {1u, 2u})
            for (unsigned tr : targetRates)
                for (unsigned tc : {1u, 2u})
                    for (unsigned tbits : {8u, 16u}) {
                        PcmFormat source = describeFormat(16, sr, sc);
                        PcmFormat target = describeFormat(tbits, tr, tc);
                        std::vector<std::uint8_t> in(19200, 0);
                        std::vector<std::uint8_t> out(estimateOutputBytes(target, source, 19200) +
                                                      target.blockAlign);
                        std::size_t n =
                            convertBlock(target, out.data(), in.size(), in.data(), source);
                        EXPECT_LE(n, out.size())
                            << sr << "/" << sc << " -> " << tr << "/" << tc << "/" << tbits;
                    }
}

// Doubling the rate repeats each sample twice in time, and copying to both channels doubles it
// again, so 3 mono samples become 12 values.
TEST(ConvertBlockTest, UpmixesMonoIntoBothChannels) {
    PcmFormat source = describeFormat(16, 22050, 1);
    PcmFormat target = describeFormat(16, 44100, 2);
    auto out = samples16(convert(target, source, pcm16({100, -200, 300})));
    EXPECT_EQ(out, (std::vector<std::int16_t>{100, 100, 100, 100, -200, -200, -200, -200, 300, 300,
                                              300, 300}));
}

// Channels are summed, not averaged: 1000 and -400 give 600. Sums beyond the 16-bit range, such as
// 40000 and -40000, are clamped.
TEST(ConvertBlockTest, SumsTwoChannelsIntoOne) {
    PcmFormat source = describeFormat(16, 44100, 2);
    PcmFormat target = describeFormat(16, 44100, 1);
    auto out = samples16(
        convert(target, source, pcm16({20000, 20000, -20000, -20000, 1000, -400, 32767, 32767})));
    EXPECT_EQ(out, (std::vector<std::int16_t>{32765, -32768, 600, 32765}));
}

// The expectations fit rounding s / 256 half up and adding 128. So 127 lands on 128, 128 on 129
// and -129 on 127, while 32640 would reach 256 and is held at 255.
TEST(ConvertBlockTest, NarrowsToEightBits) {
    PcmFormat source = describeFormat(16, 8000, 1);
    PcmFormat target = describeFormat(8, 8000, 1);
    auto out = convert(target, source, pcm16({0, 32767, -32768, -129, 32640, 32639, 127, 128}));
    EXPECT_EQ(out, (std::vector<std::uint8_t>{128, 255, 0, 127, 255, 255, 128, 129}));

    // Two channels into one 8-bit channel: silence stays silence, the sum is kept in range.
    PcmFormat stereo = describeFormat(16, 8000, 2);
    // 12800 and -12800 cancel to zero and give the 8-bit midpoint 128.
    auto mixed =
        convert(target, stereo, pcm16({0, 0, 32767, 32767, -32768, -32768, 12800, -12800}));
    EXPECT_EQ(mixed, (std::vector<std::uint8_t>{128, 255, 0, 128}));
}

TEST(ConvertBlockTest, CopiesIdenticalFormatsUnchanged) {
    PcmFormat f = describeFormat(16, 44100, 2);
    std::vector<std::uint8_t> in = {1, 2, 3, 4, 5, 6, 7};  // odd count: copied as is
    std::vector<std::uint8_t> out(in.size());
    // With identical formats the bytes pass through whole, so the count returned is the input's 7,
    // not a whole number of 4-byte frames.
    EXPECT_EQ(convertBlock(f, out.data(), in.size(), in.data(), f), in.size());
    EXPECT_EQ(out, in);
}

TEST(PcmMathTest, MulDivRoundAndClamp) {
    // Rounds to nearest: 19200 x 44100 / 176400 is exactly 4800, and 7 / 3 = 2.33 rounds down to
    // 2.
    EXPECT_EQ(mulDivRound(19200, 44100, 176400), 4800);
    EXPECT_EQ(mulDivRound(5, 1, 2), 3);  // halves go up
    EXPECT_EQ(mulDivRound(7, 1, 3), 2);
    EXPECT_EQ(mulDivRound(1LL << 40, 1000, 1000), 1LL << 40);  // 64-bit product
    // clampInt keeps a value within both inclusive bounds.
    EXPECT_EQ(clampInt(5, 0, 3), 3);
    EXPECT_EQ(clampInt(-5, 0, 3), 0);
    EXPECT_EQ(clampInt(2, 0, 3), 2);
}

TEST(NormalizeTest, ScalesSixteenBitSamplesRoundingHalvesToEven) {
    struct Case {
        double factor;
        std::vector<std::int16_t> in, out;
    };
    // With factor 0.5, 5 gives 2.5 and 3 gives 1.5, both rounding to the even 2, and 32767 gives
    // 16383.5, rounding to 16384. 1 and -1 give plus or minus 0.5, both rounding to 0.
    const Case cases[] = {
        {0.5, {5, 3, -3, -32768, 32767, 1, -1}, {2, 2, -2, -16384, 16384, 0, 0}},
        {1.0, {32767, -32768, 0, 123, -7}, {32767, -32768, 0, 123, -7}},
        // 0.01 as a double is a hair above 1/100, so 50 x 0.01 is just above one half.
        {0.01, {32767, -32768, 50, 150}, {328, -328, 1, 2}},
    };
    for (const auto& c : cases) {
        auto bytes = pcm16(c.in);
        // Scales in place over the whole byte span, read as 16-bit samples.
        normalize16(bytes.data(), bytes.size(), c.factor);
        EXPECT_EQ(samples16(bytes), c.out) << c.factor;
    }
}

// Samples are scaled by their distance from 128. 255 is 127 above, and half of that, 63.5, rounds
// to the even 64, giving 192; 0 is 128 below, giving 64. For 129 and 127 the halves, plus and
// minus 0.5, round to 0, leaving 128.
TEST(NormalizeTest, ScalesEightBitSamplesAroundTheMidpoint) {
    std::vector<std::uint8_t> bytes = {255, 0, 128, 129, 127};
    normalize8(bytes.data(), bytes.size(), 0.5);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{192, 64, 128, 128, 128}));
}

}  // namespace
