/*
 * Builds APE headers in the newer descriptor layout and in the older layout and checks what
 * TMonkey derives: the sample count from frames, blocks per frame and the final frame's blocks,
 * then duration, sample width, channel text and version. The older layout has no blocks-per-frame
 * field, so the tests pin how version and compression level choose it, and how flags choose the
 * width. Hostile headers must make readFile return false.
 */
#include "readers/monkey.h"

#include <gtest/gtest.h>

#include "readers/test_bytes.h"

namespace {

// Descriptor layout (3.98 and later).
Bytes newApe(int version, std::uint32_t blocksPerFrame, std::uint32_t finalBlocks,
             std::uint32_t frames, std::uint16_t bits, std::uint16_t channels, std::uint32_t rate,
             std::uint32_t descriptorBytes = 52) {
    Bytes b;
    // Version, a zero word, the descriptor length and 24 for the header written below, then zeros
    // completing 4 + 2 + 2 + 4 + 4 + 36 = 52 descriptor bytes.
    b.text("MAC ").le16(version).le16(0).le32(descriptorBytes).le32(24).zeros(36);
    // Bytes beyond 52 are filler the reader must step over.
    b.zeros(descriptorBytes - 52);
    // 24 header bytes: level 2000, flags, blocks per frame, final blocks, frame count, bits,
    // channels and rate.
    b.le16(2000).le16(0).le32(blocksPerFrame).le32(finalBlocks).le32(frames);
    b.le16(bits).le16(channels).le32(rate);
    return b.zeros(200);
}

// The older header.
Bytes oldApe(int version, std::uint16_t level, std::uint16_t flags, std::uint32_t frames,
             std::uint32_t finalBlocks) {
    Bytes b;
    b.text("MAC ").le16(version).le16(level).le16(flags).le16(2).le32(44100);
    b.le32(0).le32(0).le32(frames).le32(finalBlocks).le32(0);
    return b.zeros(200);
}

class MonkeyTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    TMonkey ape;
};

TEST_F(MonkeyTest, DescriptorHeaderGivesSamplesAndDuration) {
    EXPECT_TRUE(ape.readFile(newApe(3990, 73728, 1000, 100, 16, 2, 44100).writeTo(dir, "a.ape")));
    EXPECT_TRUE(ape.isValid());
    // 99 full frames of 73728 plus 1000 final blocks is 7300072 samples, about 165.53 s at 44100
    // Hz.
    EXPECT_EQ(ape.sampleCount(), 99u * 73728 + 1000);
    EXPECT_NEAR(ape.durationSeconds(), 165.53, 0.01);
    EXPECT_EQ(ape.bitsPerSample(), 16);
    EXPECT_EQ(ape.channelText(), Caption(MessageId::ChannelStereo));
    EXPECT_EQ(ape.version(), 3990);
}

TEST_F(MonkeyTest, LongerDescriptorIsSkipped) {
    EXPECT_TRUE(ape.readFile(newApe(3990, 73728, 10, 2, 24, 1, 48000, 64).writeTo(dir, "a.ape")));
    // The 64-byte descriptor is skipped: 1 full frame of 73728 plus 10 gives 73738.
    EXPECT_EQ(ape.sampleCount(), 73738u);
    EXPECT_EQ(ape.channelText(), Caption(MessageId::ChannelMono));
    EXPECT_EQ(ape.bitsPerSample(), 24);
}

TEST_F(MonkeyTest, OldHeaderBlocksPerFrameByVersionAndLevel) {
    struct Case {
        int version;
        std::uint16_t level;
        std::uint32_t blocksPerFrame;
    };
    // 3950 already gets 294912 while 3930 gets 73728; at 3810 only level 4000 gets 73728, and 3790
    // gets 9216 even at level 4000.
    const Case cases[] = {{3970, 2000, 294912}, {3950, 2000, 294912}, {3930, 2000, 73728},
                          {3900, 1000, 73728},  {3810, 4000, 73728},  {3810, 3000, 9216},
                          {3790, 4000, 9216}};
    for (const auto& c : cases) {
        EXPECT_TRUE(ape.readFile(oldApe(c.version, c.level, 0, 3, 5).writeTo(dir, "a.ape")));
        // 3 frames: 2 full ones plus the 5 final blocks.
        EXPECT_EQ(ape.sampleCount(), 2u * c.blocksPerFrame + 5) << c.version << " " << c.level;
    }
}

TEST_F(MonkeyTest, OldHeaderSampleWidthFlags) {
    // Flag 1 alone gives 8 bits, flag 8 gives 24 even with flag 1 set, and no flags give 16.
    for (auto [flags, bits] : {std::pair{0, 16}, {1, 8}, {8, 24}, {9, 24}}) {
        ape.readFile(oldApe(3970, 2000, flags, 1, 100).writeTo(dir, "a.ape"));
        EXPECT_EQ(ape.bitsPerSample(), bits) << flags;
    }
}

TEST_F(MonkeyTest, Id3v2TagInFrontIsSkipped) {
    auto b = id3v2Tag(2048).raw(newApe(3990, 73728, 1000, 1, 16, 2, 44100).data());
    EXPECT_TRUE(ape.readFile(b.writeTo(dir, "a.ape")));
    // A single frame holds only its final blocks.
    EXPECT_EQ(ape.sampleCount(), 1000u);
}

TEST_F(MonkeyTest, InvalidAndHostileHeaders) {
    // patchLe32(8, ...) overwrites the descriptor length: 20 is below the 52 the descriptor itself
    // takes, and 0xFFFFFFF0 lies far past the file.
    const std::pair<const char*, Bytes> cases[] = {
        {"no frames", newApe(3990, 73728, 1000, 0, 16, 2, 44100)},
        {"no rate", newApe(3990, 73728, 1000, 10, 16, 2, 0)},
        {"no channels", newApe(3990, 73728, 1000, 10, 16, 0, 44100)},
        {"no bits", newApe(3990, 73728, 1000, 10, 0, 2, 44100)},
        {"descriptor shorter than itself",
         newApe(3990, 73728, 1000, 10, 16, 2, 44100, 52).patchLe32(8, 20)},
        {"descriptor beyond the file",
         newApe(3990, 73728, 1000, 10, 16, 2, 44100).patchLe32(8, 0xFFFFFFF0)},
        {"not MAC", Bytes().text("MAC!").zeros(100)},
        {"truncated", Bytes().text("MAC ").le16(3990).zeros(10)},
    };
    for (const auto& [what, bytes] : cases) {
        EXPECT_FALSE(ape.readFile(bytes.writeTo(dir, "a.ape"))) << what;
        EXPECT_FALSE(ape.isValid()) << what;
    }
    EXPECT_FALSE(ape.readFile(dir / "missing.ape"));
}

TEST(MonkeyFixture, FilesFromTheEncoder) {
    TMonkey ape;
    ASSERT_TRUE(ape.readFile(testsupport::fixture("noise_32000_mono.ape")));
    EXPECT_EQ(ape.sampleRateHz(), 32000u);
    EXPECT_EQ(ape.sampleCount(), 64000u);
    EXPECT_EQ(ape.channelText(), Caption(MessageId::ChannelMono));
}

}  // namespace
