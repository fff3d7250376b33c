// Real files cut short and with bytes changed at random: every reader must come back, without
// reading outside its buffers, whatever the headers now say.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "readers/format_table.h"
#include "support/test_support.h"
#include "tags/ogg_vorbis.h"

namespace {

// One real fixture per reader exercised, each paired with the format whose reader ReaderSet hands
// out.
const std::pair<const char*, AudioFormat> kFixtures[] = {
    {"sine_44100_stereo.wav", AudioFormat::Wav},
    {"tagged_22050_mono.wav", AudioFormat::Wav},
    {"sine_44100_stereo_tagged.mp3", AudioFormat::Mp3},
    {"tones_48000_stereo_vbr.mp3", AudioFormat::Mp3},
    {"sine_44100_stereo.wma", AudioFormat::Wma},
    {"sine_44100_stereo.ape", AudioFormat::Ape},
    {"sine_44100_stereo.mpc", AudioFormat::Mpc},
    {"speech_16000_mono.spx", AudioFormat::Spx},
    {"sine_44100_stereo_picture.flac", AudioFormat::Flac},
    {"sine_44100_stereo.aac", AudioFormat::Aac},
    {"surround_48000_51.wv", AudioFormat::Wv},
    {"sine_44100_stereo.ogg", AudioFormat::Ogg},
};

TEST(DamagedFiles, TruncatedAndCorruptedHeadersNeverCrashOrHang) {
    TOggVorbis ogg;
    ReaderSet readers(ogg);
    testsupport::TempDir dir;
    // A fixed seed makes every run damage the same bytes, so a failure can be repeated.
    std::mt19937 random(20240601);
    for (const auto& [name, format] : kFixtures) {
        SCOPED_TRACE(name);
        const auto original = testsupport::readBytes(testsupport::fixture(name));
        StreamInfoReader& reader = readers.reader(format);
        auto path = dir / name;
        // Cuts run from an empty file up to 4000 bytes; std::min keeps a shorter file whole
        // instead of copying past its end.
        for (std::size_t length : {0, 1, 4, 16, 27, 40, 100, 1000, 4000}) {
            std::vector<std::uint8_t> cut(original.begin(),
                                          original.begin() + std::min(length, original.size()));
            testsupport::writeBytes(path, cut);
            reader.readFile(path);
            // readFile's result is ignored; only a duration above 1e7 seconds counts as a failure
            // here.
            EXPECT_LE(reader.durationSeconds(), 1e7);
        }
        for (int round = 0; round < 40; ++round) {
            // Each round starts again from the intact file, so damage never piles up across
            // rounds.
            auto damaged = original;
            // Damage stays in the first 256 bytes, or anywhere in the file when it is shorter.
            std::uniform_int_distribution<std::size_t> where(
                0, std::min<std::size_t>(damaged.size(), 256) - 1);
            for (int i = 0; i < 4; ++i) damaged[where(random)] = std::uint8_t(random());
            testsupport::writeBytes(path, damaged);
            reader.readFile(path);
            double seconds = reader.durationSeconds();
            // After corruption the duration must still be finite and not negative.
            EXPECT_TRUE(std::isfinite(seconds) && seconds >= 0) << seconds;
        }
    }
}

}  // namespace
