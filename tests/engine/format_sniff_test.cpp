#include "engine/format_sniff.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

using engine::detail::musepack8SampleCount;
using testsupport::fixture;

namespace {

TEST(Musepack8LengthTest, CountsTheStreamHeadersSamples) {
    auto mpc = testsupport::readBytes(fixture("sine_44100_stereo.mpc"));
    auto samples = musepack8SampleCount(fixture("sine_44100_stereo.mpc"));
    ASSERT_TRUE(samples.has_value());
    // The header counts what the encoder took in: three seconds (FFmpeg's duration counts
    // whole frames of 1152).
    EXPECT_EQ(*samples, 3u * 44100);

    testsupport::TempDir dir;
    // Behind an ID3v2 tag (10 bytes of header, 20 of body, a footer).
    std::vector<std::uint8_t> tagged = {'I', 'D', '3', 4, 0, 0x10, 0, 0, 0, 20};
    tagged.resize(10 + 20, 0);
    tagged.insert(tagged.end(), {'3', 'D', 'I', 4, 0, 0x10, 0, 0, 0, 20});
    tagged.insert(tagged.end(), mpc.begin(), mpc.end());
    testsupport::writeBytes(dir / "tagged.mpc", tagged);
    EXPECT_EQ(musepack8SampleCount(dir / "tagged.mpc"), samples);

    // No stream header where one must be: nothing, never a guess.
    std::vector<std::uint8_t> cut(mpc.begin(), mpc.begin() + 6);
    testsupport::writeBytes(dir / "cut.mpc", cut);
    std::vector<std::uint8_t> audioFirst = {'M', 'P', 'C', 'K', 'A', 'P', 3, 0};
    testsupport::writeBytes(dir / "audio_first.mpc", audioFirst);
    for (const char* name : {"cut.mpc", "audio_first.mpc", "missing.mpc"})
        EXPECT_FALSE(musepack8SampleCount(dir / name).has_value()) << name;
    EXPECT_FALSE(musepack8SampleCount(fixture("sine_44100_stereo.wav")).has_value());
}

}  // namespace
