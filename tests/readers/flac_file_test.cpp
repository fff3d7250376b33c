/*
 * Writes small FLAC files by hand, the marker, a STREAMINFO block and any further metadata blocks
 * followed by a little audio, and checks what TFLACfile reads from them. The tests cover rate,
 * bits, channels, the full 36-bit sample count and duration, which block types are accepted, an
 * ID3v2 tag in front, damaged headers and three encoder fixtures.
 */
#include "readers/flac_file.h"

#include <gtest/gtest.h>

#include "readers/test_bytes.h"

namespace {

// One extra metadata block: its type code and the number of zero bytes written as its body.
struct Block {
    std::uint8_t type;
    std::uint32_t length;
};

// "fLaC", STREAMINFO, then the given blocks; the last one carries the last-block bit.
Bytes flacBytes(std::uint32_t rate, int channels, int bits, std::uint64_t samples,
                const std::vector<Block>& more = {}) {
    Bytes b;
    // 0x80 marks STREAMINFO as the last block only when no others follow; 34 is its length.
    b.text("fLaC").u8(more.empty() ? 0x80 : 0x00).be24(34);
    b.be16(4096).be16(4096).be24(0).be24(0);
    // Packs rate into 20 bits, channels - 1 into 3, bits - 1 into 5 and the sample count into the
    // low 36 bits of one big-endian 64-bit field.
    std::uint64_t packed = std::uint64_t(rate) << 44 | std::uint64_t(channels - 1) << 41 |
                           std::uint64_t(bits - 1) << 36 | samples;
    b.be32(std::uint32_t(packed >> 32)).be32(std::uint32_t(packed));
    // Sixteen zero bytes fill the checksum, closing the 34 bytes: 2 + 2 + 3 + 3 + 8 + 16.
    b.zeros(16);
    for (std::size_t i = 0; i < more.size(); ++i) {
        b.u8(std::uint8_t(more[i].type | (i + 1 == more.size() ? 0x80 : 0))).be24(more[i].length);
        b.zeros(more[i].length);
    }
    return b.zeros(100);  // a little audio
}

class FlacFileTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    TFLACfile flac;
};

TEST_F(FlacFileTest, StreamInfoGivesRateBitsChannelsAndDuration) {
    ASSERT_TRUE(flac.readFile(flacBytes(44100, 2, 16, 441000).writeTo(dir, "a.flac")));
    EXPECT_TRUE(flac.isValid());
    // 441000 samples at 44100 Hz is 10 seconds.
    EXPECT_DOUBLE_EQ(flac.durationSeconds(), 10.0);
    EXPECT_EQ(flac.sampleRateHz(), 44100u);
    EXPECT_EQ(flac.bitsPerSample(), 16);
    EXPECT_EQ(flac.channelText(), Caption(MessageId::ChannelStereo));
}

TEST_F(FlacFileTest, ChannelTexts) {
    for (auto [channels, text] : {std::pair<int, Caption>{1, MessageId::ChannelMono},
                                  {2, MessageId::ChannelStereo},
                                  {5, MessageId::ChannelMulti},
                                  {8, MessageId::ChannelMulti}}) {
        ASSERT_TRUE(flac.readFile(flacBytes(48000, channels, 24, 48000).writeTo(dir, "a.flac")));
        EXPECT_EQ(flac.channelText(), text) << channels;
    }
}

TEST_F(FlacFileTest, SampleCountUsesAll36Bits) {
    // 2^32 + 44100 needs the top 4 of the 36 bits; a reader keeping only 32 would report 44100.
    std::uint64_t samples = (std::uint64_t(1) << 32) + 44100;
    ASSERT_TRUE(flac.readFile(flacBytes(44100, 2, 16, samples).writeTo(dir, "a.flac")));
    EXPECT_EQ(flac.sampleCount(), samples);
}

TEST_F(FlacFileTest, MetadataBlockTypes) {
    struct Case {
        std::vector<Block> blocks;
        bool valid;
    };
    // Codes 99 and 127 are not defined block types: 99 is stepped over by its length, while 127
    // makes the file invalid.
    const Case cases[] = {
        {{{4, 40}, {6, 200}, {1, 1000}}, true},  // comments, picture, padding
        {{{2, 12}, {3, 18}, {5, 30}}, true},     // application, seek table, cue sheet
        {{{99, 10}}, true},                      // reserved: skipped by its length
        {{{4, 40}, {127, 10}}, false},           // forbidden by the format
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(flac.readFile(flacBytes(44100, 2, 16, 44100, c.blocks).writeTo(dir, "a.flac")));
        EXPECT_EQ(flac.isValid(), c.valid) << int(c.blocks.back().type);
    }
}

TEST_F(FlacFileTest, BlockLengthBeyondTheFileEndsTheWalkQuietly) {
    // The last block claims 0xFFFFFF bytes, far past the end; STREAMINFO is already read, so the
    // file stays valid.
    ASSERT_TRUE(flac.readFile(
        flacBytes(44100, 2, 16, 44100, {{4, 40}, {1, 0xFFFFFF}}).writeTo(dir, "a.flac")));
    EXPECT_TRUE(flac.isValid());
}

TEST_F(FlacFileTest, Id3v2TagInFrontIsSkipped) {
    auto bytes = id3v2Tag(300).raw(flacBytes(44100, 1, 16, 88200).data());
    ASSERT_TRUE(flac.readFile(bytes.writeTo(dir, "a.flac")));
    EXPECT_TRUE(flac.isValid());
    // 88200 samples at 44100 Hz is 2 seconds; the tag's bytes do not change it.
    EXPECT_DOUBLE_EQ(flac.durationSeconds(), 2.0);
}

TEST_F(FlacFileTest, InvalidFiles) {
    auto notFlac = flacBytes(44100, 2, 16, 44100);
    // Turns the marker's 'f' into 'F', so the file no longer starts with fLaC.
    notFlac.data()[0] = 'f' ^ 0x20;
    ASSERT_TRUE(flac.readFile(notFlac.writeTo(dir, "a.flac")));
    EXPECT_FALSE(flac.isValid());
    // An invalid file gives an empty channel text.
    EXPECT_EQ(flac.channelText(), "");

    ASSERT_TRUE(flac.readFile(flacBytes(0, 2, 16, 44100).writeTo(dir, "b.flac")));
    EXPECT_FALSE(flac.isValid());
    ASSERT_TRUE(flac.readFile(flacBytes(44100, 2, 16, 0).writeTo(dir, "c.flac")));
    EXPECT_FALSE(flac.isValid());
    EXPECT_EQ(flac.durationSeconds(), 0);

    // The block header promises 34 bytes but only 10 follow.
    Bytes shortFile;
    shortFile.text("fLaC").u8(0x80).be24(34).zeros(10);
    flac.readFile(shortFile.writeTo(dir, "d.flac"));
    EXPECT_FALSE(flac.isValid());
    EXPECT_FALSE(flac.readFile(dir / "missing.flac"));
}

TEST(FlacFixture, CoverArtAndSurround) {
    TFLACfile flac;
    ASSERT_TRUE(flac.readFile(testsupport::fixture("sine_44100_stereo_picture.flac")));
    EXPECT_TRUE(flac.isValid());
    // 132300 samples is 3 seconds at 44100 Hz.
    EXPECT_EQ(flac.sampleCount(), 132300u);
    ASSERT_TRUE(flac.readFile(testsupport::fixture("surround_48000_51.flac")));
    EXPECT_EQ(flac.channelCount(), 6);
    EXPECT_EQ(flac.channelText(), Caption(MessageId::ChannelMulti));
    ASSERT_TRUE(flac.readFile(testsupport::fixture("sine_96000_stereo_24bit.flac")));
    EXPECT_EQ(flac.bitsPerSample(), 24);
}

}  // namespace
