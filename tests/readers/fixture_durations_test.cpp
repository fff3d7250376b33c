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

std::string ffprobeStream(const std::filesystem::path& file, const std::string& options) {
    return runCommand("ffprobe -v error " + options + " -of csv=p=0 " + shellQuote(file.string()));
}

// ffprobe guesses an ADTS stream's length from the first frames' bit rate; counting the frames
// (1024 samples each) gives the real one.
double adtsFrameDuration(const std::filesystem::path& file) {
    double frames =
        std::stod(ffprobeStream(file, "-count_packets -show_entries stream=nb_read_packets"));
    double rate = std::stod(ffprobeStream(file, "-show_entries stream=sample_rate"));
    return frames * 1024 / rate;
}

// The length FFmpeg decodes (it drops the encoder delay and padding a LAME frame declares).
double decodedDuration(const std::filesystem::path& file) {
    double rate = std::stod(ffprobeStream(file, "-show_entries stream=sample_rate"));
    double channels = std::stod(ffprobeStream(file, "-show_entries stream=channels"));
    return double(testsupport::ffmpegDecode(file).size()) / channels / rate;
}

double mediainfoDuration(const std::filesystem::path& file) {
    return std::stod(
               runCommand("mediainfo --Inform='Audio;%Duration%' " + shellQuote(file.string()))) /
           1000;
}

enum class Tool { Ffprobe, Mediainfo, AdtsFrames, Decoded };
const char* const kToolNames[] = {"ffprobe", "mediainfo", "ffprobe frames", "decoded"};

struct FixtureCase {
    const char* file;
    AudioFormat format;
    double tolerance;  // seconds between our figure and the tool's
    Tool tool = Tool::Ffprobe;
};

// Where the tolerance is above a millisecond, the reader's own formula is an estimate: Speex
// takes the last granule without the encoder's look-ahead. LAME's files carry a Xing or Info
// frame whose length the decoded length matches.
const FixtureCase kCases[] = {
    {"sine_44100_stereo.wav", AudioFormat::Wav, 0.001},
    {"sine_96000_stereo_24bit.wav", AudioFormat::Wav, 0.001},
    {"surround_48000_51.wav", AudioFormat::Wav, 0.001},
    {"tagged_22050_mono.wav", AudioFormat::Wav, 0.001},
    {"sine_11025_mono_8bit.wav", AudioFormat::Wav, 0.001},
    {"sine_44100_stereo_cbr.mp3", AudioFormat::Mp3, 0.001, Tool::Decoded},
    {"sine_44100_stereo_tagged.mp3", AudioFormat::Mp3, 0.001, Tool::Decoded},
    {"sine_22050_mono_cbr.mp3", AudioFormat::Mp3, 0.001, Tool::Decoded},
    {"sine_11025_mono_mpeg25.mp3", AudioFormat::Mp3, 0.001, Tool::Decoded},
    {"tones_48000_stereo_vbr.mp3", AudioFormat::Mp3, 0.001, Tool::Decoded},
    {"sine_44100_stereo.ogg", AudioFormat::Ogg, 0.001},
    {"sine_44100_stereo.wma", AudioFormat::Wma, 0.001},
    {"sine_22050_mono.wma", AudioFormat::Wma, 0.001},
    {"sine_44100_stereo.ape", AudioFormat::Ape, 0.001},
    {"noise_32000_mono.ape", AudioFormat::Ape, 0.001},
    {"sine_44100_stereo.mpc", AudioFormat::Mpc, 0.001, Tool::Mediainfo},
    {"speech_16000_mono.spx", AudioFormat::Spx, 0.01},
    {"sine_44100_stereo.flac", AudioFormat::Flac, 0.001},
    {"sine_44100_stereo_picture.flac", AudioFormat::Flac, 0.001},
    {"sine_96000_stereo_24bit.flac", AudioFormat::Flac, 0.001},
    {"surround_48000_51.flac", AudioFormat::Flac, 0.001},
    {"sine_44100_stereo.aac", AudioFormat::Aac, 0.001, Tool::AdtsFrames},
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
        double tool = c.tool == Tool::Mediainfo    ? mediainfoDuration(path)
                      : c.tool == Tool::AdtsFrames ? adtsFrameDuration(path)
                      : c.tool == Tool::Decoded    ? decodedDuration(path)
                                                   : ffprobeDuration(path);
        std::printf("%-32s %10.4f %10.4f  %s\n", c.file, reader.durationSeconds(), tool,
                    kToolNames[int(c.tool)]);
        EXPECT_NEAR(reader.durationSeconds(), tool, c.tolerance);
    }
}

}  // namespace
