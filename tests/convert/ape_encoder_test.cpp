#include "convert/ape_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/test_support.h"

using testsupport::readBytes;
using testsupport::runCommand;
using testsupport::shellQuote;
using testsupport::TempDir;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr int kLevels[] = {1000, 2000, 3000, 4000, 5000};

enum class Signal { Silence, Square, Noise, Sweep, Unrelated, Extremes, SameChannels, SilenceThenTone };

const char* signalName(Signal s) {
    switch (s) {
        case Signal::Silence: return "silence";
        case Signal::Square: return "square";
        case Signal::Noise: return "noise";
        case Signal::Sweep: return "sweep";
        case Signal::Unrelated: return "unrelated";
        case Signal::Extremes: return "extremes";
        case Signal::SameChannels: return "same-channels";
        case Signal::SilenceThenTone: return "silence-then-tone";
    }
    return "?";
}

// A signal as full-scale values in [-1, 1) of the given width, then interleaved PCM bytes.
Bytes makePcm(Signal signal, std::size_t blocks, int channels, int rate, int bits = 16) {
    std::mt19937 random(1234);
    const double full = std::ldexp(1.0, bits - 1);
    auto noise = [&] { return static_cast<double>(random()) / 4294967296.0 * 2.0 - 1.0; };
    Bytes out;
    out.reserve(blocks * channels * (bits / 8));
    for (std::size_t t = 0; t < blocks; ++t) {
        const double seconds = static_cast<double>(t) / rate;
        for (int c = 0; c < channels; ++c) {
            double v = 0;
            switch (signal) {
                case Signal::Silence: break;
                case Signal::Square: v = ((t / (37 + 20 * c)) % 2) ? 1.0 : -1.0; break;
                case Signal::Noise: v = noise(); break;
                case Signal::Sweep: {
                    // 20 Hz to half the rate over ten seconds, different phase per channel.
                    const double f0 = 20, f1 = rate / 2.0, span = 10.0;
                    const double phase = 2 * M_PI * (f0 * seconds + (f1 - f0) * seconds * seconds / (2 * span));
                    v = 0.9 * std::sin(phase + c);
                    break;
                }
                case Signal::Unrelated:
                    v = c == 0 ? 0.7 * std::sin(2 * M_PI * 440 * seconds) : 0.3 * noise();
                    break;
                case Signal::Extremes: v = ((t + c) % 2) ? 1.0 : -1.0; break;
                case Signal::SameChannels: v = 0.8 * std::sin(2 * M_PI * 1000 * seconds + 0.001 * t * t); break;
                case Signal::SilenceThenTone:
                    v = t < blocks / 2 ? 0.0 : 0.5 * std::sin(2 * M_PI * 300 * seconds) + 0.1 * noise();
                    break;
            }
            std::int32_t s = static_cast<std::int32_t>(std::lround(v * full));
            s = std::clamp<std::int32_t>(s, static_cast<std::int32_t>(-full), static_cast<std::int32_t>(full - 1));
            if (bits == 8) out.push_back(static_cast<std::uint8_t>(s + 128));
            for (int b = 0; bits > 8 && b < bits / 8; ++b) out.push_back(static_cast<std::uint8_t>(s >> (8 * b)));
        }
    }
    return out;
}

bool encodeFile(const std::filesystem::path& path, const Bytes& pcm, const ApePcmLayout& layout,
                int level, std::uint32_t blocksPerFrame = 0) {
    ApeEncoder encoder;
    if (!encoder.start(path, layout, level, blocksPerFrame)) return false;
    if (!encoder.addData(pcm.data(), pcm.size())) return false;
    return encoder.finish();
}

// Raw PCM as ffmpeg decodes it, with CRC checking; `errors` gets whatever ffmpeg complained.
Bytes ffmpegPcm(const std::filesystem::path& file, int bits, std::string* errors) {
    const char* format = bits == 8 ? "u8" : bits == 16 ? "s16le" : "s24le";
    const std::string errorFile = file.string() + ".err";
    int status = 0;
    std::string pcm = runCommand("ffmpeg -nostdin -v error -err_detect crccheck+explode -i " +
                                     shellQuote(file.string()) + " -f " + format + " -acodec pcm_" +
                                     format + " - 2>" + shellQuote(errorFile),
                                 &status);
    Bytes err = readBytes(errorFile);
    *errors = std::string(err.begin(), err.end());
    if (status != 0) *errors += " (exit status " + std::to_string(status) + ")";
    return Bytes(pcm.begin(), pcm.end());
}

// The sample data of a canonical or extended WAV file.
Bytes wavData(const Bytes& wav) {
    std::size_t pos = 12;
    while (pos + 8 <= wav.size()) {
        const std::uint32_t size = wav[pos + 4] | (wav[pos + 5] << 8) | (wav[pos + 6] << 16) |
                                   (std::uint32_t{wav[pos + 7]} << 24);
        if (std::memcmp(&wav[pos], "data", 4) == 0)
            return Bytes(wav.begin() + pos + 8,
                         wav.begin() + std::min<std::size_t>(wav.size(), pos + 8 + size));
        pos += 8 + size + (size & 1);
    }
    return {};
}

std::string probe(const std::filesystem::path& file) {
    return runCommand("ffprobe -v error -show_entries "
                      "stream=codec_name,sample_rate,channels,bits_per_coded_sample,duration_ts "
                      "-of default=nw=1 " +
                      shellQuote(file.string()));
}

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
// Only the MD5 (bytes 36..51) is left out of the comparison.
TEST(ApeEncoder, WritesKnownFilesExactly) {
    struct Case {
        int channels;
        std::vector<std::int16_t> samples;
        const char* expected;
    };
    const Case cases[] = {
        {1,
         {0, 1000, -1000, 32767, -32768, 5, -5, 0},
         "4d414320960f0000340000001800000004000000000000002400000000000000000000000000000000000000"
         "0000000000000000b80b20000020010008000000010000001000010044ac0000500000006a19990ef2200000"
         "76aff10c15003a7b60f11a7711080024b4261cdd0d079ef5e02ea496"},
        {2,
         {100, -100, 200, 300, -400, 0, 32767, -32768, 7, 7, 0, -1},
         "4d414320960f0000340000001800000004000000000000002800000000000000000000000000000000000000"
         "0000000000000000b80b20000020010006000000010000001000020044ac000050000000dee3155652bf3b00"
         "843d9eb7b91ebfa4b064003a6518bdee9a0100225e8e0cfd9f39d5cb00001038"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        Bytes pcm(c.samples.size() * 2);
        std::memcpy(pcm.data(), c.samples.data(), pcm.size());
        const auto path = dir / "vector.ape";
        ASSERT_TRUE(encodeFile(path, pcm, {44100, c.channels, 16}, 3000));
        Bytes file = readBytes(path);
        std::string expected = c.expected;
        Bytes want;
        for (std::size_t i = 0; i + 1 < expected.size(); i += 2)
            want.push_back(static_cast<std::uint8_t>(std::stoi(expected.substr(i, 2), nullptr, 16)));
        ASSERT_EQ(file.size(), want.size()) << c.channels << " channel(s)";
        std::fill(file.begin() + 36, file.begin() + 52, 0);
        EXPECT_EQ(hex(file), hex(want)) << c.channels << " channel(s)";
    }
}
