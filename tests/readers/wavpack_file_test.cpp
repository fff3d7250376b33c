/*
 * Checks the WavPack reader against block streams built byte by byte, RIFF files with a block
 * inside the data chunk, and files from the encoder. block() writes one block with a total sample
 * count, its own sample count and a flag word, and flags() packs that word. Tests join several
 * blocks into one stream to reach the walk over blocks. Each case reads again into the same
 * reader, so each expectation also checks that a new readFile replaces the values taken from the
 * file before.
 */
#include "readers/wavpack_file.h"

#include <gtest/gtest.h>

#include "readers/test_bytes.h"

namespace {

// A block without kMono counts as two channels and one with it as one; kInitial and kFinal open
// and close a group of blocks, so a block carrying both is a whole group.
constexpr std::uint32_t kMono = 0x4, kInitial = 0x800, kFinal = 0x1000;

std::uint32_t flags(int bytesPerSample, std::uint32_t rateIndex, std::uint32_t more) {
    // Bytes per sample less one go in the low bits and the rate index from bit 23. Example:
    // flags(2, 9, kMono | kInitial | kFinal) is 1 | 9 << 23 | 0x1804, which the cases below read
    // as 16 bits at 44100 Hz.
    return std::uint32_t(bytesPerSample - 1) | rateIndex << 23 | more;
}

Bytes block(std::uint32_t total, std::uint32_t blockSamples, std::uint32_t f,
            std::size_t body = 40) {
    Bytes b;
    // The header is 32 bytes, and the size field at offset 4 counts all but its first 8, so it is
    // 24 plus the body. The total sample count sits at offset 12, the block's own count at 20 and
    // the flags at 24.
    b.text("wvpk").le32(std::uint32_t(24 + body)).le16(0x410).u8(0).u8(0);
    b.le32(total).le32(0).le32(blockSamples).le32(f).le32(0);
    return b.zeros(body);
}

Bytes riffWavPack(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                  const std::string& afterFmt, std::uint16_t wvFlags, std::uint32_t total) {
    Bytes b;
    b.text("RIFF").le32(0).text("WAVE").text("fmt ").le32(16);
    b.le16(1).le16(channels).le32(rate).le32(rate * 4).le16(4).le16(bits);
    if (afterFmt == "LIST") b.text("LIST").le32(4).text("INFO");
    // An older block header follows the data chunk: the first 16-bit field after its size is
    // reported as version 3, then come a flag word and the total sample count.
    b.text("data").le32(100).text("wvpk").le32(28).le16(3).le16(16).le16(wvFlags).le16(0);
    b.le32(total).zeros(16);
    return b.zeros(64);
}

class WavPackTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    TWAVPackfile wv;
};

TEST_F(WavPackTest, BlockLayoutFields) {
    struct Case {
        std::uint32_t flags;
        int bits;
        Caption channels;
        std::uint32_t rate;
    };
    const Case cases[] = {
        {flags(2, 9, kMono | kInitial | kFinal), 16, MessageId::ChannelMono, 44100},
        {flags(3, 13, kInitial | kFinal), 24, MessageId::ChannelStereo, 96000},
        {flags(1, 0, kMono | kInitial | kFinal), 8, MessageId::ChannelMono, 6000},
        {flags(2, 14, kInitial | kFinal), 16, MessageId::ChannelStereo, 192000},
        {flags(2, 15, kInitial | kFinal), 16, MessageId::ChannelStereo,
         44100},  // custom rate: taken as 44100
    };
    for (const auto& c : cases) {
        // The total equals the rate, so every case lasts exactly one second. Rate index 15 is not
        // in the reader's table and falls back to 44100, which matches its total.
        ASSERT_TRUE(wv.readFile(block(c.rate, 1000, c.flags).writeTo(dir, "a.wv")));
        EXPECT_EQ(wv.bitsPerSample(), c.bits);
        EXPECT_EQ(wv.channelText(), c.channels);
        EXPECT_EQ(wv.sampleRateHz(), c.rate);
        EXPECT_DOUBLE_EQ(wv.durationSeconds(), 1.0);
        EXPECT_EQ(wv.version(), 4);
    }
}

TEST_F(WavPackTest, ChannelsBeyondTwoAreCountedOverTheFirstGroupOfBlocks) {
    Bytes b;
    // Only the group from the kInitial block to the kFinal block is counted: 2 + 1 + 1 + 2 = 6
    // channels.
    b.raw(block(48000, 48000, flags(2, 10, kInitial)).data());
    b.raw(block(48000, 48000, flags(2, 10, kMono)).data());
    b.raw(block(48000, 48000, flags(2, 10, kMono)).data());
    b.raw(block(48000, 48000, flags(2, 10, kFinal)).data());
    ASSERT_TRUE(wv.readFile(b.writeTo(dir, "a.wv")));
    EXPECT_EQ(wv.channelCount(), 6);
    EXPECT_EQ(wv.channelText(), Caption(MessageId::ChannelSurround));
}

TEST_F(WavPackTest, UnknownLengthIsAddedUpFromTheBlocks) {
    Bytes b;
    // A total of 0xFFFFFFFF means unknown, so the block counts are summed: 5 × 22050 = 110250
    // samples, and at 44100 Hz from rate index 9 that is 2.5 s.
    for (int i = 0; i < 5; ++i)
        b.raw(block(0xFFFFFFFF, 22050, flags(2, 9, kInitial | kFinal)).data());
    ASSERT_TRUE(wv.readFile(b.writeTo(dir, "a.wv")));
    EXPECT_EQ(wv.sampleCount(), 5u * 22050);
    EXPECT_DOUBLE_EQ(wv.durationSeconds(), 2.5);
}

TEST_F(WavPackTest, HostileBlockSizesEndTheWalks) {
    auto tiny = block(0xFFFFFFFF, 100, flags(2, 9, kInitial));  // no final block anywhere
    // A size of 0 stops the walk before the block's samples are added, but the first header still
    // gives the channel layout.
    tiny.patchLe32(4, 0);
    ASSERT_TRUE(wv.readFile(tiny.writeTo(dir, "a.wv")));
    EXPECT_EQ(wv.channelText(), Caption(MessageId::ChannelStereo));
    EXPECT_EQ(wv.sampleCount(), 0u);
    auto huge = block(0xFFFFFFFF, 100, flags(2, 9, kInitial));
    // A size reaching far past the file's end ends the walk after the first block, whose 100
    // samples still count.
    huge.patchLe32(4, 0xFFFFFFF0);
    ASSERT_TRUE(wv.readFile(huge.writeTo(dir, "b.wv")));
    EXPECT_EQ(wv.sampleCount(), 100u);
}

TEST_F(WavPackTest, RiffLayout) {
    // wvFlags 1 makes the reader report mono although the format chunk says 2 channels. 44100
    // samples at 22050 Hz give 2.0 s.
    ASSERT_TRUE(wv.readFile(riffWavPack(2, 22050, 16, "", 1, 44100).writeTo(dir, "a.wv")));
    EXPECT_EQ(wv.channelText(), Caption(MessageId::ChannelMono));
    EXPECT_DOUBLE_EQ(wv.durationSeconds(), 2.0);
    EXPECT_EQ(wv.version(), 3);
    // A LIST chunk ends the walk: valid from the format chunk, without samples.
    ASSERT_TRUE(wv.readFile(riffWavPack(2, 22050, 16, "LIST", 0, 44100).writeTo(dir, "b.wv")));
    EXPECT_EQ(wv.sampleCount(), 0u);
    EXPECT_EQ(wv.durationSeconds(), 0);
    // No rate in the format chunk: 44100.
    ASSERT_TRUE(wv.readFile(riffWavPack(2, 0, 16, "", 0, 44100).writeTo(dir, "c.wv")));
    EXPECT_DOUBLE_EQ(wv.durationSeconds(), 1.0);
}

TEST_F(WavPackTest, PlainWavNamedWvIsValidWithoutDuration) {
    Bytes b;
    b.text("RIFF").le32(0).text("WAVE").text("fmt ").le32(16);
    b.le16(1).le16(2).le32(44100).le32(176400).le16(4).le16(16).text("data").le32(400).zeros(400);
    // The data chunk's 400 bytes hold no wvpk block, so readFile succeeds but finds no sample
    // count.
    ASSERT_TRUE(wv.readFile(b.writeTo(dir, "a.wv")));
    EXPECT_EQ(wv.durationSeconds(), 0);
}

TEST_F(WavPackTest, ForeignAndShortFiles) {
    EXPECT_FALSE(wv.readFile(Bytes().text("OggS").zeros(100).writeTo(dir, "a.wv")));
    // Ten bytes after the magic are fewer than the 32-byte block header.
    EXPECT_FALSE(wv.readFile(Bytes().text("wvpk").zeros(10).writeTo(dir, "b.wv")));
    // A RIFF form type other than WAVE is refused.
    EXPECT_FALSE(wv.readFile(Bytes().text("RIFF").le32(0).text("WAVX").writeTo(dir, "c.wv")));
    EXPECT_FALSE(wv.readFile(dir / "missing.wv"));
    EXPECT_FALSE(wv.isValid());
}

TEST(WavPackFixture, FilesFromTheEncoder) {
    TWAVPackfile wv;
    // Encoder output covers the same fields as the built blocks: mono, 24- and 8-bit depth, a 96
    // kHz rate and a six-channel group.
    ASSERT_TRUE(wv.readFile(testsupport::fixture("noise_32000_mono.wv")));
    EXPECT_EQ(wv.channelText(), Caption(MessageId::ChannelMono));
    ASSERT_TRUE(wv.readFile(testsupport::fixture("sine_96000_stereo_24bit.wv")));
    EXPECT_EQ(wv.bitsPerSample(), 24);
    EXPECT_EQ(wv.sampleRateHz(), 96000u);
    ASSERT_TRUE(wv.readFile(testsupport::fixture("sine_11025_mono_8bit.wv")));
    EXPECT_EQ(wv.bitsPerSample(), 8);
    ASSERT_TRUE(wv.readFile(testsupport::fixture("surround_48000_51.wv")));
    EXPECT_EQ(wv.channelCount(), 6);
}

}  // namespace
