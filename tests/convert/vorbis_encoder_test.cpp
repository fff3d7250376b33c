/*
 * Tests VorbisEncoder by encoding interleaved 16-bit tones and checking the Ogg bytes with the
 * external ogginfo and oggdec tools. The encode helper drives the needed call order: open, then
 * any number of writes, then close, appending what each call leaves in `out` to one stream. The
 * parametrized test checks validity, the reported rate and channels, the exact sample count and a
 * signal-to-noise floor over several layouts. The other tests cover an empty stream, chained
 * streams with distinct serial numbers, settings that open refuses, and calls made out of order.
 */
#include "convert/vorbis_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_support.h"

using testsupport::runCommand;
using testsupport::shellQuote;
using testsupport::TempDir;
using Bytes = VorbisEncoder::Bytes;

namespace {

// A tone with another frequency per channel, interleaved.
std::vector<std::int16_t> tone(int channels, int rate, std::size_t frames) {
    // Interleaved: the sample of frame i on channel c sits at i * channels + c, so the vector
    // holds frames * channels values.
    std::vector<std::int16_t> samples(frames * static_cast<std::size_t>(channels));
    // Channel c plays 440 + 220·c Hz (440 on the first, 660 on the second) at amplitude 12000,
    // inside the int16 range; the differing pitches make swapped channels show as a large error.
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[i * channels + c] = static_cast<std::int16_t>(
                12000 * std::sin(2 * M_PI * (440.0 + 220 * c) * static_cast<double>(i) / rate));
    return samples;
}

// Encodes `samples` in pieces of uneven sizes and returns the whole stream.
Bytes encode(const VorbisSettings& settings, const std::vector<std::int16_t>& samples) {
    VorbisEncoder encoder;
    EXPECT_EQ(encoder.open(settings), vorbis_error::kNone);
    Bytes stream, out;
    // Piece sizes are counted in frames and multiplied by this, so each write hands whole frames
    // (write answers kPartialFrame otherwise).
    const std::size_t frameSamples = static_cast<std::size_t>(settings.channels);
    // Includes an empty write and a one-frame write; the sizes repeat in this order until the
    // samples run out.
    const std::size_t pieces[] = {0, 1, 4800, 777, 30000};
    std::size_t at = 0;
    for (int i = 0; at < samples.size(); ++i) {
        // The last piece is clipped to what is left, still whole frames; e.g. 88200 stereo samples
        // take 0, 2, 9600, 1554 and 60000 samples (at 71156), then 0, 2, 9600, 1554 and a clipped
        // 5888.
        std::size_t n = std::min(pieces[i % 5] * frameSamples, samples.size() - at);
        EXPECT_EQ(encoder.write(samples.data() + at, n, out), vorbis_error::kNone);
        // The bytes of each write are kept in order before the next call reuses `out`.
        stream.insert(stream.end(), out.begin(), out.end());
        at += n;
    }
    // Close produces the bytes that end the stream, so it must come after the last write.
    EXPECT_EQ(encoder.close(out), vorbis_error::kNone);
    stream.insert(stream.end(), out.begin(), out.end());
    return stream;
}

// The reference decoder: FFmpeg's drops the first block of some mono streams.
std::vector<std::int16_t> oggdec(const std::filesystem::path& file) {
    int status = 0;
    // -R asks for raw PCM with no WAV header and -o - sends it to stdout, so the text returned is
    // the sample bytes.
    std::string pcm = runCommand("oggdec -Q -R -o - " + shellQuote(file.string()), &status);
    EXPECT_EQ(status, 0) << "oggdec could not decode " << file;
    // Two bytes per 16-bit sample; an odd trailing byte would be dropped. The copy reads the bytes
    // in host order.
    std::vector<std::int16_t> samples(pcm.size() / 2);
    // Skips the copy when nothing was decoded.
    if (!samples.empty()) std::memcpy(samples.data(), pcm.data(), samples.size() * 2);
    return samples;
}

std::string ogginfo(const std::filesystem::path& file, int* status) {
    // Stderr is merged so the warnings ogginfo prints land in the returned report.
    return runCommand("ogginfo " + shellQuote(file.string()) + " 2>&1", status);
}

// One stream layout: channel count, sample rate in Hz, encoder quality (0.1 to 1.0 below; 0 and
// 1.1 are refused) and length in seconds.
struct StreamCase {
    int channels;
    int rate;
    float quality;
    double seconds;
};

class VorbisEncoderStreams : public ::testing::TestWithParam<StreamCase> {};

// Every stream is valid for ogginfo and decodes to exactly the samples handed in, in the
// layout handed in, sounding like them.
TEST_P(VorbisEncoderStreams, DecodeToTheSamplesHandedIn) {
    const StreamCase& c = GetParam();
    // Truncated to whole frames: 1.3 s at 44100 Hz gives 57330 frames, 0.01 s at 32000 Hz gives
    // 320.
    const auto frames = static_cast<std::size_t>(c.seconds * c.rate);
    auto samples = tone(c.channels, c.rate, frames);
    TempDir dir;
    auto file = dir / "out.ogg";
    // The settings braces are channels, sample rate and quality, in the order VorbisSettings
    // declares them.
    testsupport::writeBytes(file, encode({c.channels, c.rate, c.quality}, samples));

    int status = 0;
    std::string report = ogginfo(file, &status);
    EXPECT_EQ(status, 0) << report;
    EXPECT_EQ(report.find("WARNING"), std::string::npos) << report;
    EXPECT_NE(report.find("Rate: " + std::to_string(c.rate)), std::string::npos) << report;
    EXPECT_NE(report.find("Channels: " + std::to_string(c.channels)), std::string::npos);

    auto decoded = oggdec(file);
    // ASSERT, not EXPECT, so the loop below never indexes past a shorter decoded buffer.
    ASSERT_EQ(decoded.size(), samples.size());
    // Lossy, but close: the error stays well below the signal.
    double signal = 0, error = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        signal += double(samples[i]) * samples[i];
        error += (double(decoded[i]) - samples[i]) * (double(decoded[i]) - samples[i]);
    }
    // 10·log10(signal/error) is the SNR in dB; above 15 means the error energy is under about
    // 1/31.6 of the signal's, and an error of zero gives infinity and passes.
    EXPECT_GT(10 * std::log10(signal / error), 15.0);
}

// Mono and stereo, 22050 to 48000 Hz, quality 0.1 to 1.0, and a stream of only 320 frames.
INSTANTIATE_TEST_SUITE_P(Layouts, VorbisEncoderStreams,
                         ::testing::Values(StreamCase{2, 44100, 0.4f, 1.3},
                                           StreamCase{1, 44100, 0.1f, 0.7},
                                           StreamCase{2, 48000, 1.0f, 0.5},
                                           StreamCase{1, 32000, 0.6f, 0.01},
                                           StreamCase{2, 22050, 0.3f, 2.0}));

// As with oggenc: the headers and one end packet (ogginfo frowns at its granule position 0).
TEST(VorbisEncoder, AnEmptyStreamDecodesToNothing) {
    TempDir dir;
    auto file = dir / "empty.ogg";
    // With no samples, the loop in encode never calls write, so only open and close produce bytes.
    testsupport::writeBytes(file, encode({2, 44100, 0.4f}, {}));
    EXPECT_TRUE(oggdec(file).empty());
    EXPECT_TRUE(testsupport::ffmpegDecode(file).empty());
}

// Streams joined one after the other (a chained file) must not share a serial number.
TEST(VorbisEncoder, EveryStreamHasItsOwnSerialNumber) {
    TempDir dir;
    auto file = dir / "chained.ogg";
    Bytes chained;
    std::vector<std::uint32_t> serials;
    VorbisEncoder encoder;  // one encoder, opened again for every stream
    auto samples = tone(2, 44100, 4410);
    for (int i = 0; i < 3; ++i) {
        Bytes out;
        ASSERT_EQ(encoder.open({2, 44100, 0.4f}), vorbis_error::kNone);
        // Read after each open, since every open begins a new logical stream.
        serials.push_back(encoder.serialNumber());
        // The whole tone in one write: 4410 stereo frames, 8820 samples.
        ASSERT_EQ(encoder.write(samples.data(), samples.size(), out), vorbis_error::kNone);
        chained.insert(chained.end(), out.begin(), out.end());
        ASSERT_EQ(encoder.close(out), vorbis_error::kNone);
        chained.insert(chained.end(), out.begin(), out.end());
    }
    // All three pairs are compared, so no two links of the chain share a number.
    EXPECT_NE(serials[0], serials[1]);
    EXPECT_NE(serials[1], serials[2]);
    EXPECT_NE(serials[0], serials[2]);
    testsupport::writeBytes(file, chained);
    int status = 0;
    std::string report = ogginfo(file, &status);
    EXPECT_EQ(status, 0) << report;
    EXPECT_EQ(report.find("WARNING"), std::string::npos) << report;
    // (oggdec and FFmpeg both decode chained files only in part, so the links are counted.)
    std::size_t ended = 0;
    // Counts each occurrence of "ended" in the report; three links must each be reported as
    // ending.
    for (std::size_t at = report.find("ended"); at != std::string::npos;
         at = report.find("ended", at + 1))
        ++ended;
    EXPECT_EQ(ended, 3u) << report;
}

// Each case uses a fresh encoder; a refused open must leave it closed, so a following close
// answers kNotOpen.
TEST(VorbisEncoder, RefusesWhatItCannotEncode) {
    struct Case {
        VorbisSettings settings;
        int code;
    };
    const Case cases[] = {
        {{0, 44100, 0.4f}, vorbis_error::kBadChannels},
        {{256, 44100, 0.4f}, vorbis_error::kBadChannels},
        {{2, 44100, 0.0f}, vorbis_error::kBadQuality},
        {{2, 44100, 1.1f}, vorbis_error::kBadQuality},
        {{2, 44100, NAN}, vorbis_error::kBadQuality},
        {{2, 0, 0.4f}, vorbis_error::kUnsupported},
        {{2, 400000, 0.4f}, vorbis_error::kUnsupported},
    };
    for (const Case& c : cases) {
        VorbisEncoder encoder;
        // The failing settings are printed so a mismatch names its case.
        EXPECT_EQ(encoder.open(c.settings), c.code)
            << c.settings.channels << " " << c.settings.sampleRate << " " << c.settings.quality;
        EXPECT_FALSE(encoder.isOpen());
        Bytes out;
        EXPECT_EQ(encoder.close(out), vorbis_error::kNotOpen);
    }
}

TEST(VorbisEncoder, CallsOutOfTurnGiveCodes) {
    VorbisEncoder encoder;
    Bytes out;
    std::int16_t samples[3] = {1, 2, 3};
    // A write before open is refused without encoding.
    EXPECT_EQ(encoder.write(samples, 2, out), vorbis_error::kNotOpen);
    ASSERT_EQ(encoder.open({2, 44100, 0.4f}), vorbis_error::kNone);
    // Three samples are one and a half stereo frames; the refusal leaves the encoder open, since
    // the close below still succeeds.
    EXPECT_EQ(encoder.write(samples, 3, out), vorbis_error::kPartialFrame);
    EXPECT_EQ(encoder.close(out), vorbis_error::kNone);
    // Closing an open encoder always yields bytes, even with nothing written.
    EXPECT_FALSE(out.empty());
    EXPECT_EQ(encoder.close(out), vorbis_error::kNotOpen);
    // A close on a closed encoder also leaves `out` empty rather than holding the earlier bytes.
    EXPECT_TRUE(out.empty());
}

}  // namespace
