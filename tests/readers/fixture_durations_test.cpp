// Every reader against real files made by the encoders, with the duration that ffprobe (or
// mediainfo, where ffprobe is known to be wrong) finds.

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>

#include "readers/format_table.h"
#include "support/test_support.h"
#include "tags/ogg_vorbis.h"

namespace {

using testsupport::runCommand;
using testsupport::shellQuote;

double ffprobeDuration(const std::filesystem::path& file) {
    return std::stod(runCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 " +
                                shellQuote(file.string())));
}

double mediainfoDuration(const std::filesystem::path& file) {
    return std::stod(
               runCommand("mediainfo --Inform='Audio;%Duration%' " + shellQuote(file.string()))) /
           1000;
}

struct FixtureCase {
    const char* file;
    AudioFormat format;
    double tolerance;  // seconds between our figure and the tool's
    bool useMediainfo = false;
};

// Where the tolerance is above a millisecond, the reader's own formula is an estimate:
// MP3 without a VBR header counts the audio bytes over the table bit rate (LAME's info frame
// and padding included), AAC averages the bit rate over the frames, Speex and Ogg count the
// encoder's look-ahead in the last granule.
const FixtureCase kCases[] = {
    {"sine_44100_stereo.wav", AudioFormat::Wav, 0.001},
    {"sine_96000_stereo_24bit.wav", AudioFormat::Wav, 0.001},
    {"surround_48000_51.wav", AudioFormat::Wav, 0.001},
    {"tagged_22050_mono.wav", AudioFormat::Wav, 0.001},
    {"sine_11025_mono_8bit.wav", AudioFormat::Wav, 0.001},
    {"sine_44100_stereo_cbr.mp3", AudioFormat::Mp3, 0.08},
    {"sine_44100_stereo_tagged.mp3", AudioFormat::Mp3, 0.08},
    {"sine_22050_mono_cbr.mp3", AudioFormat::Mp3, 0.08},
    {"sine_11025_mono_mpeg25.mp3", AudioFormat::Mp3, 0.15},
    {"tones_48000_stereo_vbr.mp3", AudioFormat::Mp3, 0.08},
    {"sine_44100_stereo.ogg", AudioFormat::Ogg, 0.01},
    {"sine_44100_stereo.wma", AudioFormat::Wma, 0.001},
    {"sine_22050_mono.wma", AudioFormat::Wma, 0.001},
    {"sine_44100_stereo.ape", AudioFormat::Ape, 0.001},
    {"noise_32000_mono.ape", AudioFormat::Ape, 0.001},
    {"sine_44100_stereo.mpc", AudioFormat::Mpc, 0.001, true},
    {"speech_16000_mono.spx", AudioFormat::Spx, 0.03},
    {"sine_44100_stereo.flac", AudioFormat::Flac, 0.001},
    {"sine_44100_stereo_picture.flac", AudioFormat::Flac, 0.001},
    {"sine_96000_stereo_24bit.flac", AudioFormat::Flac, 0.001},
    {"surround_48000_51.flac", AudioFormat::Flac, 0.001},
    {"sine_44100_stereo.aac", AudioFormat::Aac, 0.03},
    {"sine_44100_stereo.wv", AudioFormat::Wv, 0.001},
    {"noise_32000_mono.wv", AudioFormat::Wv, 0.001},
    {"sine_96000_stereo_24bit.wv", AudioFormat::Wv, 0.001},
    {"sine_11025_mono_8bit.wv", AudioFormat::Wv, 0.001},
    {"surround_48000_51.wv", AudioFormat::Wv, 0.001},
};

TEST(FixtureDurations, AgreeWithTheToolsForEveryFormat) {
    TOggVorbis ogg;
    ReaderSet readers(ogg);
    std::printf("%-32s %10s %10s  %s\n", "file", "ours", "tool", "tool");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        auto path = testsupport::fixture(c.file);
        StreamInfoReader& reader = readers.reader(c.format);
        reader.readFile(path);
        ASSERT_TRUE(reader.isValid());
        EXPECT_EQ(reader.fileSize(), std::filesystem::file_size(path));
        double tool = c.useMediainfo ? mediainfoDuration(path) : ffprobeDuration(path);
        std::printf("%-32s %10.4f %10.4f  %s\n", c.file, reader.durationSeconds(), tool,
                    c.useMediainfo ? "mediainfo" : "ffprobe");
        EXPECT_NEAR(reader.durationSeconds(), tool, c.tolerance);
    }
}

}  // namespace
