/*
 * Tests the engine's stream API against reference output. Decode-mode streams are opened from
 * fixture files, and their PCM, length, position and seeking are compared with ffmpeg's decode of
 * the same file. EngineTest initialises the engine once for the whole suite and frees it
 * afterwards, so its tests and the DecodeTest cases share one engine. The EngineOutputTest tests
 * initialise and free their own engine, with playback running on the engine's audio thread.
 * Handles come from streamCreateFile and are drained with channelGetData until channelIsActive
 * reports 0; after a failed call, errorGetCode gives the reason.
 */
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ostream>
#include <thread>
#include <vector>

#include "support/disk_audio.h"
#include "support/test_support.h"
#include "support/tone_wav.h"

using namespace engine;
using testsupport::fixture;

namespace {

// Expected properties of one fixture; sourceBits is 0 for the lossy formats.
struct Source {
    const char* file;
    StreamType type;
    std::uint32_t rate;
    std::uint32_t channels;
    std::uint32_t sourceBits;
    bool exactLength;  // length known exactly before decoding
};

// Lets gtest print a failing parameter as its file name.
void PrintTo(const Source& source, std::ostream* out) {
    *out << source.file;
}

// One or more files of every type the engine decodes.
const Source kSources[] = {
    {"sine_44100_stereo.wav", kTypeWav, 44100, 2, 16, true},
    {"sine_11025_mono_8bit.wav", kTypeWav, 11025, 1, 8, true},
    {"sine_96000_stereo_24bit.wav", kTypeWav, 96000, 2, 24, true},
    {"tagged_22050_mono.wav", kTypeWav, 22050, 1, 16, true},
    {"sine_44100_stereo_cbr.mp3", kTypeMp3, 44100, 2, 0, false},
    {"tones_48000_stereo_vbr.mp3", kTypeMp3, 48000, 2, 0, false},
    {"sine_22050_mono_cbr.mp3", kTypeMp3, 22050, 1, 0, false},
    {"sine_44100_stereo.ogg", kTypeOgg, 44100, 2, 0, true},
    {"noise_32000_mono.ogg", kTypeOgg, 32000, 1, 0, true},
    {"sine_44100_stereo.wma", kTypeWma, 44100, 2, 0, false},
    {"sine_22050_mono.wma", kTypeWma, 22050, 1, 0, false},
    {"sine_44100_stereo.ape", kTypeApe, 44100, 2, 16, true},
    {"noise_32000_mono.ape", kTypeApe, 32000, 1, 16, true},
    {"sine_44100_stereo.mpc", kTypeMpc, 44100, 2, 0, false},
    {"speech_16000_mono.spx", kTypeSpx, 16000, 1, 0, false},
    {"sine_44100_stereo.flac", kTypeFlac, 44100, 2, 16, true},
    {"sine_96000_stereo_24bit.flac", kTypeFlac, 96000, 2, 24, true},
    {"sine_44100_stereo.aac", kTypeAac, 44100, 2, 0, false},
    {"tones_48000_stereo.mp4", kTypeMp4, 48000, 2, 0, false},
    {"sine_44100_stereo.wv", kTypeWv, 44100, 2, 16, true},
    {"noise_32000_mono.wv", kTypeWv, 32000, 1, 16, true},
    {"surround_48000_51.wav", kTypeWav, 48000, 2, 16, true},
    {"surround_48000_51.flac", kTypeFlac, 48000, 2, 16, true},
};

class EngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(engineInit(-1, 44100, 0)); }
    static void TearDownTestSuite() { engineFree(); }
};

// Drains a stream in reads of `block` bytes and returns the result as 16-bit samples, the format
// delivered without kStreamSourceFormat; an odd trailing byte is dropped.
std::vector<std::int16_t> readAll(Handle h, std::uint32_t block = 19200) {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> buffer(block);
    while (channelIsActive(h)) {
        std::int32_t n = channelGetData(h, buffer.data(), block);
        EXPECT_GE(n, 0);
        // A negative result has already failed the check above. Either that or zero ends the loop,
        // so a stream that stays active cannot hang the test.
        if (n <= 0) break;
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + n);
    }
    std::vector<std::int16_t> samples(bytes.size() / 2);
    // memcpy from a null pointer is undefined even for zero bytes, and data() of an empty vector
    // may be null.
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

class DecodeTest : public EngineTest, public ::testing::WithParamInterface<Source> {};

TEST_P(DecodeTest, DeliversWhatFfmpegDecodes) {
    const Source& src = GetParam();
    auto path = fixture(src.file);
    Handle h = streamCreateFile(path, kStreamDecode);
    ASSERT_NE(h, 0u) << "error " << errorGetCode();

    ChannelInfo info;
    ASSERT_TRUE(channelGetInfo(h, info));
    EXPECT_EQ(info.type, src.type);
    EXPECT_EQ(info.rate, src.rate);
    EXPECT_EQ(info.channels, src.channels);
    EXPECT_EQ(info.sourceBits, src.sourceBits);
    EXPECT_EQ(info.flags, kStreamDecode);

    auto expected = testsupport::ffmpegDecode(path);
    std::uint64_t expectedBytes = expected.size() * 2;
    std::uint64_t lengthBefore = streamGetLength(h);
    // Formats whose header gives the exact length must match at once; the others only need to be
    // within 5% until decoded to the end.
    if (src.exactLength)
        EXPECT_EQ(lengthBefore, expectedBytes);
    else  // an estimate from the container until the end has been decoded
        EXPECT_NEAR(static_cast<double>(lengthBefore), static_cast<double>(expectedBytes),
                    0.05 * static_cast<double>(expectedBytes));

    auto decoded = readAll(h);
    EXPECT_EQ(decoded.size(), expected.size());
    EXPECT_TRUE(decoded == expected) << "PCM differs from ffmpeg's";
    // After the last sample the stream is inactive, the position sits at the end, the length is
    // now exact, and any further read delivers 0.
    EXPECT_EQ(channelIsActive(h), 0u);
    EXPECT_EQ(channelGetPosition(h), expectedBytes);
    EXPECT_EQ(streamGetLength(h), expectedBytes);
    char byte;
    EXPECT_EQ(channelGetData(h, &byte, 1), 0);
    EXPECT_TRUE(streamFree(h));
}

TEST_P(DecodeTest, SeeksToTheExactSample) {
    const Source& src = GetParam();
    auto path = fixture(src.file);
    Handle h = streamCreateFile(path, kStreamDecode);
    ASSERT_NE(h, 0u);
    auto full = readAll(h);
    std::uint64_t frameBytes = src.channels * 2;
    std::uint64_t frames = full.size() * 2 / frameBytes;
    // More than 10000 frames keep the six targets apart and in range.
    ASSERT_GT(frames, 10000u);

    // Forward and backward, odd positions, and the last sample.
    for (std::uint64_t target : {frames / 2 + 7, std::uint64_t{1}, frames - 1, frames / 3 + 1,
                                 frames / 4 * 3 + 3, std::uint64_t{0}}) {
        // The position asked for is one byte into the frame and must round down to its start; in
        // stereo, target 1 asks for byte 5 and lands on 4.
        ASSERT_TRUE(channelSetPosition(h, target * frameBytes + 1)) << "to " << target;
        EXPECT_EQ(channelGetPosition(h), target * frameBytes);
        auto tail = readAll(h, 4000);
        // Decoding from the target must give exactly the tail of a full decode, sample for sample.
        std::vector<std::int16_t> expected(full.begin() + static_cast<long>(target * src.channels),
                                           full.end());
        ASSERT_EQ(tail.size(), expected.size()) << "after seeking to " << target;
        EXPECT_TRUE(tail == expected) << "after seeking to " << target;
    }
    streamFree(h);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DecodeTest, ::testing::ValuesIn(kSources), [](const auto& info) {
    // gtest parameter names allow only letters, digits and underscores, so sine_44100_stereo.wav
    // becomes sine_44100_stereo_wav.
    std::string name = info.param.file;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

TEST_F(EngineTest, ConvertsBetweenBytesAndSeconds) {
    Handle h = streamCreateFile(fixture("sine_22050_mono.wav"), kStreamDecode);
    ASSERT_NE(h, 0u);
    // The fixture is 22050 Hz mono 16-bit, so 44100 bytes are one second and 1.5 seconds are 66150
    // bytes.
    EXPECT_DOUBLE_EQ(channelBytesToSeconds(h, 44100), 1.0);
    EXPECT_EQ(channelSecondsToBytes(h, 1.5), 66150u);
    EXPECT_EQ(channelSecondsToBytes(h, 0.0), 0u);
    // Beyond the end of a stream of known length.
    EXPECT_FALSE(channelSetPosition(h, 88200 + 2));
    EXPECT_EQ(errorGetCode(), kErrorPosition);
    // The end itself, 88200 bytes or two seconds, is a valid position from which nothing remains
    // to play.
    EXPECT_TRUE(channelSetPosition(h, 88200));
    EXPECT_EQ(channelIsActive(h), 0u);
    streamFree(h);

    // A stream whose length is an estimate finds out by decoding, and stays at its end.
    h = streamCreateFile(fixture("sine_44100_stereo_cbr.mp3"), kStreamDecode);
    ASSERT_NE(h, 0u);
    // 4 * 44100 * 60 bytes are 60 seconds of 16-bit stereo, past the end. The failed seek still
    // leaves the stream at its real end, with its length now known.
    EXPECT_FALSE(channelSetPosition(h, 4 * 44100 * 60));
    EXPECT_EQ(errorGetCode(), kErrorPosition);
    EXPECT_EQ(channelIsActive(h), 0u);
    EXPECT_EQ(channelGetPosition(h), streamGetLength(h));
    streamFree(h);
}

TEST_F(EngineTest, RefusesWhatItCannotDecode) {
    testsupport::TempDir dir;
    // OptimFROG: known, but no open decoder reads it.
    std::vector<std::uint8_t> ofr = {'O', 'F', 'R', ' ', 15, 0, 0, 0};
    ofr.resize(4096, 0);
    testsupport::writeBytes(dir / "a.ofr", ofr);
    // Not audio at all.
    std::vector<std::uint8_t> garbage(5000);
    for (std::size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<std::uint8_t>(i * 7919 >> 3);
    testsupport::writeBytes(dir / "garbage.mp3", garbage);
    testsupport::writeBytes(dir / "empty.wav", {});
    // Damaged headers: rates no audio has would decode towards endless outputs.
    auto tone = testsupport::sineSamples(440, 1000, 1, 1000, 0.5);
    // The same samples written with rates of 1, 999 and 800000 Hz must each be refused as a format
    // error.
    testsupport::writeWav(dir / "1hz.wav", 1, 1, tone);
    testsupport::writeWav(dir / "999hz.wav", 999, 1, tone);
    testsupport::writeWav(dir / "800khz.wav", 800000, 1, tone);
    auto text = std::string("just some text, not a sound\n");
    testsupport::writeBytes(dir / "text.ogg", {text.begin(), text.end()});

    struct Case {
        std::filesystem::path path;
        int error;
    };
    // A known format with no decoder gives kErrorNotDecodable, unreadable content gives
    // kErrorFormat, and a missing path or a directory gives kErrorFileOpen.
    const Case cases[] = {
        {dir / "a.ofr", kErrorNotDecodable},    {dir / "garbage.mp3", kErrorFormat},
        {dir / "empty.wav", kErrorFormat},      {dir / "text.ogg", kErrorFormat},
        {dir / "missing.flac", kErrorFileOpen}, {dir.path(), kErrorFileOpen},
        {dir / "1hz.wav", kErrorFormat},        {dir / "999hz.wav", kErrorFormat},
        {dir / "800khz.wav", kErrorFormat},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(streamCreateFile(c.path, kStreamDecode), 0u) << c.path;
        EXPECT_EQ(errorGetCode(), c.error) << c.path;
    }
    // The ends of the range are audio.
    testsupport::writeWav(dir / "1000hz.wav", 1000, 1, tone);
    testsupport::writeWav(dir / "768khz.wav", 768000, 1, tone);
    // 999 Hz and 800000 Hz are refused above, while 1000 Hz and 768000 Hz must open.
    for (const char* name : {"1000hz.wav", "768khz.wav"}) {
        Handle h = streamCreateFile(dir / name, kStreamDecode);
        EXPECT_NE(h, 0u) << name;
        streamFree(h);
    }
}

TEST_F(EngineTest, ReportsProtectedWma) {
    // protectedWma reworks a good fixture's bytes so the engine reports kErrorWmaProtected rather
    // than a plain format error.
    auto crafted =
        testsupport::protectedWma(testsupport::readBytes(fixture("sine_22050_mono.wma")));
    testsupport::TempDir dir;
    testsupport::writeBytes(dir / "protected.wma", crafted);
    EXPECT_EQ(streamCreateFile(dir / "protected.wma", kStreamDecode), 0u);
    EXPECT_EQ(errorGetCode(), kErrorWmaProtected);
}

TEST_F(EngineTest, SurvivesTruncatedFiles) {
    testsupport::TempDir dir;
    for (const char* name :
         {"sine_44100_stereo.flac", "sine_44100_stereo_cbr.mp3", "sine_44100_stereo.ogg",
          "sine_44100_stereo.wma", "sine_44100_stereo.ape", "sine_44100_stereo.wv",
          "sine_44100_stereo.mpc", "tones_48000_stereo.mp4", "sine_44100_stereo.wav"}) {
        auto bytes = testsupport::readBytes(fixture(name));
        for (std::size_t keep : {std::size_t{12}, std::size_t{200}, bytes.size() / 2}) {
            std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(keep));
            auto path = dir / ("cut_" + std::to_string(keep) + "_" + name);
            testsupport::writeBytes(path, cut);
            // A cut file may be refused at creation with some error code set, or opened and
            // decoded up to wherever its data stops.
            Handle h = streamCreateFile(path, kStreamDecode);
            if (h == 0) {
                EXPECT_NE(errorGetCode(), kOk) << path;
                continue;
            }
            // Whatever can be decoded is delivered, and the stream ends.
            auto pcm = readAll(h);
            EXPECT_EQ(channelIsActive(h), 0u) << path;
            // The position equals the bytes delivered, so nothing past the cut is counted.
            EXPECT_EQ(channelGetPosition(h), pcm.size() * 2) << path;
            streamFree(h);
        }
    }
}

// Files one after another in one file, as cat makes them, and a chained Ogg: the layout and
// the rate change midway.
struct Joined {
    const char* name;
    std::vector<const char*> parts;
    std::uint32_t rate, channels;  // the first part's, kept to the end
    double seconds;                // the parts' lengths added up
    double lastTone;               // Hz of the last part's left channel, 0 for noise or a mix
};

// Only the first join checks a tone: its last part's left channel should sound at 1000 Hz after
// conversion into 44.1 kHz stereo.
const Joined kJoined[] = {
    {"stereo 44.1 kHz then mono 22.05 kHz MP3",
     {"sine_44100_stereo_cbr.mp3", "sine_22050_mono_cbr.mp3"}, 44100, 2, 5.0, 1000},
    {"mono 22.05 kHz then stereo 44.1 kHz MP3",
     {"sine_22050_mono_cbr.mp3", "sine_44100_stereo_cbr.mp3"}, 22050, 1, 5.0, 0},
    {"three rates of MP3",
     {"sine_44100_stereo_cbr.mp3", "sine_11025_mono_mpeg25.mp3", "tones_48000_stereo_vbr.mp3"},
     44100, 2, 6.5, 0},
    {"chained Ogg, stereo 44.1 kHz then mono 32 kHz",
     {"sine_44100_stereo.ogg", "noise_32000_mono.ogg"}, 44100, 2, 5.0, 0},
    {"chained Ogg, mono 22.05 kHz then stereo 44.1 kHz",
     {"tagged_22050_mono.ogg", "sine_44100_stereo.ogg"}, 22050, 1, 5.0, 0},
};

std::filesystem::path joinFixtures(const testsupport::TempDir& dir, const Joined& joined) {
    std::vector<std::uint8_t> bytes;
    for (const char* part : joined.parts) {
        auto more = testsupport::readBytes(fixture(part));
        bytes.insert(bytes.end(), more.begin(), more.end());
    }
    // The joined file is named with the first part's extension.
    std::string extension = std::filesystem::path(joined.parts[0]).extension().string();
    auto path = dir / ("joined" + extension);
    testsupport::writeBytes(path, bytes);
    return path;
}

// Each join of MP3 files adds the next file's decoder delay, padding and Info frame.
double joinLeeway(const Joined& joined) {
    // Two parts allow 0.2 seconds and three allow 0.35.
    return 0.05 + 0.15 * static_cast<double>(joined.parts.size() - 1);
}

// Sign changes of one channel from frame `from` on, per second.
double crossingsPerSecond(const std::vector<std::int16_t>& pcm, std::size_t channels,
                          std::size_t from, std::uint32_t rate) {
    int crossings = 0;
    std::size_t frames = pcm.size() / channels;
    // Compares consecutive frames of the first channel in the interleaved samples.
    for (std::size_t i = from + 1; i < frames; ++i)
        if ((pcm[(i - 1) * channels] < 0) != (pcm[i * channels] < 0)) ++crossings;
    // (frames - from) / rate is the seconds examined; a tone of f Hz crosses zero 2f times a
    // second, so 1000 Hz gives about 2000.
    return crossings * double(rate) / double(frames - from);
}

// The decoder follows every change into the first part's format, at the right speed.
TEST_F(EngineTest, DecodesStreamsThatChangeFormatMidway) {
    for (const auto& joined : kJoined) {
        SCOPED_TRACE(joined.name);
        testsupport::TempDir dir;
        Handle h = streamCreateFile(joinFixtures(dir, joined), kStreamDecode);
        ASSERT_NE(h, 0u) << "error " << errorGetCode();
        ChannelInfo info;
        ASSERT_TRUE(channelGetInfo(h, info));
        EXPECT_EQ(info.rate, joined.rate);
        EXPECT_EQ(info.channels, joined.channels);
        // Each read asks for exactly 4097 frames of the output format.
        auto pcm = readAll(h, 4097 * info.channels * 2);
        EXPECT_EQ(channelIsActive(h), 0u);
        double seconds = double(pcm.size()) / info.channels / info.rate;
        EXPECT_NEAR(seconds, joined.seconds, joinLeeway(joined));
        // Once decoding reaches the end, the length becomes the exact count delivered.
        EXPECT_EQ(streamGetLength(h), pcm.size() * 2);
        if (joined.lastTone > 0) {
            // Counting starts one second, that is rate frames, before the end.
            auto lastSecond = pcm.size() / info.channels - info.rate;
            EXPECT_NEAR(crossingsPerSecond(pcm, info.channels, lastSecond, info.rate),
                        2 * joined.lastTone, 0.02 * joined.lastTone);
        }
        // Seeking across the change lands where decoding from the start lands.
        std::uint64_t frameBytes = info.channels * 2;
        std::uint64_t frames = pcm.size() / info.channels;
        for (std::uint64_t target : {frames * 4 / 5, frames / 2 + 3, frames / 10}) {
            // The targets fall in different parts of the join, so a seek may have to cross a
            // format change.
            ASSERT_TRUE(channelSetPosition(h, target * frameBytes)) << target;
            auto tail = readAll(h);
            ASSERT_EQ(tail.size(), pcm.size() - target * info.channels) << target;
            EXPECT_TRUE(std::equal(tail.begin(), tail.end(),
                                   pcm.begin() + static_cast<long>(target * info.channels)))
                << target;
        }
        streamFree(h);
    }
}

TEST_F(EngineTest, DeliversTheSourcesOwnChannelsAndSampleType) {
    struct Case {
        const char* file;
        std::uint32_t channels;
        std::uint32_t sampleType;
        std::uint64_t mask;
        const char* ffmpegFormat;
    };
    const Case cases[] = {
        {"surround_96000_51_24bit.flac", 6, kSampleS24, 0x3F, "s24le"},
        {"sine_11025_mono_8bit.wav", 1, kSampleU8, 0x4, "u8"},
        {"sine_44100_stereo.wav", 2, kSampleS16, 0x3, "s16le"},
        {"sine_44100_stereo_cbr.mp3", 2, kSampleF32, 0x3, "f32le"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto path = fixture(c.file);
        // kStreamSourceFormat keeps the source's channels and sample type instead of the 16-bit
        // samples readAll assumes, so this test reads raw bytes itself.
        Handle h = streamCreateFile(path, kStreamDecode | kStreamSourceFormat);
        ASSERT_NE(h, 0u);
        ChannelInfo info;
        ASSERT_TRUE(channelGetInfo(h, info));
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.sampleType, c.sampleType);
        EXPECT_EQ(info.channelMask, c.mask);
        const std::uint32_t frame = frameBytesOf(info);
        // ffmpeg writes raw samples in each case's format to standard output, the reference for a
        // byte-for-byte comparison.
        std::string expected = testsupport::runCommand(
            "ffmpeg -nostdin -v error -i " + testsupport::shellQuote(path.string()) + " -f " +
            c.ffmpegFormat + " -");
        std::string got;
        std::vector<char> block(19200);
        std::int32_t n;
        while ((n = channelGetData(h, block.data(), 19200)) > 0) got.append(block.data(), n);
        EXPECT_TRUE(got == expected) << got.size() << " bytes, ffmpeg " << expected.size();
        EXPECT_EQ(streamGetLength(h), expected.size());
        // Positions count in the source's frames.
        const std::uint64_t target = expected.size() / frame / 3 + 1;
        ASSERT_TRUE(channelSetPosition(h, target * frame));
        ASSERT_EQ(channelGetData(h, block.data(), frame * 100), static_cast<std::int32_t>(frame * 100));
        EXPECT_EQ(std::memcmp(block.data(), expected.data() + target * frame, frame * 100), 0);
        streamFree(h);
    }
}

// Reads that deliver nothing, before anything was decoded: less than one frame asked for, or a
// file without samples. Nothing is copied from the empty buffer (the sanitizers watch).
TEST_F(EngineTest, ReadsOfNothingDeliverNothing) {
    testsupport::TempDir dir;
    // 0.1 seconds of 16-bit stereo: 4410 frames of 4 bytes each.
    testsupport::writeWav(dir / "tone.wav", 44100, 2, std::vector<std::int16_t>(2 * 4410, 1000));
    testsupport::writeWav(dir / "empty.wav", 44100, 2, {});
    char bytes[4];
    Handle h = streamCreateFile(dir / "tone.wav", kStreamDecode);
    ASSERT_NE(h, 0u);
    // Reads of 1 and 3 bytes are smaller than one 4-byte frame and deliver nothing; a 4-byte read
    // delivers one frame.
    EXPECT_EQ(channelGetData(h, bytes, 1), 0);
    EXPECT_EQ(channelGetData(h, bytes, 3), 0);
    EXPECT_EQ(channelGetData(h, bytes, 4), 4);
    EXPECT_TRUE(streamFree(h));
    h = streamCreateFile(dir / "empty.wav", kStreamDecode);
    // An empty file may be refused outright; if it opens, a read must deliver 0.
    if (h != 0) {
        EXPECT_EQ(channelGetData(h, bytes, 4), 0);
        EXPECT_TRUE(streamFree(h));
    }
}

TEST_F(EngineTest, RejectsBadHandles) {
    char buffer[16];
    ChannelInfo info;
    // Handle 0 and numbers never handed out fail with kErrorHandle, and queries answer -1, false,
    // 0 or UINT64_MAX.
    EXPECT_EQ(channelGetData(0, buffer, sizeof buffer), -1);
    EXPECT_EQ(errorGetCode(), kErrorHandle);
    EXPECT_FALSE(channelGetInfo(12345678, info));
    EXPECT_EQ(channelIsActive(99), 0u);
    EXPECT_EQ(streamGetLength(99), UINT64_MAX);
    EXPECT_EQ(channelGetPosition(99), UINT64_MAX);
    EXPECT_FALSE(channelSetPosition(99, 0));
    EXPECT_FALSE(streamFree(99));
    EXPECT_EQ(errorGetCode(), kErrorHandle);

    Handle h = streamCreateFile(fixture("sine_22050_mono.wav"), kStreamDecode);
    ASSERT_NE(h, 0u);
    EXPECT_TRUE(streamFree(h));
    EXPECT_FALSE(streamFree(h));  // freed handles stay dead
    EXPECT_EQ(channelGetData(h, buffer, sizeof buffer), -1);
}

// Without a sound device ("no sound", or none on the machine) playback still runs, in real time.
TEST(EngineOutputTest, PlaysInRealTimeWithoutADevice) {
    // This test does not use EngineTest's suite setup; it initialises and frees its own engine.
    ASSERT_TRUE(engineInit(0, 44100, 0));
    ASSERT_TRUE(engineStart());
    Handle h = streamCreateFile(fixture("sine_44100_stereo.wav"), 0);
    ASSERT_NE(h, 0u);
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(channelPlay(h));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    double played = channelBytesToSeconds(h, channelGetPosition(h));
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Never faster than real time; how far behind depends on how busy the machine is.
    EXPECT_LE(played, elapsed + 0.1);
    // At least a quarter of the elapsed time must have played, so playback is advancing at all.
    EXPECT_GT(played, elapsed * 0.25);
    EXPECT_EQ(channelIsActive(h), kActivePlaying);
    // Freeing the engine frees its streams, so the handle then reads as inactive.
    engineFree();
    EXPECT_EQ(channelIsActive(h), 0u);  // freed with the engine
}

// Creating, playing, seeking, changing and freeing streams while the audio thread and the feeder
// work on them: the sanitizers watch for use after free and data races.
TEST(EngineOutputTest, SurvivesStreamsComingAndGoingWhilePlaying) {
    ASSERT_TRUE(engineInit(0, 44100, 0));
    const std::filesystem::path files[] = {fixture("sine_44100_stereo.wav"),
                                           fixture("sine_22050_mono_cbr.mp3"),
                                           fixture("sine_44100_stereo.flac")};
    std::atomic<bool> done = false;
    std::atomic<Handle> current = 0;
    // A second thread reads what a player window reads, on whatever stream is current.
    std::thread reader([&] {
        std::vector<float> bins(kFftBins);
        while (!done) {
            Handle h = current;
            channelGetData(h, bins.data(), kDataFft512);
            channelGetPosition(h);
            channelIsActive(h);
        }
    });
    Handle previous = 0;
    for (int round = 0; round < 20; ++round) {
        for (const auto& file : files) {
            Handle h = streamCreateFile(file, 0);
            ASSERT_NE(h, 0u);
            // The effect's last parameter cycles through 0 to 14, and the two attributes range
            // over 0 to 100 and -100 to 100 across the rounds.
            Handle fx = channelSetFx(h, kFxParamEq, 0);
            fxSetParameters(fx, {1000, 3, static_cast<float>(round % 15)});
            channelSetAttributes(h, round % 101, round % 201 - 100);
            channelPlay(h);
            current = h;
            if (round % 3 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Positions grow by 4000 bytes per round, up to 76000 in round 19.
            channelSetPosition(h, static_cast<std::uint64_t>(round) * 4000);
            if (round % 2) channelPause(h);
            channelStop(h);
            channelPlay(h);
            // Each stream is freed one creation later, so two are alive while the newest plays;
            // the last one is left for engineFree.
            if (previous) {
                EXPECT_TRUE(streamFree(previous));
            }
            previous = h;
        }
    }
    // The reader stops before engineFree, so none of its calls run after the engine is gone.
    done = true;
    reader.join();
    engineFree();
}

// The player's audio thread plays such streams to their end, at the right speed.
TEST(EngineOutputTest, PlaysStreamsThatChangeFormatMidway) {
    for (const auto& joined : kJoined) {
        SCOPED_TRACE(joined.name);
        testsupport::TempDir dir;
        std::vector<std::int16_t> heard;
        {
            // DiskAudio records what the audio thread plays into a file; the inner block ends it
            // once playback is done and its samples are taken.
            testsupport::DiskAudio device(dir / "device.raw");
            Handle h = streamCreateFile(joinFixtures(dir, joined), 0);
            ASSERT_NE(h, 0u) << "error " << errorGetCode();
            ASSERT_TRUE(channelPlay(h));
            EXPECT_TRUE(testsupport::waitWhilePlaying(h));
            heard = device.heard();
        }
        // The device's silence before and after is not counted; the parts' own is little.
        double seconds = double(testsupport::withoutSilence(heard).size()) / 2 / 44100;
        EXPECT_NEAR(seconds, joined.seconds, joinLeeway(joined));
    }
}

TEST(EngineVersionTest, RunsOnTheLibrariesItWasBuiltWith) {
    // Both checks run without initialising the engine.
    EXPECT_TRUE(engineVersionMatches());
    EXPECT_TRUE(wmaAvailable());
}

}  // namespace
