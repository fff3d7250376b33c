#include "engine/playback_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <thread>

#include "support/disk_audio.h"
#include "support/test_support.h"
#include "support/tone_wav.h"

using namespace engine;
using testsupport::DiskAudio;
using testsupport::fixture;
using testsupport::waitWhilePlaying;
using testsupport::withoutSilence;

namespace {

using Samples = std::vector<std::int16_t>;

class PlaybackStreamTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    DiskAudio device{dir / "device.raw"};

    // A WAV made in the temporary folder.
    std::filesystem::path wav(const std::string& name, std::uint32_t rate, std::uint16_t channels,
                              const Samples& samples) {
        auto path = dir / name;
        testsupport::writeWav(path, rate, channels, samples);
        return path;
    }

    Handle open(const std::filesystem::path& path) {
        Handle h = streamCreateFile(path, 0);
        EXPECT_NE(h, 0u) << path << ": error " << errorGetCode();
        return h;
    }

    // Plays the stream to its end and returns what the device got, silence left out.
    Samples playToEnd(Handle h) {
        EXPECT_TRUE(channelPlay(h));
        EXPECT_TRUE(waitWhilePlaying(h));
        EXPECT_EQ(channelIsActive(h), kActiveStopped);
        EXPECT_EQ(channelGetPosition(h), streamGetLength(h));
        return withoutSilence(device.heard());
    }
};

// Never silent on either side, so that what was played is exactly the non-silent part.
Samples loudStereo(std::size_t frames) {
    Samples s(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        s[2 * i] = static_cast<std::int16_t>(8000 + 4000 * std::sin(i * 0.05));
        s[2 * i + 1] = static_cast<std::int16_t>(-9000 + 3000 * std::sin(i * 0.031));
    }
    return s;
}

Samples tail(const Samples& s, std::size_t fromFrame) {
    return Samples(s.begin() + static_cast<long>(fromFrame * 2), s.end());
}

double rms(const Samples& stereo, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double(stereo[i]) * stereo[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

TEST_F(PlaybackStreamTest, PlaysAFileAsItIs) {
    auto path = fixture("sine_44100_stereo.wav");
    Handle h = open(path);
    ChannelInfo info;
    ASSERT_TRUE(channelGetInfo(h, info));
    EXPECT_EQ(info.flags, 0u);
    EXPECT_EQ(channelIsActive(h), kActiveStopped);
    auto heard = playToEnd(h);
    EXPECT_TRUE(heard == withoutSilence(testsupport::ffmpegDecode(path)));
}

TEST_F(PlaybackStreamTest, MixesOtherRatesToTheDeviceRate) {
    // One second of 1 kHz, mono at 22050 Hz: two seconds' worth of frames at 44100, both sides.
    auto path = wav("mono.wav", 22050, 1, testsupport::sineSamples(1000, 22050, 1, 22050, 0.5));
    auto heard = playToEnd(open(path));
    std::size_t frames = heard.size() / 2;
    EXPECT_NEAR(static_cast<double>(frames), 44100.0, 100.0);
    int crossings = 0;
    for (std::size_t i = 1; i < frames; ++i) {
        EXPECT_EQ(heard[2 * i], heard[2 * i + 1]);
        if ((heard[2 * i - 2] < 0) != (heard[2 * i] < 0)) ++crossings;
    }
    EXPECT_NEAR(crossings, 2000, 10);
    EXPECT_NEAR(rms(heard, 0, heard.size()), 0.5 * 32767 / std::sqrt(2.0), 200);
}

TEST_F(PlaybackStreamTest, PauseStopAndPlayLoseAndRepeatNothing) {
    auto source = loudStereo(44100 * 2);
    Handle h = open(wav("a.wav", 44100, 2, source));
    ASSERT_TRUE(channelPlay(h));
    // Some of it has played (a busy machine may take a while to start the device).
    for (int i = 0; i < 200 && channelGetPosition(h) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(channelPause(h));
    EXPECT_EQ(channelIsActive(h), kActivePaused);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::uint64_t paused = channelGetPosition(h);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(channelGetPosition(h), paused) << "a paused stream stands still";
    EXPECT_GT(paused, 0u);
    ASSERT_TRUE(channelPlay(h));
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    // Stop, then play again: goes on from where it stopped.
    ASSERT_TRUE(channelStop(h));
    EXPECT_EQ(channelIsActive(h), kActiveStopped);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_TRUE(playToEnd(h) == source);
}

TEST_F(PlaybackStreamTest, SeeksToTheExactSample) {
    auto source = loudStereo(44100 * 2);
    Handle h = open(wav("a.wav", 44100, 2, source));
    // Before playing, and then while playing.
    ASSERT_TRUE(channelSetPosition(h, 12345 * 4 + 3));
    EXPECT_EQ(channelGetPosition(h), 12345u * 4);
    ASSERT_TRUE(channelPlay(h));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(channelSetPosition(h, 60000 * 4));
    auto heard = playToEnd(h);
    // 12345.. up to wherever the seek came, then 60000.. to the end.
    auto after = tail(source, 60000);
    ASSERT_GT(heard.size(), after.size());
    std::size_t before = heard.size() - after.size();
    EXPECT_TRUE(std::equal(after.begin(), after.end(), heard.begin() + static_cast<long>(before)));
    EXPECT_TRUE(std::equal(heard.begin(), heard.begin() + static_cast<long>(before),
                           source.begin() + 12345 * 2));
}

struct Balance {
    int volume;
    int pan;
    double left;
    double right;
};

void PrintTo(const Balance& b, std::ostream* out) {
    *out << "volume " << b.volume << " pan " << b.pan;
}

class VolumeTest : public PlaybackStreamTest, public ::testing::WithParamInterface<Balance> {};

TEST_P(VolumeTest, ScalesEachSide) {
    const Balance& b = GetParam();
    auto source = loudStereo(20000);
    Handle h = open(wav("a.wav", 44100, 2, source));
    ASSERT_TRUE(channelSetAttributes(h, b.volume, b.pan));
    int volume = 0, pan = 0;
    ASSERT_TRUE(channelGetAttributes(h, volume, pan));
    EXPECT_EQ(volume, b.volume);
    EXPECT_EQ(pan, b.pan);
    ASSERT_TRUE(channelPlay(h));
    ASSERT_TRUE(waitWhilePlaying(h));
    // Neither side of the source is ever silent, so neither is every frame of what is heard.
    auto heard = withoutSilence(device.heard());
    ASSERT_EQ(heard.size(), source.size());
    int worst = 0;
    for (std::size_t i = 0; i < source.size(); ++i) {
        double gain = i % 2 == 0 ? b.left : b.right;
        worst =
            std::max(worst, std::abs(heard[i] - static_cast<int>(std::lrint(source[i] * gain))));
    }
    EXPECT_LE(worst, 1);
}

INSTANTIATE_TEST_SUITE_P(Attributes, VolumeTest,
                         ::testing::Values(Balance{50, 0, 0.5, 0.5}, Balance{100, -100, 1, 0},
                                           Balance{100, 100, 0, 1}, Balance{50, 50, 0.25, 0.5},
                                           Balance{80, -20, 0.8, 0.64}));

TEST_F(PlaybackStreamTest, GlobalVolumeZeroIsSilence) {
    ASSERT_TRUE(engineSetGlobalVolume(0));
    EXPECT_EQ(engineGetGlobalVolume(), 0u);
    EXPECT_FALSE(engineSetGlobalVolume(101));
    Handle h = open(wav("a.wav", 44100, 2, loudStereo(20000)));
    // The stream plays on, unheard, to its end.
    EXPECT_TRUE(playToEnd(h).empty());
}

// One band at +12 dB: a tone at its centre comes out 12 dB louder, one two octaves away as it was.
struct BandCase {
    float centre;
    float tone;
    double expectDb;
};

void PrintTo(const BandCase& c, std::ostream* out) {
    *out << c.centre << " Hz band, tone " << c.tone << " Hz";
}

class EqualizerTest : public PlaybackStreamTest, public ::testing::WithParamInterface<BandCase> {};

TEST_P(EqualizerTest, RaisesItsCentreOnly) {
    const BandCase& c = GetParam();
    const std::size_t frames = 22050;
    auto source = testsupport::sineSamples(c.tone, 44100, 2, frames, 0.1);
    Handle h = open(wav("tone.wav", 44100, 2, source));
    Handle fx = channelSetFx(h, kFxParamEq, 0);
    ASSERT_NE(fx, 0u);
    ASSERT_TRUE(fxSetParameters(fx, {c.centre, 3, 12}));
    EqParameters read;
    ASSERT_TRUE(fxGetParameters(fx, read));
    EXPECT_EQ(read.centre, c.centre);
    EXPECT_EQ(read.gain, 12.0f);
    auto heard = playToEnd(h);
    ASSERT_GE(heard.size(), source.size() / 2);
    // The middle half: the band has settled, the tone has not yet stopped.
    std::size_t from = heard.size() / 4, to = heard.size() * 3 / 4;
    double db = 20 * std::log10(rms(heard, from, to) / rms(source, from, to));
    EXPECT_NEAR(db, c.expectDb, 0.5) << c.centre << " Hz band, tone " << c.tone << " Hz";
    std::printf("[ eq ] band %5.0f Hz +12 dB: tone %5.0f Hz %+6.2f dB\n", c.centre, c.tone, db);
}

// The equalizer's ten centres, each with a tone at the centre and one two octaves off.
INSTANTIATE_TEST_SUITE_P(TenBands, EqualizerTest,
                         ::testing::Values(BandCase{80, 80, 12}, BandCase{80, 320, 0},
                                           BandCase{170, 170, 12}, BandCase{170, 680, 0},
                                           BandCase{310, 310, 12}, BandCase{310, 1240, 0},
                                           BandCase{600, 600, 12}, BandCase{600, 2400, 0},
                                           BandCase{1000, 1000, 12}, BandCase{1000, 4000, 0},
                                           BandCase{3000, 3000, 12}, BandCase{3000, 750, 0},
                                           BandCase{6000, 6000, 12}, BandCase{6000, 1500, 0},
                                           BandCase{10000, 10000, 12}, BandCase{10000, 2500, 0},
                                           BandCase{12000, 12000, 12}, BandCase{12000, 3000, 0},
                                           BandCase{14000, 14000, 12}, BandCase{14000, 3500, 0}));

TEST_F(PlaybackStreamTest, BandsChangeWithoutClicks) {
    // A 1 kHz tone (over a constant, so that no frame is silent) whose band jumps between -12 and
    // +15 dB while it plays. A click is a step in the waveform: its second difference, small
    // for a sine, becomes as large as the step.
    const double dc = 3000;
    auto source = testsupport::sineSamples(1000, 44100, 2, 44100, 0.05);
    for (auto& v : source) v = static_cast<std::int16_t>(v + dc);
    Handle h = open(wav("tone.wav", 44100, 2, source));
    Handle fx = channelSetFx(h, kFxParamEq, 0);
    ASSERT_TRUE(fxSetParameters(fx, {1000, 3, 0}));
    ASSERT_TRUE(channelPlay(h));
    for (float gain : {12.0f, -12.0f, 12.0f, 0.0f, 15.0f}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        ASSERT_TRUE(fxSetParameters(fx, {1000, 3, gain}));
    }
    ASSERT_TRUE(waitWhilePlaying(h));
    // Silence (before the start, or a gap when a busy machine starves the device) is not the
    // tone: only runs of three heard frames count.
    auto heard = device.heard();
    double loudest = 0;
    double worst = 0;
    for (std::size_t i = 4; i < heard.size(); i += 2) {
        if (heard[i] == 0 || heard[i - 2] == 0 || heard[i - 4] == 0) continue;
        loudest = std::max(loudest, std::abs(heard[i] - dc));
        worst = std::max(worst, std::abs(double(heard[i]) - 2 * heard[i - 2] + heard[i - 4]));
    }
    // A sine of peak A has second differences up to A x (2 sin(pi f / rate))^2.
    double bend = std::pow(2 * std::sin(std::numbers::pi * 1000 / 44100), 2);
    EXPECT_LE(worst, loudest * bend * 1.5 + 2);
}

TEST_F(PlaybackStreamTest, EffectsComeAndGoWithTheirStream) {
    Handle h = open(wav("a.wav", 44100, 2, loudStereo(1000)));
    Handle fx = channelSetFx(h, kFxParamEq, 0);
    ASSERT_NE(fx, 0u);
    EXPECT_EQ(channelSetFx(h, 3, 0), 0u);
    EXPECT_FALSE(fxSetParameters(fx, {1000, 3, 16}));
    EXPECT_EQ(errorGetCode(), kErrorParameter);
    EXPECT_TRUE(channelRemoveFx(h, fx));
    EXPECT_FALSE(channelRemoveFx(h, fx));
    Handle kept = channelSetFx(h, kFxParamEq, 0);
    ASSERT_TRUE(streamFree(h));
    EqParameters p;
    EXPECT_FALSE(fxGetParameters(kept, p));
    EXPECT_EQ(errorGetCode(), kErrorHandle);
}

TEST_F(PlaybackStreamTest, FftOfAToneShowsItsBin) {
    auto h = open(wav("tone.wav", 44100, 2, testsupport::sineSamples(1000, 44100, 2, 88200, 1.0)));
    // Taken before the volume: the music shows at any volume.
    ASSERT_TRUE(channelSetAttributes(h, 0, 60));
    ASSERT_TRUE(engineSetGlobalVolume(0));
    ASSERT_TRUE(channelPlay(h));
    // The transform needs a whole window played; a loaded machine may take a while to get there.
    for (int i = 0; i < 500 && channelGetPosition(h) < 4096 * 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(channelGetPosition(h), 4096u * 4);
    std::vector<float> bins(kFftBins);
    ASSERT_EQ(channelGetData(h, bins.data(), kDataFft512), 1024);
    auto peak = std::max_element(bins.begin(), bins.end()) - bins.begin();
    // 1000 Hz lies between bins 11 (947 Hz) and 12 (1034 Hz).
    EXPECT_EQ(peak, 12);
    EXPECT_GT(bins[12], 0.6f);
    EXPECT_LT(bins[12], 1.05f);
    EXPECT_LT(bins[40], 0.01f);
    // Not on decoding streams, and a decoding call is refused on a playback stream.
    Handle decoding = streamCreateFile(dir / "tone.wav", kStreamDecode);
    EXPECT_EQ(channelGetData(decoding, bins.data(), kDataFft512), -1);
    EXPECT_EQ(channelGetData(h, bins.data(), 1024), -1);
    EXPECT_EQ(errorGetCode(), kErrorNotAvailable);
}

TEST_F(PlaybackStreamTest, PlaysToASetEnd) {
    auto source = loudStereo(30000);
    Handle h = open(wav("a.wav", 44100, 2, source));
    ASSERT_TRUE(channelSetEnd(h, 25000 * 4));
    EXPECT_EQ(streamGetLength(h), 25000u * 4);
    ASSERT_TRUE(channelSetPosition(h, 7000 * 4));
    auto heard = playToEnd(h);
    EXPECT_TRUE(heard == Samples(source.begin() + 7000 * 2, source.begin() + 25000 * 2));
}

// A queued stream starts where the first one ends, sample for sample.
TEST_F(PlaybackStreamTest, QueuedStreamJoinsWithoutAGap) {
    auto first = loudStereo(30011), second = loudStereo(17003);
    for (auto& v : second) v = static_cast<std::int16_t>(-v);
    Handle a = open(wav("a.wav", 44100, 2, first));
    Handle b = open(wav("b.wav", 44100, 2, second));
    Handle c = open(wav("c.wav", 44100, 2, first));
    EXPECT_FALSE(channelQueue(a, a));
    ASSERT_TRUE(channelQueue(a, c));
    ASSERT_TRUE(streamFree(c));  // freeing the queued stream drops the queue
    ASSERT_TRUE(channelQueue(a, b));
    ASSERT_TRUE(channelPlay(a));
    ASSERT_TRUE(waitWhilePlaying(a));
    EXPECT_TRUE(channelHasEnded(a));
    ASSERT_TRUE(waitWhilePlaying(b));
    EXPECT_TRUE(channelHasEnded(b));
    EXPECT_EQ(channelGetPosition(b), streamGetLength(b));
    auto heard = device.heard();
    auto at = std::find_if(heard.begin(), heard.end(), [](std::int16_t v) { return v != 0; });
    Samples joined = first;
    joined.insert(joined.end(), second.begin(), second.end());
    ASSERT_GE(heard.end() - at, static_cast<long>(joined.size()));
    EXPECT_TRUE(std::equal(joined.begin(), joined.end(), at));
}

// A seek is only asked for: the position reads it at once, and what plays comes from there.
TEST_F(PlaybackStreamTest, SeekAnswersAtOnceAndEndsBeyondTheEnd) {
    auto source = loudStereo(44100);
    Handle h = open(wav("a.wav", 44100, 2, source));
    ASSERT_TRUE(channelPlay(h));
    ASSERT_TRUE(channelSetPosition(h, 40000 * 4));
    // The device may take a period between the two calls; what it took came from the new place.
    EXPECT_GE(channelGetPosition(h), 40000u * 4);
    EXPECT_LT(channelGetPosition(h), 44100u * 4);
    EXPECT_FALSE(channelSetPosition(h, 44101 * 4));  // beyond an exact length
    EXPECT_EQ(errorGetCode(), kErrorPosition);
    ASSERT_TRUE(waitWhilePlaying(h));
    EXPECT_TRUE(channelHasEnded(h));
    ASSERT_TRUE(channelStop(h));
    EXPECT_FALSE(channelHasEnded(h));
    // Whatever played before the seek took hold, the last 4100 frames are the source's end.
    auto heard = withoutSilence(device.heard());
    ASSERT_GE(heard.size(), 4100u * 2);
    EXPECT_TRUE(std::equal(heard.end() - 4100 * 2, heard.end(), source.end() - 4100 * 2));
}

}  // namespace
