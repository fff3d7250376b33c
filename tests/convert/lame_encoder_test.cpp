#include "convert/lame_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_support.h"

using testsupport::ffmpegDecode;
using testsupport::readBytes;
using testsupport::runCommand;
using testsupport::shellQuote;
using testsupport::TempDir;
using testsupport::writeBytes;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Two tones (another pair per channel) with a little noise, as 16-bit interleaved bytes.
Bytes tones(int rate, int channels, double seconds) {
    const std::size_t frames = static_cast<std::size_t>(rate * seconds);
    Bytes pcm(frames * channels * 2);
    unsigned noise = 1;
    for (std::size_t t = 0; t < frames; ++t) {
        for (int c = 0; c < channels; ++c) {
            const double x = static_cast<double>(t) / rate;
            noise = noise * 1103515245u + 12345u;
            double v = 0.4 * std::sin(2 * M_PI * (440 + 110 * c) * x) +
                       0.2 * std::sin(2 * M_PI * (1250 + 300 * c) * x) +
                       0.01 * (static_cast<double>(noise >> 16) / 32768.0 - 1.0);
            auto s = static_cast<std::int16_t>(std::lround(v * 32767));
            std::memcpy(&pcm[(t * channels + c) * 2], &s, 2);
        }
    }
    return pcm;
}

struct Encoded {
    int status = kLameOk;
    Bytes mp3;
    int delay = 0;
    int padding = 0;
};

// Encodes `pcm` handed over in pieces of `chunk` bytes and puts the VBR frame in front.
Encoded encode(const LameSettings& settings, const Bytes& pcm, std::size_t chunk) {
    Encoded out;
    LameEncoder encoder;
    if ((out.status = encoder.open(settings)) != kLameOk) return out;
    for (std::size_t at = 0; at < pcm.size(); at += chunk) {
        const std::size_t n = std::min(chunk, pcm.size() - at);
        if ((out.status = encoder.encode(pcm.data() + at, n)) != kLameOk) return out;
        out.mp3.insert(out.mp3.end(), encoder.output().begin(), encoder.output().end());
    }
    if ((out.status = encoder.flush()) != kLameOk) return out;
    out.mp3.insert(out.mp3.end(), encoder.output().begin(), encoder.output().end());
    Bytes frame = encoder.vbrFrame();
    EXPECT_LE(frame.size(), out.mp3.size());
    std::copy(frame.begin(), frame.end(), out.mp3.begin());
    out.delay = encoder.encoderDelay();
    out.padding = encoder.encoderPadding();
    return out;
}

// Signal-to-noise ratio of `decoded` against `source`, in dB.
double snr(const std::vector<std::int16_t>& source, const std::vector<std::int16_t>& decoded) {
    double signal = 0, noise = 0;
    for (std::size_t i = 0; i < std::min(source.size(), decoded.size()); ++i) {
        signal += double(source[i]) * source[i];
        noise += (double(source[i]) - decoded[i]) * (double(source[i]) - decoded[i]);
    }
    return 10 * std::log10(signal / std::max(noise, 1.0));
}

std::vector<std::int16_t> samplesOf(const Bytes& pcm) {
    std::vector<std::int16_t> s(pcm.size() / 2);
    std::memcpy(s.data(), pcm.data(), s.size() * 2);
    return s;
}

std::string probe(const std::filesystem::path& file) {
    return runCommand(
        "ffprobe -v error -select_streams a:0 -show_entries "
        "stream=codec_name,sample_rate,channels -of csv=p=0 " +
        shellQuote(file.string()));
}

struct EncodeCase {
    const char* name;
    LameSettings settings;
    const char* vbrTag;  // "Info" for CBR, "Xing" for the rest
};

LameSettings make(int rate, LameChannelMode mode, bool vbr, LameVbrMethod method, int bitRate,
                  int abr = 0, int preset = kLamePresetNone) {
    LameSettings s;
    s.sampleRate = rate;
    s.mode = mode;
    s.mpegVersion = rate >= 32000 ? 1 : 0;
    s.bitRate = bitRate;
    s.maxBitRate = rate >= 32000 ? 320 : 160;
    s.vbr = vbr;
    s.vbrMethod = method;
    s.abrBitRate = abr;
    s.vbrQuality = vbr ? 2 : 0;
    s.preset = preset;
    return s;
}

class LameEncoderCases : public ::testing::TestWithParam<EncodeCase> {};

// Whatever the piece size, the decoded output has the source's length exactly (the VBR frame
// declares the delay and padding) and sounds like it; the parameters reach the stream.
TEST_P(LameEncoderCases, DecodesToTheSourceLengthWithTheVbrFrame) {
    const EncodeCase& c = GetParam();
    const int channels = c.settings.channels();
    Bytes pcm = tones(c.settings.sampleRate, channels, 2.3);
    // One call far beyond LAME's piece size, then odd pieces of a few frames.
    Encoded whole = encode(c.settings, pcm, pcm.size());
    ASSERT_EQ(whole.status, kLameOk);
    Encoded pieces = encode(c.settings, pcm, 2 * channels * 333);
    ASSERT_EQ(pieces.status, kLameOk);
    EXPECT_EQ(whole.mp3, pieces.mp3);

    TempDir dir;
    auto file = dir / "out.mp3";
    writeBytes(file, whole.mp3);
    EXPECT_EQ(probe(file), "mp3," + std::to_string(c.settings.sampleRate) + "," +
                               std::to_string(channels) + "\n");

    // The first frame carries the VBR frame, with LAME's delay and padding in it.
    std::string head(whole.mp3.begin(), whole.mp3.begin() + 200);
    std::size_t tag = head.find(c.vbrTag);
    ASSERT_NE(tag, std::string::npos) << c.vbrTag;
    std::size_t lame = head.find("LAME", tag);
    ASSERT_EQ(lame, tag + 120);
    const std::uint8_t* dp = whole.mp3.data() + lame + 21;
    EXPECT_EQ((dp[0] << 4) | (dp[1] >> 4), whole.delay);
    EXPECT_EQ(((dp[1] & 0x0F) << 8) | dp[2], whole.padding);

    auto source = samplesOf(pcm);
    auto decoded = ffmpegDecode(file);
    EXPECT_EQ(decoded.size(), source.size());
    EXPECT_GT(snr(source, decoded), 12.0);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, LameEncoderCases,
    ::testing::Values(
        EncodeCase{"Cbr128", make(44100, LameChannelMode::JointStereo, false, {}, 128), "Info"},
        EncodeCase{"VbrQ2", make(44100, LameChannelMode::JointStereo, true, {}, 32), "Xing"},
        EncodeCase{"Abr192",
                   make(48000, LameChannelMode::Stereo, true, LameVbrMethod::Abr, 32, 192000),
                   "Xing"},
        EncodeCase{"Mono22050", make(22050, LameChannelMode::Mono, false, {}, 64), "Info"},
        EncodeCase{"Dual8000", make(8000, LameChannelMode::DualChannel, true, {}, 8), "Xing"},
        EncodeCase{"PresetCd", make(44100, LameChannelMode::JointStereo, true, {}, 32, 0, 9000),
                   "Xing"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every preset number the settings can give has a mapping, and LAME takes each of them at the
// lowest and the highest rate.
TEST(LameEncoder, EveryPresetOpens) {
    for (int index = 0; index <= 24; ++index) {
        const int preset = index <= 14 ? index : (index - 14) * 1000;
        ASSERT_NE(lamePresetMapping(preset), nullptr) << preset;
        for (int rate : {8000, 48000}) {
            LameEncoder encoder;
            EXPECT_EQ(encoder.open(make(rate, LameChannelMode::JointStereo, true, {},
                                        rate >= 32000 ? 32 : 8, 0, preset)),
                      kLameOk)
                << preset << " at " << rate;
        }
    }
    EXPECT_EQ(lamePresetMapping(15), nullptr);
}

// A rate LAME cannot encode is refused at open, and nothing can be encoded afterwards.
TEST(LameEncoder, RefusedSettingsLeaveItClosed) {
    LameEncoder encoder;
    EXPECT_EQ(encoder.open(make(7000, LameChannelMode::Stereo, false, {}, 128)),
              kLameSettingRefused);
    EXPECT_FALSE(encoder.isOpen());
    std::uint8_t pcm[4] = {};
    EXPECT_EQ(encoder.encode(pcm, sizeof pcm), kLameNotOpen);
    EXPECT_EQ(encoder.flush(), kLameNotOpen);
    EXPECT_TRUE(encoder.vbrFrame().empty());
}

}  // namespace
