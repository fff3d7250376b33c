/*
 * Tests AudioPipeline, which converts blocks of interleaved PCM from one AudioSpec to another:
 * resampling in quality and fast modes, downmixing, dithered narrowing to 8 bits and peak
 * normalisation. The helpers build 16-bit little-endian tones, push them through process() in
 * frame-aligned blocks and then flush(), and measure the result with a least-squares SINAD fit or
 * an RMS level. A normalising pipeline is given the whole input through scan() and then
 * finishScan() before any process() call, so its gain is fixed before conversion starts. The fast
 * mode is checked byte for byte against convertBlock followed by normalize8.
 */
#include "convert/audio_pipeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "convert/pcm_format.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Builds a spec from rate, channel count and sample type, with 16-bit signed as the default type.
AudioSpec format(std::uint32_t rate, unsigned channels, SampleType type = SampleType::S16) {
    AudioSpec f;
    f.rate = rate;
    f.channels = channels;
    f.type = type;
    return f;
}

// Interleaved 16-bit: every channel the same tone of `amplitude` (of full scale).
std::vector<std::uint8_t> tone16(std::uint32_t rate, unsigned channels, double hz,
                                 double amplitude, std::size_t frames) {
    std::vector<std::uint8_t> out;
    out.reserve(frames * channels * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        // An amplitude of 1.0 gives peaks of ±32767. lround takes the sample to the nearest
        // integer before it is narrowed to int16.
        auto v = static_cast<std::int16_t>(
            std::lround(amplitude * 32767 * std::sin(2 * kPi * hz * static_cast<double>(i) / rate)));
        for (unsigned c = 0; c < channels; ++c) {
            out.push_back(static_cast<std::uint8_t>(v));
            // The cast to uint16 before the shift gives negative samples their two's-complement
            // high byte. For example, -2 is stored as 0xFE then 0xFF.
            out.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
        }
    }
    return out;
}

// Reads little-endian byte pairs as signed samples. A trailing odd byte is ignored.
std::vector<double> samples16(const std::vector<std::uint8_t>& bytes) {
    std::vector<double> out;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8));
    return out;
}

// The whole stream through the pipeline in blocks of `blockBytes`, tail included.
std::vector<std::uint8_t> run(AudioPipeline& p, std::vector<std::uint8_t> in,
                              std::size_t blockBytes = 19200) {
    std::vector<std::uint8_t> out;
    const std::size_t frame = p.input().frameBytes();
    // Rounds the block size down to whole frames so that no block splits a frame. 19200 stays
    // 19200 for stereo 16-bit (4-byte frames) and for 6-channel 16-bit (12-byte frames, 1600
    // frames a block).
    blockBytes -= blockBytes % frame;
    for (std::size_t at = 0; at < in.size(); at += blockBytes) {
        // Only the last block can be shorter than blockBytes.
        std::size_t n = std::min(blockBytes, in.size() - at);
        auto [bytes, count] = p.process(in.data() + at, n);
        out.insert(out.end(), bytes, bytes + count);
    }
    // flush hands back whatever the pipeline still holds after the last block; a count of zero
    // means nothing was held.
    auto [bytes, count] = p.flush();
    if (count) out.insert(out.end(), bytes, bytes + count);
    return out;
}

// Signal to noise and distortion of one channel against the best-fitting tone at `hz` (with
// any offset), in dB, leaving out the first and last 50 ms.
double sinad(const std::vector<double>& x, unsigned channels, std::uint32_t rate, double hz) {
    // Only the first channel is measured: sample i of it is x[i * channels].
    const std::size_t frames = x.size() / channels;
    // 50 ms of frames at each end is skipped, for example 2205 frames at 44100 Hz, so the
    // resampler's start-up and tail do not count.
    const std::size_t skip = rate / 20;
    auto basis = [&](std::size_t i, int k) {
        double t = 2 * kPi * hz * static_cast<double>(i) / rate;
        return k == 0 ? std::sin(t) : k == 1 ? std::cos(t) : 1.0;
    };
    // Least squares over sin, cos and 1: the normal equations, solved by Cramer's rule.
    double m[3][3] = {}, v[3] = {};
    // Accumulates the Gram matrix m[r][c] = Σ b_r·b_c and the right-hand side v[r] = Σ b_r·x over
    // the middle frames.
    for (std::size_t i = skip; i + skip < frames; ++i)
        for (int r = 0; r < 3; ++r) {
            v[r] += basis(i, r) * x[i * channels];
            for (int c = 0; c < 3; ++c) m[r][c] += basis(i, r) * basis(i, c);
        }
    // The 3×3 determinant by cofactor expansion along the first row.
    auto det = [](const double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
               a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    double w[3];
    // Cramer's rule: w[k] is the determinant of m with column k replaced by v, divided by det(m).
    // w[0] and w[1] are the sine and cosine weights, and w[2] is the DC offset.
    for (int k = 0; k < 3; ++k) {
        double a[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) a[r][c] = c == k ? v[r] : m[r][c];
        w[k] = det(a) / det(m);
    }
    // The offset is taken out of the error but not counted as signal, so a DC shift neither helps
    // nor hurts the score.
    double signal = 0, noise = 0;
    for (std::size_t i = skip; i + skip < frames; ++i) {
        double tone = w[0] * basis(i, 0) + w[1] * basis(i, 1);
        double e = x[i * channels] - tone - w[2];
        signal += tone * tone;
        noise += e * e;
    }
    // The result is in dB: 80 dB means the residual carries 1e-8 of the fitted tone's power.
    return 10 * std::log10(signal / noise);
}

// An empty vector divides 0 by 0 and yields NaN.
double rmsOf(const std::vector<double>& x) {
    double sum = 0;
    for (double v : x) sum += v * v;
    return std::sqrt(sum / static_cast<double>(x.size()));
}

struct RateCase {
    std::uint32_t from, to;
    double hz;
    bool alias;  // the tone lies above the output's Nyquist: only its alias could remain
};

TEST(AudioPipelineTest, QualityResamplingKeepsTonesCleanWithExactLengths) {
    const RateCase cases[] = {
        {44100, 22050, 1000, false}, {44100, 48000, 1000, false}, {44100, 8000, 1000, false},
        {48000, 44100, 1000, false}, {48000, 44100, 10000, false}, {22050, 44100, 5000, false},
        {96000, 44100, 30000, true},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to) + " at " +
                     std::to_string(c.hz));
        // Two seconds plus 777 frames, for example 88977 frames at 44100 Hz, so the last block is
        // partial.
        const std::size_t frames = c.from * 2 + 777;  // many blocks and a ragged end
        AudioPipeline p(format(c.from, 2), format(c.to, 2), {});
        auto in = tone16(c.from, 2, c.hz, 0.5, frames);
        auto out = samples16(run(p, in));
        // The exact expected length rounded to nearest. For 44100 to 22050, 88977 × 0.5 = 44488.5,
        // which llround takes away from zero to 44489.
        const auto expected = static_cast<std::size_t>(
            std::llround(static_cast<double>(frames) * c.to / c.from));
        // Two channels, so half the sample count is the frame count.
        EXPECT_EQ(out.size() / 2, expected);
        if (c.alias) {
            // Whatever comes out past the edges of the stream, against the tone that went in.
            const std::size_t edge = c.to / 20 * 2;
            std::vector<double> middle(out.begin() + edge, out.end() - edge);
            // The reference is the input tone's RMS, 0.5 × 32767 / √2. Adding 1e-12 keeps log10
            // finite when the output is all zeros.
            double level = 20 * std::log10(rmsOf(middle) / (0.5 * 32767 / std::sqrt(2.0)) + 1e-12);
            // Here a 30 kHz tone at 96 kHz is taken to 44.1 kHz, whose Nyquist limit is 22.05 kHz.
            // What is left must be at least 80 dB below the tone that went in.
            EXPECT_LT(level, -80);
        } else {
            EXPECT_GE(sinad(out, 2, c.to, c.hz), 80);
        }
    }
}

TEST(AudioPipelineTest, FastModeKeepsTheOlderConverterByteForByte) {
    const PcmFormat source = describeFormat(16, 48000, 2);
    const PcmFormat target = describeFormat(8, 22050, 1);
    PipelineOptions fast;
    fast.mode = ResampleMode::Fast;
    fast.normalize = true;
    fast.percent = 80;
    fast.order = ScaleOrder::AfterConversion;
    // Fast mode with normalisation applied after conversion: the whole input is one process()
    // call, which the reference mirrors with one convertBlock and one normalize8.
    AudioPipeline p(audioSpecOf(source), audioSpecOf(target), fast);
    auto in = tone16(48000, 2, 440, 0.9, 4800);
    // The pipeline is given a copy, so the reference conversion below reads the original bytes
    // whatever process does with its buffer.
    auto copy = in;
    auto [bytes, count] = p.process(copy.data(), in.size());
    // One byte of slack over the estimate. The buffer is then cut to the count convertBlock
    // reports.
    std::vector<std::uint8_t> expected(estimateOutputBytes(target, source, in.size()) + 1);
    expected.resize(convertBlock(target, expected.data(), in.size(), in.data(), source));
    normalize8(expected.data(), expected.size(), 0.8);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + count), expected);
    // The fast path keeps nothing back, so flush yields no bytes.
    EXPECT_EQ(p.flush().second, 0u);
}

TEST(AudioPipelineTest, NothingToChangePassesBlocksThroughInBothModes) {
    for (ResampleMode mode : {ResampleMode::Quality, ResampleMode::Fast}) {
        PipelineOptions options;
        options.mode = mode;
        for (SampleType type : {SampleType::S16, SampleType::S24}) {
            // Same rate, channels and type on both sides, with no normalisation, in each mode and
            // for 16- and 24-bit.
            AudioPipeline p(format(44100, 2, type), format(44100, 2, type), options);
            EXPECT_TRUE(p.passesThrough());
            std::vector<std::uint8_t> block(1200);
            // A non-trivial byte pattern, so a changed byte would show if the block were not the
            // same memory.
            for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7);
            auto [bytes, count] = p.process(block.data(), block.size());
            // Passing through returns the caller's own pointer, not a copy.
            EXPECT_EQ(bytes, block.data());
            EXPECT_EQ(count, block.size());
        }
    }
}

TEST(AudioPipelineTest, DownmixAveragesAndNeverClips) {
    // Stereo at -3 dBFS to mono: the average, not the sum.
    AudioPipeline mono(format(44100, 2), format(44100, 1), {});
    // One second of a 1000 Hz tone with both channels equal.
    auto out = samples16(run(mono, tone16(44100, 2, 1000, 0.708, 44100)));
    double peak = 0;
    for (double v : out) peak = std::max(peak, std::fabs(v));
    // Averaging two equal channels keeps the 0.708 peak within 2 LSB. A sum would roughly double
    // it and clip.
    EXPECT_NEAR(peak, 0.708 * 32767, 2);

    // 5.1 with every channel at full scale in phase, where a plain sum would clip hard: the
    // mix stays a clean tone.
    AudioSpec surround = format(48000, 6);
    surround.channelMask = 0x60F;
    // The same 5.1 source is mixed down both to stereo and to mono.
    for (unsigned channels : {2u, 1u}) {
        AudioPipeline down(surround, format(48000, channels), {});
        auto mixed = samples16(run(down, tone16(48000, 6, 500, 1.0, 48000)));
        double top = 0;
        for (double v : mixed) top = std::max(top, std::fabs(v));
        // The mix may be scaled down, but its peak must stay above half scale.
        EXPECT_GT(top, 0.5 * 32767) << channels;  // scaled, not lost
        EXPECT_GE(sinad(mixed, channels, 48000, 500), 80) << channels;
    }
}

TEST(AudioPipelineTest, NarrowingToEightBitsIsDithered) {
    // A tone of two 8-bit steps: plain rounding would leave errors that follow the signal.
    AudioPipeline p(format(44100, 1), format(44100, 1, SampleType::U8), {});
    // 2/128 of full scale is a 16-bit peak near 512, which is two 8-bit steps of 256.
    auto in = tone16(44100, 1, 441, 2.0 / 128, 44100);
    auto out = run(p, in);
    auto x = samples16(in);
    ASSERT_EQ(out.size(), x.size());
    double exy = 0, exx = 0, eyy = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Maps each unsigned 8-bit output back to the 16-bit scale as (byte − 128) × 256 and takes
        // its error against the input.
        double e = (static_cast<double>(out[i]) - 128) * 256 - x[i];
        exy += e * x[i], exx += x[i] * x[i], eyy += e * e;
    }
    // The normalised correlation between error and signal. Near zero means the error does not
    // follow the tone.
    double correlation = exy / std::sqrt(exx * eyy);
    EXPECT_LT(std::fabs(correlation), 0.05);
    // TPDF noise of one step either way on top of rounding: a quarter step squared.
    double variance = eyy / static_cast<double>(out.size()) / (256.0 * 256.0);
    // The variance is measured in 8-bit steps squared and must lie within 0.05 of the expected
    // 0.25.
    EXPECT_NEAR(variance, 0.25, 0.05);
}

TEST(AudioPipelineTest, PeakNormalisationReachesThePercentage) {
    struct Case {
        std::uint32_t from, to;
        SampleType out;
        // level is the input tone's amplitude; percent is the target peak as a percentage of full
        // scale.
        double level, percent;
    };
    const Case cases[] = {
        {44100, 44100, SampleType::S16, 0.1, 94},
        {48000, 44100, SampleType::S16, 0.1, 94},
        {44100, 44100, SampleType::S16, 0.99, 50},
        {44100, 22050, SampleType::U8, 0.3, 80},
    };
    for (const Case& c : cases) {
        PipelineOptions options;
        options.normalize = true;
        options.percent = c.percent;
        AudioPipeline p(format(c.from, 2), format(c.to, 2, c.out), options);
        // A normalising pipeline reports that it needs the peak first. The whole input is scanned
        // before any block is processed.
        ASSERT_TRUE(p.needsPeakScan());
        // One second of a 997 Hz tone at the source rate.
        auto in = tone16(c.from, 2, 997, c.level, c.from);
        p.scan(in.data(), in.size());
        p.finishScan();
        auto out = run(p, in);
        double peak = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            // U8 is read around 128 with a scale of 127. S16 reads the pair at i, and the extra
            // ++i below skips its second byte.
            double v = c.out == SampleType::U8 ? (out[i] - 128.0) / 127
                                               : samples16({out[i], out[i + 1]})[0] / 32767;
            if (c.out != SampleType::U8) ++i;
            peak = std::max(peak, std::fabs(v));
        }
        // The output peak must be within 0.1 dB of the target; for example, percent 94 means a
        // peak of 0.94 of full scale.
        EXPECT_NEAR(20 * std::log10(peak / (c.percent / 100)), 0, 0.1)
            << c.from << " " << c.percent;
    }
}

TEST(AudioPipelineTest, ASourceAlreadyAtItsLevelStaysUntouched) {
    PipelineOptions options;
    options.normalize = true;
    options.percent = 94;
    AudioPipeline p(format(44100, 2), format(44100, 2), options);
    // The peak sample at 94% of 32767.
    auto in = tone16(44100, 2, 441, 0.94, 4410);
    p.scan(in.data(), in.size());
    p.finishScan();
    // A peak already at the target gives a gain of exactly 1.0, and with a gain of 1.0 and no
    // other change the pipeline passes blocks through.
    EXPECT_EQ(p.gain(), 1.0);
    EXPECT_TRUE(p.passesThrough());
}

}  // namespace
