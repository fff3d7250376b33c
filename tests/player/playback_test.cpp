/*
 * Tests Playback against files written into a temporary folder, with a DiskAudio device recording
 * into the folder what the engine plays and a RecordingHost collecting every message shown. The
 * tests cover opening by extension, refusals that leave the playing stream untouched, whole-row
 * and CUE-track playback, seeking, slider values carried to new streams, the equalizer bands,
 * releasing the stream, and running without a sound device. Sample-exact checks rely on loudStereo
 * having no silent frames, so that stripping silence from what was heard leaves exactly what was
 * played.
 */
#include "player/playback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "core/host.h"
#include "list/audio_list.h"
#include "support/disk_audio.h"
#include "support/message_checks.h"
#include "support/test_support.h"
#include "support/tone_wav.h"

using namespace engine;
using testsupport::fixture;
using testsupport::protectedWma;
using testsupport::readBytes;
using testsupport::shows;
using testsupport::waitWhilePlaying;
using testsupport::withoutSilence;

namespace {

using Samples = std::vector<std::int16_t>;

// Never silent on either side, so that what was played is exactly the non-silent part.
Samples loudStereo(std::size_t frames) {
    // Interleaved stereo: sample 2i is the left channel of frame i and 2i+1 is the right.
    Samples s(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        // Left stays within 4000..10000 and right within -8500..-3500, so no frame is ever zero on
        // either side.
        s[2 * i] = static_cast<std::int16_t>(7000 + 3000 * std::sin(i * 0.07));
        s[2 * i + 1] = static_cast<std::int16_t>(-6000 + 2500 * std::sin(i * 0.023));
    }
    return s;
}

double rms(const Samples& s) {
    double sum = 0;
    // Sums squares over the middle half only, from size/4 up to 3·size/4, leaving out the first
    // and last quarters.
    for (std::size_t i = s.size() / 4; i < s.size() * 3 / 4; ++i) sum += double(s[i]) * s[i];
    // size/2 is the count of samples in that middle half. For example, with 8 samples, i runs from
    // 2 to 5, and the sum of 4 squares is divided by 4.
    return std::sqrt(sum / static_cast<double>(s.size() / 2));
}

class PlaybackTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so the folder exists before the device writes
    // device.raw into it, and the host exists before Playback takes it.
    testsupport::TempDir dir;
    testsupport::DiskAudio device{dir / "device.raw"};
    RecordingHost host;
    Playback playback{host};

    std::filesystem::path wav(const std::string& name, const Samples& stereo) {
        testsupport::writeWav(dir / name, 44100, 2, stereo);
        return dir / name;
    }
    std::filesystem::path copyOf(const std::string& fixtureName, const std::string& name) {
        std::filesystem::copy_file(fixture(fixtureName), dir / name);
        return dir / name;
    }
    // Plays the open stream to its end, checks that the position then equals the length, and
    // returns what the device recorded with silence stripped.
    Samples heardToEnd() {
        EXPECT_FALSE(playback.atEnd());
        EXPECT_TRUE(waitWhilePlaying(playback.stream()));
        EXPECT_TRUE(playback.atEnd());
        EXPECT_EQ(playback.positionMs(), playback.lengthMs());
        return withoutSilence(device.heard());
    }
};

TEST_F(PlaybackTest, OpensByTheExtensionsFirstFiveCharacters) {
    struct Case {
        std::string name;
        std::string fixture;
        std::string bps;
    };
    // The cases mix a longer extension, upper case and a short one. Each expected format text
    // comes from the fixture's own sample rate and channels, and the MP3 case expects a different
    // Bit text from the others.
    const Case cases[] = {
        {"a.flacx", "sine_44100_stereo.flac", "Bit:16 Freq:44100 Ch:2"},
        {"b.MP3", "sine_22050_mono_cbr.mp3", "Bit:未知 Freq:22050 Ch:1"},
        {"c.wv", "noise_32000_mono.wv", "Bit:16 Freq:32000 Ch:1"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(playback.openForPlay(copyOf(c.fixture, c.name), "title " + c.name)) << c.name;
        EXPECT_EQ(playback.bpsText(), c.bps) << c.name;
        EXPECT_EQ(playback.titleText(), "title " + c.name);
        EXPECT_NE(playback.stream(), 0u);
    }
    EXPECT_TRUE(host.messages.empty());
}

// A file that cannot be played is named with the reason; the stream that plays goes on, with
// its texts.
TEST_F(PlaybackTest, FilesThatCannotPlayLeaveTheSongPlaying) {
    // 441000 frames is 10 s at 44100 Hz, long enough to still be playing through every refused
    // file below.
    ASSERT_TRUE(playback.openForPlay(wav("a.wav", loudStereo(441000)), "a"));
    ASSERT_TRUE(playback.startPlayback());
    Handle playing = playback.stream();
    std::string text = "not a sound";
    testsupport::writeBytes(dir / "d.flac", {text.begin(), text.end()});
    // protectedWma turns the fixture's bytes into a file that is expected to be refused as
    // protected.
    testsupport::writeBytes(dir / "e.wma", protectedWma(readBytes(fixture("tagged_22050_mono.wma"))));
    struct Case {
        std::filesystem::path file;
        MessageId reason;
    };
    const Case cases[] = {
        {copyOf("sine_22050_mono.wav", "b.mid"), MessageId::PlayNotPlayableType},
        {dir / "d.flac", MessageId::PlayNotAudio},
        {dir / "missing.ogg", MessageId::PlayNoFile},
        {dir / "e.wma", MessageId::PlayProtected},
    };
    for (const auto& c : cases) {
        host.messages.clear();
        EXPECT_FALSE(playback.openForPlay(c.file.string(), "b"));
        ASSERT_EQ(host.messages.size(), 1u);
        // Each refusal gives exactly one error naming the file, with the reason carried as a part
        // of that message.
        EXPECT_TRUE(shows(host.messages[0], MessageKind::Error, MessageId::CannotPlay,
                          {{"file", c.file.string()}}));
        EXPECT_TRUE(testsupport::hasPart(host.messages[0].message, c.reason));
        EXPECT_EQ(playback.stream(), playing);
        EXPECT_TRUE(playback.isPlaying());
        EXPECT_EQ(playback.titleText(), "a");
        EXPECT_EQ(playback.bpsText(), "Bit:16 Freq:44100 Ch:2");
    }
    // The list moving on by itself says it on the status line instead.
    host.messages.clear();
    // With Tell::Status the refusal reaches no host message at all.
    EXPECT_FALSE(playback.openForPlay((dir / "missing.ogg").string(), "b", Playback::Tell::Status));
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(PlaybackTest, NothingOpenedLeavesNoStream) {
    EXPECT_EQ(playback.stream(), 0u);
    EXPECT_EQ(playback.lengthMs(), 0);
    EXPECT_EQ(playback.positionMs(), 0);
    // Starting with nothing opened fails and reports CannotCreateStream.
    EXPECT_FALSE(playback.startPlayback());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(shows(host.messages[0], MessageKind::Error, MessageId::CannotCreateStream));
}

TEST_F(PlaybackTest, PlaysTheSelectedRow) {
    // A null row is refused and currentRow keeps its value of 0.
    EXPECT_FALSE(playback.playSelectedRow(nullptr, 3));
    EXPECT_EQ(playback.currentRow, 0u);
    auto source = loudStereo(30000);
    AudioListRow row = testsupport::fileRow(wav("a.wav", source));
    ASSERT_TRUE(playback.playSelectedRow(&row, 2));
    EXPECT_EQ(playback.currentRow, 2u);
    EXPECT_EQ(playback.titleText(), "a.wav");
    // 30000 / 44100 = 0.68027 s, which is 680 ms once the fraction is dropped.
    EXPECT_EQ(playback.lengthMs(), 680);  // 30000 / 44100 s
    auto heard = heardToEnd();
    // At the volume the slider starts at.
    ASSERT_EQ(heard.size(), source.size());
    for (std::size_t i = 0; i < source.size(); i += 997)
        EXPECT_NEAR(heard[i], source[i] * Playback::kStartVolume / 100.0, 1) << i;
}

// A CUE track starts at its exact start (frames counted), ends at its end, and counts its
// position and length from its start.
TEST_F(PlaybackTest, CueTrackPlaysExactlyItsSamples) {
    auto source = loudStereo(44100 * 3);
    AudioListRow row;
    row.fileName = "Track two";
    row.typeText = "cue";
    row.cueTrack.sourceFile = wav("image.wav", source).string();
    // CUE positions count 75 frames per second, so 00:01:10 is 75 + 10 = 85 frames.
    row.cueTrack.startFrames = 75 + 10;  // 00:01:10
    row.cueTrack.endFrames = 150 + 20;   // 00:02:20
    // Converts CUE frames to sample frames rounded to the nearest, with 37 being about half of 75.
    // Start is 85·44100/75 = 49980 and end is 170·44100/75 = 99960, so the track is 49980 frames,
    // which is 1133 ms.
    std::size_t start = (85 * 44100 + 37) / 75, end = (170 * 44100 + 37) / 75;

    // At full volume the heard samples must equal the source bit for bit.
    playback.setVolume(100);
    ASSERT_TRUE(playback.playSelectedRow(&row, 4));
    EXPECT_EQ(playback.currentRow, 4u);
    EXPECT_EQ(playback.titleText(), "Track two");
    EXPECT_EQ(playback.lengthMs(), 1133);  // (end - start) / 44100 s
    // Seeking to 0 while paused must land on the track's start within the image, not on the file's
    // start.
    playback.pausePlayback();
    playback.seekMs(0);
    EXPECT_EQ(playback.positionMs(), 0);
    playback.resumePlayback();
    auto heard = heardToEnd();
    Samples expected(source.begin() + static_cast<long>(2 * start),
                     source.begin() + static_cast<long>(2 * end));
    EXPECT_EQ(heard.size(), expected.size());
    EXPECT_TRUE(heard == expected);
}

TEST_F(PlaybackTest, SeeksAndRewindsInMilliseconds) {
    ASSERT_TRUE(playback.openForPlay(wav("a.wav", loudStereo(88200)), "a"));
    EXPECT_EQ(playback.lengthMs(), 2000);
    playback.seekMs(1500);
    EXPECT_EQ(playback.positionMs(), 1500);
    // 1500 ms at 44100 Hz is 66150 frames. The engine counts bytes, so with 2 channels of 2 bytes
    // each that is 66150 × 4.
    EXPECT_EQ(channelGetPosition(playback.stream()), 66150u * 4);
    playback.stopAndRewind();
    EXPECT_EQ(playback.positionMs(), 0);
    EXPECT_FALSE(playback.atEnd());  // stopped, not ended
}

// The sliders' values reach every new stream, not only the one playing when they moved.
TEST_F(PlaybackTest, NewStreamsStartAtTheSliders) {
    struct Step {
        int volume;
        int balance;
        int expectVolume;
        int expectBalance;
    };
    // Volume ends up within 0..100 and balance within -100..100. A volume of -1 keeps the previous
    // 100, while -7 gives 0.
    const Step steps[] = {{70, 80, 70, 80},
                          {150, 80, 100, 80},
                          {-1, -30, 100, -30},
                          {-7, -30, 0, -30},
                          {40, 200, 40, 100}};
    for (const auto& s : steps) {
        playback.setVolume(s.volume);
        playback.setBalance(s.balance);
        ASSERT_TRUE(playback.openForPlay(fixture("sine_22050_mono.wav").string(), "x"));
        // Starting both values at -5, outside the expected results, keeps an unread value from
        // passing.
        int volume = -5, pan = -5;
        ASSERT_TRUE(channelGetAttributes(playback.stream(), volume, pan));
        EXPECT_EQ(volume, s.expectVolume) << s.volume;
        EXPECT_EQ(pan, s.expectBalance) << s.balance;
    }
}

// The bands follow the playback stream: switched on with one file, they shape the next one.
TEST_F(PlaybackTest, EqualizerFollowsTheStream) {
    ASSERT_TRUE(playback.openForPlay(wav("first.wav", loudStereo(1000)), "first"));
    playback.eqSwitch(true);
    std::array<float, Playback::kEqBands> gains{};
    gains[4] = 12;  // 1000 Hz
    gains[9] = 40;  // limited to 15
    playback.eqSetGains(gains);
    // A 1000 Hz stereo tone of 22050 frames at amplitude 0.1, matching band 4's centre.
    auto tone = testsupport::sineSamples(1000, 44100, 2, 22050, 0.1);
    playback.setVolume(100);
    // The gains were set while the first file was open, and this new stream must carry them.
    ASSERT_TRUE(playback.openForPlay(wav("tone.wav", tone), "tone"));
    for (std::size_t i = 0; i < Playback::kEqBands; ++i) {
        EqParameters p;
        ASSERT_TRUE(fxGetParameters(playback.eqSlots()[i], p)) << i;
        EXPECT_EQ(p.centre, Playback::kEqCentres[i]);
        EXPECT_EQ(p.bandwidth, 3.0f);
        EXPECT_EQ(p.gain, i == 4 ? 12.0f : i == 9 ? 15.0f : 0.0f);
    }
    ASSERT_TRUE(playback.startPlayback());
    auto heard = heardToEnd();
    // The RMS ratio in decibels must show band 4's 12 dB boost on the 1000 Hz tone.
    EXPECT_NEAR(20 * std::log10(rms(heard) / rms(tone)), 12.0, 0.5);
}

TEST_F(PlaybackTest, EqualizerSwitchesOffAndGainLimits) {
    ASSERT_TRUE(playback.openForPlay(wav("a.wav", loudStereo(1000)), "a"));
    playback.eqSwitch(true);
    auto slots = playback.eqSlots();
    for (Handle slot : slots) EXPECT_NE(slot, 0u);
    playback.eqSwitch(true);  // already on: the same bands
    EXPECT_EQ(playback.eqSlots(), slots);
    playback.eqSwitch(false);
    for (std::size_t i = 0; i < Playback::kEqBands; ++i) {
        EXPECT_EQ(playback.eqSlots()[i], 0u);
        EqParameters p;
        // Once switched off, the old band handles are freed and reading their parameters fails.
        EXPECT_FALSE(fxGetParameters(slots[i], p));
    }
    playback.setAllStreamsVolume(0);
    EXPECT_EQ(engineGetGlobalVolume(), 0u);
    // The global volume is held to at most 100.
    playback.setAllStreamsVolume(130);
    EXPECT_EQ(engineGetGlobalVolume(), 100u);
}

TEST_F(PlaybackTest, ReleaseFreesTheStream) {
    ASSERT_TRUE(playback.openForPlay(wav("a.wav", loudStereo(1000)), "a"));
    Handle h = playback.stream();
    playback.releasePlayback();
    EXPECT_EQ(playback.stream(), 0u);
    ChannelInfo info;
    EXPECT_FALSE(channelGetInfo(h, info));
    std::array<float, kFftBins> bins;
    // With no stream there is no spectrum to read.
    EXPECT_FALSE(playback.spectrum(bins));
}

// Without a sound device the player says so once and goes on playing, unheard.
TEST(PlaybackWithoutSoundTest, SaysSoOnceAndPlaysOn) {
    testsupport::TempDir dir;
    // An audio driver name that cannot load leaves no sound device, yet engineInit still succeeds.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ASSERT_TRUE(engineInit(-1, 44100, 0));
    RecordingHost host;
    {
        Playback playback(host);
        testsupport::writeWav(dir / "a.wav", 44100, 2, loudStereo(44100));
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(playback.openForPlay((dir / "a.wav").string(), "a"));
            ASSERT_TRUE(playback.startPlayback());
            EXPECT_TRUE(playback.isPlaying());
        }
        EXPECT_FALSE(engineHasSound());
    }
    engineFree();
    unsetenv("SDL_AUDIODRIVER");
    // Two opens and two starts produce a single information message.
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(shows(host.messages[0], MessageKind::Information, MessageId::NoSoundDevice));
}

}  // namespace
