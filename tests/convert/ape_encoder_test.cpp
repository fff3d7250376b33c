/*
 * Tests the APE encoder end to end. Each test builds PCM, either synthetic from sampleValue and
 * makePcm or the sample data of a fixture WAV via wavData. It runs that PCM through ApeEncoder's
 * start, addData and finish, in that order. It then checks the file against exact bytes, against
 * ffmpeg's or jmac's decode, against ffprobe's header fields, or against another encoding of the
 * same input. The helpers shell out through runCommand and shellQuote, so most tests depend on
 * ffmpeg and ffprobe. The jmac and vector-loop tests skip themselves when their tool or
 * instruction set is absent.
 */
#include "convert/ape_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "convert/ape_range_coder.h"
#include "core/binary_file.h"
#include "support/test_support.h"

using testsupport::readBytes;
using testsupport::runCommand;
using testsupport::shellQuote;
using testsupport::TempDir;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The levels most tests loop over; RefusesWhatItCannotWrite shows that 0, 3500 and 6000 are
// refused.
constexpr int kLevels[] = {1000, 2000, 3000, 4000, 5000};

// signalName indexes its array by the enumerator's value, so both lists must keep the same order
// and length.
enum class Signal {
    Silence,
    Square,
    Noise,
    Sweep,
    Unrelated,
    Extremes,
    SameChannels,
    SilenceThenTone,
    Medley  // 4096-block stretches of silence, equal channels, unrelated channels, extremes
};

const char* signalName(Signal s) {
    constexpr const char* names[] = {"silence",   "square",   "noise",         "sweep",
                                     "unrelated", "extremes", "same-channels", "silence-then-tone",
                                     "medley"};
    return names[static_cast<int>(s)];
}

// One sample in [-1, 1] of a test signal.
double sampleValue(Signal signal, std::size_t t, std::size_t blocks, int c, int rate,
                   std::mt19937& random) {
    // Maps a 32-bit draw to [-1, 1): dividing by 2^32 gives [0, 1), then doubling and subtracting
    // one. A draw of 0 gives -1 and 2^31 gives 0. Draws are taken only by the cases that call it,
    // so the stream depends on the signal and on the channel count.
    auto noise = [&] { return static_cast<double>(random()) / 4294967296.0 * 2.0 - 1.0; };
    const double seconds = static_cast<double>(t) / rate;
    switch (signal) {
        case Signal::Silence:
            return 0;
        case Signal::Square:
            // Channel 0 flips every 37 samples and channel 1 every 57, so the channels differ; at
            // t = 37, (37/37) % 2 is 1 and the value is +1.
            return ((t / (37 + 20 * c)) % 2) ? 1.0 : -1.0;
        case Signal::Noise:
            return noise();
        case Signal::Sweep: {
            // 20 Hz up to half the rate over ten seconds, another phase per channel.
            const double f0 = 20, f1 = rate / 2.0, span = 10.0;
            // The phase is the integral of a frequency rising linearly from f0 by (f1 - f0) / span
            // per second; the trailing + c gives channel 1 a one-radian offset.
            return 0.9 *
                   std::sin(2 * M_PI * (f0 * seconds + (f1 - f0) * seconds * seconds / (2 * span)) +
                            c);
        }
        case Signal::Unrelated:
            return c == 0 ? 0.7 * std::sin(2 * M_PI * 440 * seconds) : 0.3 * noise();
        case Signal::Extremes:
            // Full-scale alternation with the channels in opposite phase; makePcm clamps +1 to
            // full - 1.
            return ((t + c) % 2) ? 1.0 : -1.0;
        case Signal::SameChannels:
            // No term depends on c, so every channel gets identical samples; the t * t term slowly
            // bends the phase.
            return 0.8 * std::sin(2 * M_PI * 1000 * seconds + 1e-3 * t * t);
        case Signal::SilenceThenTone:
            // The first blocks / 2 samples are zero by integer division; with 10240 blocks the
            // tone starts at t = 5120.
            return t < blocks / 2 ? 0.0 : 0.5 * std::sin(2 * M_PI * 300 * seconds) + 0.1 * noise();
        case Signal::Medley: {
            constexpr Signal parts[] = {Signal::Silence, Signal::SameChannels, Signal::Unrelated,
                                        Signal::Extremes};
            // Cycles through four parts every 4096 samples, so with 4096-block frames each frame
            // holds one kind; the shared generator keeps noise draws continuing across parts.
            return sampleValue(parts[(t / 4096) % 4], t, blocks, c, rate, random);
        }
    }
    return 0;
}

// Interleaved little-endian PCM of a signal: 8-bit unsigned, 16- or 24-bit signed.
Bytes makePcm(Signal signal, std::size_t blocks, int channels, int rate, int bits = 16) {
    // A fixed seed makes every call reproduce the same PCM for the same arguments.
    std::mt19937 random(1234);
    // full is 2^(bits - 1): 32768 for 16 bits, so +1.0 rounds to 32768 and is clamped to 32767.
    // For 8 bits full is 128, and adding 128 below maps [-128, 127] onto unsigned [0, 255].
    const std::int32_t full = 1 << (bits - 1);
    Bytes out;
    out.reserve(blocks * channels * (bits / 8));
    for (std::size_t t = 0; t < blocks; ++t) {
        for (int c = 0; c < channels; ++c) {
            const double v = sampleValue(signal, t, blocks, c, rate, random);
            const auto s = std::clamp<std::int32_t>(
                static_cast<std::int32_t>(std::lround(v * full)), -full, full - 1);
            if (bits == 8)
                out.push_back(static_cast<std::uint8_t>(s + 128));
            else
                for (int b = 0; b < bits / 8; ++b)
                    out.push_back(static_cast<std::uint8_t>(s >> (8 * b)));
        }
    }
    return out;
}

// Stops at the first failing call. Tests that omit blocksPerFrame treat
// defaultBlocksPerFrame(level) as the frame length.
bool encodeFile(const std::filesystem::path& path, const Bytes& pcm, const ApePcmLayout& layout,
                int level, std::uint32_t blocksPerFrame = 0) {
    ApeEncoder encoder;
    if (!encoder.start(path, layout, level, blocksPerFrame)) return false;
    if (!encoder.addData(pcm.data(), pcm.size())) return false;
    return encoder.finish();
}

// Raw PCM as ffmpeg decodes it, with CRC checking; `errors` gets whatever ffmpeg complained.
Bytes ffmpegPcm(const std::filesystem::path& file, int bits, std::string* errors) {
    // Any width other than 8 or 16 is read as 24-bit signed little-endian.
    const char* format = bits == 8 ? "u8" : bits == 16 ? "s16le" : "s24le";
    const std::string errorFile = file.string() + ".err";
    int status = 0;
    // crccheck+explode makes ffmpeg verify each frame's CRC and stop on the first error. Stderr
    // goes to a file so that stdout carries only the decoded PCM.
    std::string pcm = runCommand("ffmpeg -nostdin -v error -err_detect crccheck+explode -i " +
                                     shellQuote(file.string()) + " -f " + format + " -acodec pcm_" +
                                     format + " - 2>" + shellQuote(errorFile),
                                 &status);
    Bytes err = readBytes(errorFile);
    *errors = std::string(err.begin(), err.end());
    // Appending the status makes a failed decode that printed nothing still leave errors
    // non-empty, so EXPECT_EQ(errors, "") fails.
    if (status != 0) *errors += " (exit status " + std::to_string(status) + ")";
    return Bytes(pcm.begin(), pcm.end());
}

// The sample data of a canonical or extended WAV file.
Bytes wavData(const Bytes& wav) {
    // Skips the 12-byte RIFF header, then walks chunks of an 8-byte id and little-endian size,
    // each padded to even length. A 16-byte "fmt " chunk at 12 puts the next chunk at 36, and a
    // 5-byte chunk advances 14. A data size past the end is cut to the file, and no data chunk
    // gives empty bytes, which the callers assert against.
    std::size_t pos = 12;
    while (pos + 8 <= wav.size()) {
        const std::uint32_t size = bytes::le32(&wav[pos + 4]);
        if (std::memcmp(&wav[pos], "data", 4) == 0)
            return Bytes(wav.begin() + pos + 8,
                         wav.begin() + std::min<std::size_t>(wav.size(), pos + 8 + size));
        pos += 8 + size + (size & 1);
    }
    return {};
}

// nw=1 drops the section wrappers, leaving key=value lines that callers match as exact text or
// search for a line in.
std::string probe(const std::filesystem::path& file) {
    return runCommand(
        "ffprobe -v error -show_entries "
        "stream=codec_name,sample_fmt,sample_rate,channels,duration_ts "
        "-of default=nw=1 " +
        shellQuote(file.string()));
}

// Used so that a mismatch prints both files byte by byte; the 4-byte buffer holds two digits, a
// space and the terminator.
std::string hex(const Bytes& bytes) {
    std::string out;
    char buffer[4];
    for (auto b : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02x ", b);
        out += buffer;
    }
    return out;
}

}  // namespace

// Two files whose every byte follows from the format: mono and stereo, one short frame each.
// Only the MD5 (bytes 36..51) is left out of the comparison. The mono frame ends with a word
// of zeros: the coder's last normalisation, which readers step over before the next frame.
TEST(ApeEncoder, WritesKnownFilesExactly) {
    struct Case {
        int channels;
        std::vector<std::int16_t> samples;
        const char* expected;
    };
    // Each expected string is concatenated hex, two digits per byte.
    const Case cases[] = {
        {1,
         {0, 1000, -1000, 32767, -32768, 5, -5, 0},
         "4d414320960f0000340000001800000004000000000000002800000000000000000000000000000000000000"
         "0000000000000000b80b20000020010008000000010000001000010044ac0000500000006a19990ef2200000"
         "76aff10c15003a7b60f11a7711080024b4261cdd0d079ef5e02ea49600000000"},
        {2,
         {100, -100, 200, 300, -400, 0, 32767, -32768, 7, 7, 0, -1},
         "4d414320960f0000340000001800000004000000000000002800000000000000000000000000000000000000"
         "0000000000000000b80b20000020010006000000010000001000020044ac000050000000dee3155652bf3b00"
         "843d9eb7b91ebfa4b064003a6518bdee9a0100225e8e0cfd9f39d5cb00001038"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        Bytes pcm(c.samples.size() * 2);
        // Copying int16_t values gives the little-endian PCM the encoder reads only on a
        // little-endian host.
        std::memcpy(pcm.data(), c.samples.data(), pcm.size());
        const auto path = dir / "vector.ape";
        ASSERT_TRUE(encodeFile(path, pcm, {44100, c.channels, 16}, 3000));
        Bytes file = readBytes(path);
        std::string expected = c.expected;
        Bytes want;
        // Parses two hex digits at a time; a trailing odd digit would be ignored.
        for (std::size_t i = 0; i + 1 < expected.size(); i += 2)
            want.push_back(
                static_cast<std::uint8_t>(std::stoi(expected.substr(i, 2), nullptr, 16)));
        // Checked before the fill so that bytes 36 to 51 lie inside the file; want must hold zeros
        // in those bytes for the comparison to pass.
        ASSERT_EQ(file.size(), want.size()) << c.channels << " channel(s)";
        std::fill(file.begin() + 36, file.begin() + 52, 0);
        EXPECT_EQ(hex(file), hex(want)) << c.channels << " channel(s)";
    }
}

// Every signal, mono and stereo, at every level, over several short frames: ffmpeg gives back
// exactly the input, with every frame's CRC checked.
TEST(ApeEncoder, IsLosslessForEverySignalAndLevel) {
    const Signal signals[] = {Signal::Silence,      Signal::Square,          Signal::Noise,
                              Signal::Sweep,        Signal::Unrelated,       Signal::Extremes,
                              Signal::SameChannels, Signal::SilenceThenTone, Signal::Medley};
    constexpr std::uint32_t kFrame = 4096;
    TempDir dir;
    for (int level : kLevels) {
        for (int channels : {1, 2}) {
            for (Signal signal : signals) {
                SCOPED_TRACE(std::string(signalName(signal)) + ", level " + std::to_string(level) +
                             ", " + std::to_string(channels) + " channel(s)");
                // 4096 * 5 / 2 = 10240 blocks: two whole 4096-block frames and a half frame of
                // 2048.
                const Bytes pcm = makePcm(signal, kFrame * 5 / 2, channels, 44100);
                const auto path = dir / "signal.ape";
                ASSERT_TRUE(encodeFile(path, pcm, {44100, channels, 16}, level, kFrame));
                std::string errors;
                const Bytes decoded = ffmpegPcm(path, 16, &errors);
                // Empty means no CRC complaint and a zero exit status.
                EXPECT_EQ(errors, "");
                EXPECT_TRUE(decoded == pcm);
            }
        }
    }
}

// The filters have a loop per instruction set; each one the processor runs, forced in turn,
// writes the same bytes as the plain C++ loop, for every width, channel count and level. The
// signals drive the coefficients to their 16-bit wrap (extremes, square) and the frames span
// several slides of the filter history. The plain files decode to the input exactly.
TEST(ApeEncoder, EveryInstructionSetWritesTheSameBytes) {
    std::vector<ApeSimd> sets = {ApeSimd::Sse2, ApeSimd::Avx2};
    // Keeps only the sets apeSimdSupported reports, skipping the test when neither remains.
    std::erase_if(sets, [](ApeSimd simd) { return !apeSimdSupported(simd); });
    if (sets.empty()) GTEST_SKIP() << "no vector loop runs here";
    struct Case {
        std::string name;
        ApePcmLayout layout;
        Bytes pcm;
    };
    constexpr std::size_t kBlocks = 20000;
    constexpr std::uint32_t kFrame = 9000;
    std::vector<Case> cases;
    const std::tuple<Signal, int, int> synthetic[] = {
        {Signal::Medley, 2, 16},   {Signal::Noise, 1, 16}, {Signal::Extremes, 2, 16},
        {Signal::Square, 1, 16},   {Signal::Sweep, 2, 24}, {Signal::Noise, 1, 24},
        {Signal::Extremes, 2, 24}, {Signal::Sweep, 2, 8},  {Signal::Noise, 1, 8}};
    for (auto [signal, channels, bits] : synthetic)
        cases.push_back({signalName(signal) + std::string(" ") + std::to_string(bits),
                         {44100, channels, bits},
                         makePcm(signal, kBlocks, channels, 44100, bits)});
    cases.push_back({"8-bit fixture",
                     {11025, 1, 8},
                     wavData(readBytes(testsupport::fixture("sine_11025_mono_8bit.wav")))});
    cases.push_back({"24-bit fixture",
                     {96000, 2, 24},
                     wavData(readBytes(testsupport::fixture("sine_96000_stereo_24bit.wav")))});
    TempDir dir;
    for (auto& c : cases) {
        ASSERT_FALSE(c.pcm.empty()) << c.name;
        // A few frames are enough; the longest filters are slow in this build.
        const std::size_t blockBytes = c.layout.channels * (c.layout.bitsPerSample / 8);
        // Caps the input at three frames. 16-bit stereo has 4 bytes a block, a cap of 27000
        // blocks, so the 20000 synthetic blocks are never cut; only the fixtures may be shortened.
        c.pcm.resize(std::min(c.pcm.size(), 3 * kFrame * blockBytes));
        const Bytes& pcm = c.pcm;
        const ApePcmLayout& layout = c.layout;
        for (int level : kLevels) {
            SCOPED_TRACE(c.name + ", " + std::to_string(layout.channels) + " channel(s), level " +
                         std::to_string(level));
            auto encode = [&](ApeSimd simd, const std::filesystem::path& path) {
                ApeEncoder encoder;
                encoder.setSimd(simd);
                // Odd pieces, so that filter runs end mid-frame.
                bool ok = encoder.start(path, layout, level, kFrame);
                // 7777 is odd and a multiple of neither 4 nor 6, so the pieces split samples and
                // blocks. For 16-bit stereo a piece covers 1944.25 blocks.
                for (std::size_t at = 0; ok && at < pcm.size(); at += 7777)
                    ok = encoder.addData(pcm.data() + at,
                                         std::min<std::size_t>(7777, pcm.size() - at));
                return ok && encoder.finish();
            };
            const auto plainPath = dir / "plain.ape";
            // The portable loop is the reference: only its output is decoded, and each vector set
            // must match it byte for byte.
            ASSERT_TRUE(encode(ApeSimd::Portable, plainPath));
            const Bytes plain = readBytes(plainPath);
            std::string errors;
            EXPECT_TRUE(ffmpegPcm(plainPath, layout.bitsPerSample, &errors) == pcm);
            EXPECT_EQ(errors, "");
            for (ApeSimd simd : sets) {
                const auto path = dir / "vector.ape";
                ASSERT_TRUE(encode(simd, path));
                EXPECT_TRUE(readBytes(path) == plain) << "set " << static_cast<int>(simd);
            }
        }
    }
}

// The coder divides by a multiply with a reciprocal; it must agree with division everywhere.
TEST(ApeEncoder, ReciprocalDivisionIsExact) {
    std::vector<std::uint32_t> values = {0,           1,           2,          3,       7,
                                         255,         0xFFFF,      0x10000,    0x10001, 0x7FFFFFFF,
                                         0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    std::mt19937 random(99);
    // Shifting by a random 0 to 31 bits spreads the divisors and numerators over every bit length.
    for (int i = 0; i < 200; ++i) values.push_back(random() >> (random() % 32));
    for (std::uint32_t d : values) {
        if (d == 0) continue;
        for (std::uint32_t n : values)
            for (std::uint32_t m : {n, n * d, n * d - 1, n * d + d - 1})
                ASSERT_EQ(apeDivide(m, d), m / d) << m << " / " << d;
    }
}

// Lengths around the real frame of each level (and a single block), mono and stereo.
TEST(ApeEncoder, IsLosslessAroundFrameBoundaries) {
    TempDir dir;
    for (int level : kLevels) {
        const std::size_t frame = ApeEncoder::defaultBlocksPerFrame(level);
        // A single block in mono and stereo, and 37 blocks, far below any frame.
        std::vector<std::pair<std::size_t, int>> cases = {{1, 1}, {1, 2}, {37, 2}};
        // The longest frames are slow to compress in a debug build: one case there.
        if (level == 5000)
            cases.push_back({frame + 1, 1});
        else
            for (std::size_t n : {frame - 1, frame, frame + 1})
                for (int channels : {1, 2}) cases.push_back({n, channels});
        for (auto [blocks, channels] : cases) {
            SCOPED_TRACE(std::to_string(blocks) + " blocks, level " + std::to_string(level) + ", " +
                         std::to_string(channels) + " channel(s)");
            const Bytes pcm =
                makePcm(channels == 2 ? Signal::Noise : Signal::Sweep, blocks, channels, 48000);
            const auto path = dir / "boundary.ape";
            ASSERT_TRUE(encodeFile(path, pcm, {48000, channels, 16}, level));
            std::string errors;
            EXPECT_TRUE(ffmpegPcm(path, 16, &errors) == pcm);
            EXPECT_EQ(errors, "");
            // The newline keeps a count of 37 from matching a reported 370.
            EXPECT_NE(probe(path).find("duration_ts=" + std::to_string(blocks) + "\n"),
                      std::string::npos);
        }
    }
}

// The stream parameters reach the header: rate, channels, width and length as ffprobe reads them.
TEST(ApeEncoder, HeaderCarriesTheLayoutAtEveryRate) {
    TempDir dir;
    for (int rate : {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000}) {
        for (int channels : {1, 2}) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(channels) + " channel(s)");
            // Just over one second of audio at every rate, so the length in the header is not a
            // round number.
            const std::size_t blocks = rate + 17;
            const Bytes pcm = makePcm(Signal::Unrelated, blocks, channels, rate);
            const auto path = dir / "rate.ape";
            ASSERT_TRUE(encodeFile(path, pcm, {rate, channels, 16}, 3000));
            // ffprobe reports 16-bit APE as planar s16p, and the duration in blocks must equal the
            // input length.
            EXPECT_EQ(probe(path),
                      "codec_name=ape\nsample_fmt=s16p\nsample_rate=" + std::to_string(rate) +
                          "\nchannels=" + std::to_string(channels) +
                          "\nduration_ts=" + std::to_string(blocks) + "\n");
            std::string errors;
            EXPECT_TRUE(ffmpegPcm(path, 16, &errors) == pcm);
            EXPECT_EQ(errors, "");
        }
    }
}

// 8-bit and 24-bit audio, synthetic and from the fixtures' WAV files, at every level.
TEST(ApeEncoder, IsLosslessAt8And24Bits) {
    struct Case {
        std::string name;
        ApePcmLayout layout;
        Bytes pcm;
    };
    std::vector<Case> cases;
    for (int bits : {8, 24})
        for (int channels : {1, 2})
            cases.push_back({"sweep " + std::to_string(bits),
                             {44100, channels, bits},
                             makePcm(Signal::Sweep, 10000, channels, 44100, bits)});
    for (int channels : {1, 2})
        cases.push_back({"noise 24",
                         {44100, channels, 24},
                         makePcm(Signal::Noise, 10000, channels, 44100, 24)});
    cases.push_back({"8-bit fixture",
                     {11025, 1, 8},
                     wavData(readBytes(testsupport::fixture("sine_11025_mono_8bit.wav")))});
    cases.push_back({"24-bit fixture",
                     {96000, 2, 24},
                     wavData(readBytes(testsupport::fixture("sine_96000_stereo_24bit.wav")))});
    TempDir dir;
    for (const auto& c : cases) {
        ASSERT_FALSE(c.pcm.empty()) << c.name;
        for (int level : kLevels) {
            SCOPED_TRACE(c.name + ", " + std::to_string(c.layout.channels) + " channel(s), level " +
                         std::to_string(level));
            const auto path = dir / "width.ape";
            ASSERT_TRUE(encodeFile(path, c.pcm, c.layout, level, 4096));
            std::string errors;
            EXPECT_TRUE(ffmpegPcm(path, c.layout.bitsPerSample, &errors) == c.pcm);
            EXPECT_EQ(errors, "");
            // ffprobe reports 8-bit APE as u8p and 24-bit as s32p; the decode still goes through
            // u8 or s24le and must match exactly.
            const char* format = c.layout.bitsPerSample == 8 ? "u8p" : "s32p";
            EXPECT_NE(probe(path).find(std::string("sample_fmt=") + format), std::string::npos);
        }
    }
}

// The real test audio, decoded to 16 bits, at the conversion's level; three of them at every level.
TEST(ApeEncoder, IsLosslessForTheFixtureDecodes) {
    const std::filesystem::path folder =
        testsupport::fixture("sine_44100_stereo.wav").parent_path();
    const std::set<std::string> everyLevel = {"sine_44100_stereo_cbr.mp3", "noise_32000_mono.wav",
                                              "sine_96000_stereo_24bit.flac"};
    TempDir dir;
    std::set<std::size_t> seen;
    int encoded = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const auto source = entry.path();
        const std::string info = runCommand(
            "ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate,channels "
            "-of csv=p=0 " +
            shellQuote(source.string()) + " 2>/dev/null");
        int rate = 0, channels = 0;
        // Files for which ffprobe gives no rate and channel count are skipped.
        if (std::sscanf(info.c_str(), "%d,%d", &rate, &channels) != 2) continue;  // not audio
        const std::vector<std::int16_t> samples = testsupport::ffmpegDecode(source);
        Bytes pcm(samples.size() * 2);
        std::memcpy(pcm.data(), samples.data(), pcm.size());
        // Lossless fixtures of the same source decode alike: one of them is enough.
        if (!seen.insert(std::hash<std::string>{}(std::string(pcm.begin(), pcm.end()))).second)
            continue;
        // Keeps the layout within the two channels the encoder accepts.
        channels = std::min(channels, 2);
        for (int level : kLevels) {
            // Level 3000 runs for every fixture and the other levels only for the three named
            // ones.
            if (level != 3000 && !everyLevel.count(source.filename().string())) continue;
            SCOPED_TRACE(source.filename().string() + ", level " + std::to_string(level));
            const auto path = dir / "fixture.ape";
            ASSERT_TRUE(encodeFile(path, pcm, {rate, channels, 16}, level));
            std::string errors;
            EXPECT_TRUE(ffmpegPcm(path, 16, &errors) == pcm);
            EXPECT_EQ(errors, "");
            ++encoded;
        }
    }
    // A lower bound so that an empty or unreadable folder cannot pass by encoding nothing.
    EXPECT_GE(encoded, 15);
}

// A second, independent decoder reads our files to the same PCM, including frames sent as
// silence or as one channel for two, and accepts the MD5; a damaged file fails its check.
TEST(ApeEncoder, JmacDecodesAndVerifiesOurFiles) {
    // `command -v` prints nothing when the tool is not on the path.
    if (runCommand("command -v jmac").empty()) GTEST_SKIP() << "jmac is not installed";
    TempDir dir;
    // Stderr is merged so that its messages can be searched.
    auto jmac = [&](const std::string& args) { return runCommand("jmac " + args + " 2>&1"); };
    for (int level : kLevels) {
        for (int channels : {1, 2}) {
            SCOPED_TRACE("level " + std::to_string(level) + ", " + std::to_string(channels) +
                         " channel(s)");
            // Small frames, so that every kind of frame and the seams between them appear.
            const Bytes pcm = makePcm(Signal::Medley, 4096 * 9 / 2, channels, 44100);
            const auto path = dir / "peer.ape";
            const auto wav = dir / "peer.wav";
            ASSERT_TRUE(encodeFile(path, pcm, {44100, channels, 16}, level, 4096));
            // jmac's output is not checked here; the WAV it writes is compared instead.
            jmac("d " + shellQuote(path.string()) + " " + shellQuote(wav.string()));
            EXPECT_TRUE(wavData(readBytes(wav)) == pcm);
            // Removed so that a decode that writes nothing cannot pass on the previous iteration's
            // WAV.
            std::filesystem::remove(wav);
        }
    }
    // Several frames of the real length, and the MD5 check.
    const Bytes pcm = makePcm(Signal::Sweep, 200000, 2, 44100);
    const auto path = dir / "long.ape";
    const auto wav = dir / "long.wav";
    ASSERT_TRUE(encodeFile(path, pcm, {44100, 2, 16}, 3000));
    jmac("d " + shellQuote(path.string()) + " " + shellQuote(wav.string()));
    EXPECT_TRUE(wavData(readBytes(wav)) == pcm);
    EXPECT_EQ(jmac("v " + shellQuote(path.string())).find("Exception"), std::string::npos);
    Bytes damaged = readBytes(path);
    // Flips one bit in the middle byte, which must make verification report a bad checksum.
    damaged[damaged.size() / 2] ^= 0x40;
    testsupport::writeBytes(path, damaged);
    EXPECT_NE(jmac("v " + shellQuote(path.string())).find("Invalid Checksum"), std::string::npos);
}

// PCM handed over in pieces of any size, split inside blocks and samples, gives the same file
// as one piece.
TEST(ApeEncoder, PiecesOfAnySizeGiveTheSameFile) {
    constexpr std::uint32_t kFrame = 1000;
    // 7003 stereo blocks, 28012 bytes, so the last frame is three blocks long.
    const Bytes pcm = makePcm(Signal::Unrelated, kFrame * 7 + 3, 2, 44100);
    TempDir dir;
    ASSERT_TRUE(encodeFile(dir / "whole.ape", pcm, {44100, 2, 16}, 2000, kFrame));
    ApeEncoder encoder;
    ASSERT_TRUE(encoder.start(dir / "pieces.ape", {44100, 2, 16}, 2000, kFrame));
    std::mt19937 random(7);
    // The six fixed sizes come first: 1 and 3 bytes split a sample, 4 is one block, and the larger
    // ones cross frames. They total 20354 bytes, and the remaining 7658 go in random pieces of 1
    // to 9000.
    const std::size_t sizes[] = {1, 3, 4, 4000, 4001, 12345};
    for (std::size_t pos = 0, i = 0; pos < pcm.size(); ++i) {
        const std::size_t n = std::min(pcm.size() - pos, i < 6 ? sizes[i] : 1 + random() % 9000);
        ASSERT_TRUE(encoder.addData(pcm.data() + pos, n));
        pos += n;
    }
    ASSERT_TRUE(encoder.finish());
    // Equal files also mean equal MD5s, so splitting changes nothing the encoder writes.
    EXPECT_TRUE(readBytes(dir / "pieces.ape") == readBytes(dir / "whole.ape"));
}

// Destroying the encoder without finishing leaves what was written, and readers refuse it.
TEST(ApeEncoder, UnfinishedFileStaysAsWritten) {
    constexpr std::uint32_t kFrame = 4096;
    // 10240 stereo blocks: 40960 bytes, of which two frames are 32768.
    const Bytes pcm = makePcm(Signal::Noise, kFrame * 5 / 2, 2, 44100);
    TempDir dir;
    const auto path = dir / "cancelled.ape";
    std::uintmax_t afterStart = 0;
    {
        ApeEncoder encoder;
        ASSERT_TRUE(encoder.start(path, {44100, 2, 16}, 3000, kFrame));
        afterStart = std::filesystem::file_size(path);
        ASSERT_TRUE(encoder.addData(pcm.data(), pcm.size()));
    }
    const Bytes file = readBytes(path);
    // Two whole frames of noise are on disk; the half frame never was compressed.
    EXPECT_GT(file.size(), afterStart + 2 * kFrame * 4 * 9 / 10);
    EXPECT_LT(file.size(), afterStart + 3 * kFrame * 4);
    ASSERT_GE(file.size(), 76u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "MAC ");
    // The little-endian frame count at byte 64 is still zero because finish never ran.
    EXPECT_EQ(file[64] | file[65] << 8 | file[66] << 16 | file[67] << 24, 0) << "total frames";
    int status = 0;
    runCommand("ffmpeg -nostdin -v quiet -i " + shellQuote(path.string()) + " -f null - 2>&1",
               &status);
    // ffmpeg must exit with an error on the unfinished file.
    EXPECT_NE(status, 0);
}

TEST(ApeEncoder, RefusesWhatItCannotWrite) {
    TempDir dir;
    const auto path = dir / "out.ape";
    struct Case {
        const char* what;
        ApePcmLayout layout;
        int level;
        std::filesystem::path path;
    };
    const Case cases[] = {
        {"three channels", {44100, 3, 16}, 3000, path},
        {"no channels", {44100, 0, 16}, 3000, path},
        {"12 bits", {44100, 2, 12}, 3000, path},
        {"32 bits", {44100, 2, 32}, 3000, path},
        {"rate 0", {0, 2, 16}, 3000, path},
        {"level 3500", {44100, 2, 16}, 3500, path},
        {"level 6000", {44100, 2, 16}, 6000, path},
        {"level 0", {44100, 2, 16}, 0, path},
        {"missing folder", {44100, 2, 16}, 3000, dir / "missing" / "out.ape"},
    };
    for (const auto& c : cases) {
        ApeEncoder encoder;
        // start must refuse each case and record why; addData and finish must then fail too.
        EXPECT_FALSE(encoder.start(c.path, c.layout, c.level)) << c.what;
        EXPECT_FALSE(encoder.error().empty()) << c.what;
        EXPECT_FALSE(encoder.addData("\0\0\0\0", 4)) << c.what;
        EXPECT_FALSE(encoder.finish()) << c.what;
    }

    // A file of no frames cannot be written: finishing without a whole block fails.
    ApeEncoder encoder;
    ASSERT_TRUE(encoder.start(path, {44100, 2, 16}, 3000));
    // A second start on a started encoder is refused.
    EXPECT_FALSE(encoder.start(path, {44100, 2, 16}, 3000));
    // Three bytes are less than one 4-byte stereo block, so no whole block reaches finish.
    ASSERT_TRUE(encoder.addData("\1\2\3", 3));
    EXPECT_FALSE(encoder.finish());
    EXPECT_EQ(encoder.error(), "no audio was added");
}
