/*
 * Checks TOptimFrog against 123-byte files built by ofr and written to a temporary directory: a
 * 23-byte header (signature, length, sample type, channel mode, rate, compression) followed by 100
 * zeros. The tests cover how the length becomes a sample count, how sample types map to bits per
 * sample, which field values make a file invalid, and skipping a leading ID3v2 tag.
 */
#include "readers/optim_frog.h"

#include <gtest/gtest.h>

#include "readers/test_bytes.h"

namespace {

Bytes ofr(std::uint64_t length, std::uint8_t sampleType, std::uint8_t channelMode,
          std::uint32_t rate, std::uint8_t compression = 0x20) {
    Bytes b;
    // The length is 48 bits: the low 32 bits, then the high 16.
    b.text("OFR ").le32(15).le32(std::uint32_t(length)).le16(std::uint16_t(length >> 32));
    b.u8(sampleType).u8(channelMode).le32(rate).le16(4500).u8(compression);
    return b.zeros(100);
}

class OptimFrogTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    TOptimFrog frog;
};

TEST_F(OptimFrogTest, StereoLengthIsHalvedIntoSamples) {
    // Stereo halves the length: 88200000 / 2 = 44100000 samples, which is 1000 s at 44100 Hz.
    ASSERT_TRUE(frog.readFile(ofr(88200000, 2, 1, 44100).writeTo(dir, "a.ofr")));
    EXPECT_TRUE(frog.isValid());
    EXPECT_EQ(frog.sampleCount(), 44100000u);
    EXPECT_DOUBLE_EQ(frog.durationSeconds(), 1000.0);
    EXPECT_EQ(frog.channelText(), Caption(MessageId::ChannelStereo));
    EXPECT_EQ(frog.bitsPerSample(), 16);
    EXPECT_EQ(frog.fileSize(), 123u);
}

TEST_F(OptimFrogTest, HighPartOfTheLength) {
    // The file is mono, so the sample count is the whole length, with 3 in its high part.
    std::uint64_t length = (std::uint64_t(3) << 32) + 10;
    ASSERT_TRUE(frog.readFile(ofr(length, 4, 0, 96000).writeTo(dir, "a.ofr")));
    EXPECT_EQ(frog.sampleCount(), length);
    EXPECT_EQ(frog.channelText(), Caption(MessageId::ChannelMono));
}

TEST_F(OptimFrogTest, SampleTypesGiveBitsPerSample) {
    const std::pair<int, int> cases[] = {{0, 8},  {1, 8},  {2, 16},  {3, 16},  {4, 24},  {5, 24},
                                         {6, 32}, {7, 32}, {8, -32}, {9, -32}, {10, -32}};
    for (auto [type, bits] : cases) {
        frog.readFile(ofr(1000, std::uint8_t(type), 0, 44100).writeTo(dir, "a.ofr"));
        EXPECT_EQ(frog.bitsPerSample(), bits) << type;
        EXPECT_TRUE(frog.isValid());
    }
}

TEST_F(OptimFrogTest, FieldsOutsideTheirRangeMakeItInvalid) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Compression defaults to 0x20. A value of 80 is out of range, as are type 11, mode 2 and rate
    // 0, yet each of these files still reads.
    const Case cases[] = {{"sample type 11", ofr(1000, 11, 0, 44100)},
                          {"channel mode 2", ofr(1000, 2, 2, 44100)},
                          {"no rate", ofr(1000, 2, 1, 0)},
                          {"compression 80", ofr(1000, 2, 1, 44100, 80)}};
    for (const auto& c : cases) {
        EXPECT_TRUE(frog.readFile(c.bytes.writeTo(dir, "a.ofr"))) << c.what;
        EXPECT_FALSE(frog.isValid()) << c.what;
    }
    EXPECT_FALSE(frog.readFile(Bytes().text("OFR ").zeros(5).writeTo(dir, "short.ofr")));
    EXPECT_FALSE(frog.isValid());
    EXPECT_FALSE(frog.readFile(dir / "missing.ofr"));
}

TEST_F(OptimFrogTest, Id3v2TagInFrontIsSkipped) {
    // Once the 500-byte tag is skipped, a stereo length of 88200 gives 44100 samples, which is 1
    // s.
    auto b = id3v2Tag(500).raw(ofr(88200, 2, 1, 44100).data());
    ASSERT_TRUE(frog.readFile(b.writeTo(dir, "a.ofr")));
    EXPECT_DOUBLE_EQ(frog.durationSeconds(), 1.0);
}

}  // namespace
