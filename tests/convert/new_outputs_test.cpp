// FLAC, Opus and M4A outputs decoded by FFmpeg: FLAC sample for sample at every width and
// channel count, the lossy ones at their length (Opus exactly, M4A to its frame) and close to the
// source's samples; bad encoder settings refused before any output exists.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "convert/output_kinds.h"
#include "settings/converter_settings.h"
#include "support/message_checks.h"
#include "support/test_support.h"
#include "writer_test_fixture.h"

using testsupport::fixture;
using testsupport::runCommand;
using testsupport::shellQuote;
using testsupport::shows;

namespace {

namespace fs = std::filesystem;

// Decodes a file with the ffmpeg command-line tool into raw samples of the given format on stdout.
// The filter text goes between the input and "-f", so it must begin with a space, as in " -af
// ...". A nonzero exit adds a failure but still returns whatever came out.
std::string decoded(const fs::path& file, const std::string& format,
                    const std::string& filter = "") {
    int status = 0;
    std::string pcm = runCommand("ffmpeg -nostdin -v error -i " + shellQuote(file.string()) +
                                     filter + " -f " + format + " -",
                                 &status);
    EXPECT_EQ(status, 0) << file;
    return pcm;
}

std::vector<float> floats(const std::string& bytes) {
    // Four bytes make one float and a trailing partial float is dropped: 10 bytes give 2 values.
    std::vector<float> v(bytes.size() / 4);
    std::memcpy(v.data(), bytes.data(), v.size() * 4);
    return v;
}

// Signal over the difference in dB, over the first `count` samples of both.
double snr(const std::vector<float>& reference, const std::vector<float>& got, std::size_t skip) {
    double signal = 0, noise = 0;
    // The sum runs from skip to the end of the shorter vector. The noise is floored at 1e-12, so
    // identical signals give a large finite value instead of dividing by zero. Example: signal
    // energy 1 and noise 0.01 give 10·log10(100) = 20 dB.
    const std::size_t n = std::min(reference.size(), got.size());
    for (std::size_t i = skip; i < n; ++i) {
        signal += double(reference[i]) * reference[i];
        noise += double(reference[i] - got[i]) * (reference[i] - got[i]);
    }
    return 10 * std::log10(signal / std::max(noise, 1e-12));
}

class NewOutputsTest : public WriterTest {
protected:
    // Converts one fixture and reports each host message as a failure. It then clears the messages
    // and rows, so the next call in a loop converts only its own source. The output is looked for
    // under the source's stem plus the kind's extension.
    fs::path convert(const char* fixtureName, OutputKind kind) {
        const fs::path source = fixture(fixtureName);
        add(source);
        runConversion(ws, kind);
        for (const auto& m : host.messages) ADD_FAILURE() << m.text;
        host.messages.clear();
        ws.audioList.rows().clear();
        return output(source.stem().string() + outputKindRow(kind).extension);
    }
};

TEST_F(NewOutputsTest, FlacKeepsEverySampleAtEachWidthAndChannelCount) {
    // The PCM format is the one both files are decoded to, so an 8-bit source is compared widened
    // to s16le on both sides.
    struct Case {
        const char* source;
        const char* resampler;
        const char* probed;  // codec, rate, channels, width
        const char* pcm;     // ffmpeg's raw format to compare in
    };
    const Case cases[] = {
        {"sine_44100_stereo.wav", "quality", "flac,44100,2,16\n", "s16le"},
        {"sine_44100_stereo.wav", "fast", "flac,44100,2,16\n", "s16le"},
        {"sine_96000_stereo_24bit.flac", "quality", "flac,96000,2,24\n", "s24le"},
        {"surround_96000_51_24bit.flac", "fast", "flac,96000,6,24\n", "s24le"},
        {"sine_11025_mono_8bit.wav", "quality", "flac,11025,1,8\n", "s16le"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + c.resampler);
        // The same source is converted once per resampler setting; with no rate change, either
        // setting must leave the samples untouched.
        ws.settings.resampler = c.resampler;
        const fs::path flac = convert(c.source, OutputKind::Flac);
        EXPECT_EQ(probe(flac, "stream=codec_name,sample_rate,channels,bits_per_raw_sample"),
                  c.probed);
        // Both sides go through the same decoder into the same format, so equal bytes mean equal
        // samples.
        EXPECT_TRUE(decoded(flac, c.pcm) == decoded(fixture(c.source), c.pcm));
        // The reference decoder checks the stream's MD5 against the samples.
        int status = 0;
        runCommand("flac -s -t " + shellQuote(flac.string()), &status);
        EXPECT_EQ(status, 0);
        // metaflac shows the zero string when no MD5 was stored, so this checks that one was
        // computed.
        EXPECT_NE(runCommand("metaflac --show-md5sum " + shellQuote(flac.string())),
                  "00000000000000000000000000000000\n");
        // Removed so each case starts without an earlier output of the same stem in the folder.
        fs::remove(flac);
    }
}

TEST_F(NewOutputsTest, LossyOutputsHaveTheSourcesLengthAndItsSamples) {
    struct Case {
        const char* source;
        OutputKind kind;
        const char* probed;     // codec, rate, channels
        // Example: 132300 frames at 44100 Hz are 3 s, which is 144000 frames at 48000 Hz; the
        // 16000 Hz speech gives 96000, or 2 s.
        std::size_t frames;     // the source's length at the output's rate
        // A granule of 1 demands an exact length (Opus); 1024 lets M4A run up to one frame of 1024
        // over.
        std::size_t granule;    // decoded frames may exceed it by less than this
        const char* resampled;  // the source as the output's rate and channels
    };
    const Case cases[] = {
        {"sine_44100_stereo.wav", OutputKind::Opus, "opus,48000,2\n", 144000, 1, "48000:2"},
        {"speech_16000_mono.wav", OutputKind::Opus, "opus,48000,1\n", 96000, 1, "48000:1"},
        {"surround_48000_51.wav", OutputKind::Opus, "opus,48000,2\n", 48000, 1, ""},
        {"sine_44100_stereo.wav", OutputKind::M4a, "aac,44100,2\n", 132300, 1024, "44100:2"},
        {"sine_96000_stereo_24bit.flac", OutputKind::M4a, "aac,96000,2\n", 144000, 1024, "96000:2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + outputKindRow(c.kind).name);
        const fs::path file = convert(c.source, c.kind);
        EXPECT_EQ(probe(file, "stream=codec_name,sample_rate,channels"), c.probed);
        const std::vector<float> got = floats(decoded(file, "f32le"));
        // The channel count is the digit before the trailing newline of the probed line:
        // "opus,48000,2\n" gives 2. This reads only single-digit counts.
        const unsigned channels = c.probed[std::strlen(c.probed) - 2] - '0';
        const std::size_t frames = got.size() / channels;
        EXPECT_GE(frames, c.frames);
        EXPECT_LT(frames, c.frames + c.granule);
        // The 5.1 case has an empty string, which skips the sample comparison and also the removal
        // below.
        if (!*c.resampled) continue;
        // The rate is the text before the colon: "48000:2" gives "48000". The channel count comes
        // from the probed line instead.
        const std::string rate(c.resampled, std::strchr(c.resampled, ':'));
        const std::vector<float> reference = floats(
            decoded(fixture(c.source), "f32le",
                    " -af aresample=" + rate + ":resampler=soxr -ac " + std::to_string(channels)));
        // Aligned to the sample: a shift of a few samples leaves a sine far below this.
        EXPECT_GT(snr(reference, got, 4096 * channels), 20.0);
        fs::remove(file);
    }
}

TEST_F(NewOutputsTest, M4aHasItsIndexInFrontAndItsDelayRecorded) {
    const fs::path m4a = convert("sine_44100_stereo.wav", OutputKind::M4a);
    // The container's length is the source's, to the sample.
    EXPECT_EQ(probe(m4a, "stream=duration_ts"), "132300\n");
    const std::string bytes = runCommand("head -c 4096 " + shellQuote(m4a.string()));
    const auto moov = bytes.find("moov");
    ASSERT_NE(moov, std::string::npos);
    // The first "mdat" must come after "moov"; if neither search finds one in these 4096 bytes,
    // both are npos and the check still holds.
    EXPECT_EQ(bytes.find("mdat"), bytes.find("mdat", moov));
    // The iTunSMPB tag must contain this pair of fields as written.
    EXPECT_NE(runCommand("ffprobe -v error -show_entries format_tags=iTunSMPB -of csv=p=0 " +
                         shellQuote(m4a.string()))
                  .find(" 00000000 00000400 "),
              std::string::npos);
    // The tags are the model's and the credit, not the muxer's own "©too" (Lavf...).
    const std::string tags =
        runCommand("/usr/bin/python3 " +
                   shellQuote(std::string(QUILLATONE_SOURCE_DIR) + "/tests/tags/mutagen_dump.py") +
                   " mp4 " + shellQuote(m4a.string()) + " 2>&1");
    // The helper script's stderr is merged in, so a dump error appears in the failure output.
    EXPECT_NE(tags.find("©cmt\t转换器: Quillatone\n"), std::string::npos) << tags;
    EXPECT_EQ(tags.find("©too"), std::string::npos) << tags;
    EXPECT_EQ(tags.find("Lavf"), std::string::npos) << tags;
}

TEST_F(NewOutputsTest, BadEncoderSettingsAreRefusedAtOpenLeavingNothing) {
    struct Case {
        OutputKind kind;
        // Captureless lambdas in the table convert to this function pointer.
        void (*set)(ConverterSettings&);
        MessageId said;
        const char* name;  // the value's name
        const char* value;
    };
    const Case cases[] = {
        {OutputKind::Flac, [](ConverterSettings& s) { s.flacLevel = 9; }, MessageId::FlacBadLevel,
         "level", "9"},
        {OutputKind::Opus, [](ConverterSettings& s) { s.opusBitRate = 2; }, MessageId::BadBitRate,
         "kbps", "2"},
        {OutputKind::M4a, [](ConverterSettings& s) { s.m4aBitRate = 1000; }, MessageId::BadBitRate,
         "kbps", "1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(outputKindRow(c.kind).name);
        // The three encoder settings are reset to ConverterSettings defaults each turn, so only
        // this case's one bad value is in effect.
        ConverterSettings defaults;
        ws.settings.flacLevel = defaults.flacLevel;
        ws.settings.opusBitRate = defaults.opusBitRate;
        ws.settings.m4aBitRate = defaults.m4aBitRate;
        c.set(ws.settings);
        add(fixture("sine_44100_stereo.wav"));
        runConversion(ws, c.kind);
        // Exactly one error is expected: the refusal comes once, when the encoder opens, before
        // any output is written.
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_TRUE(shows(host.messages[0], MessageKind::Error, c.said, {{c.name, c.value}}));
        EXPECT_EQ(ws.batch.finishedRows, 0);
        // The folder may not exist at all, since nothing was ever created in it.
        EXPECT_TRUE(!fs::exists(dir / "out") || fs::is_empty(dir / "out"));
        host.messages.clear();
        ws.audioList.rows().clear();
    }
}

}  // namespace
