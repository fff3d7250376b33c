/*
 * Checks the WMA reader against ASF headers built byte by byte: a header object holding a file
 * properties object and an audio stream properties object, with an optional video one after it.
 * WmaFields holds the inputs the expectations are derived from, and wmaBytes() lays them out
 * little-endian in that order. It then pads the file to totalSize so that file size and size-based
 * duration can be tested. The later cases corrupt single fields by their offset to check how the
 * reader walks the header's objects.
 */
#include "readers/wma_file.h"

#include <gtest/gtest.h>

#include "readers/test_bytes.h"

namespace {

const std::vector<std::uint8_t> kHeaderGuid = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                               0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const std::vector<std::uint8_t> kFilePropertiesGuid = {
    0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11, 0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const std::vector<std::uint8_t> kStreamPropertiesGuid = {
    0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11, 0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const std::vector<std::uint8_t> kAudioGuid = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                                              0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
const std::vector<std::uint8_t> kVideoGuid = {0xC0, 0xEF, 0x19, 0xBC, 0x4D, 0x5B, 0xCF, 0x11,
                                              0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};

struct WmaFields {
    std::uint32_t maxBitRate = 128000;
    std::uint64_t playDuration100ns = 1'210'000'000;  // 121 s
    std::uint64_t prerollMs = 1000;
    std::uint16_t channels = 2;
    std::uint32_t sampleRate = 44100;
    std::uint32_t bytesPerSecond = 16000;
    bool videoStreamAfter = false;
    std::uint32_t totalSize = 0;  // padded with zeros up to this
};

Bytes streamProperties(const std::vector<std::uint8_t>& type, std::uint16_t channels,
                       std::uint32_t rate, std::uint32_t bytesPerSecond) {
    Bytes b;
    // 96 is the 78 fixed bytes written here plus the 18 type-specific bytes on the next line,
    // whose length le32(18) gives.
    b.raw(kStreamPropertiesGuid)
        .le64(96)
        .raw(type)
        .zeros(16)
        .le64(0)
        .le32(18)
        .le32(0)
        .le16(1)
        .le32(0);
    // The 18 bytes carry the channel count, sample rate and bytes per second the reader checks;
    // channels 0 or bytes per second 0 make the file invalid below.
    b.le16(0x161).le16(channels).le32(rate).le32(bytesPerSecond).le16(2048).le16(16).le16(0);
    return b;
}

Bytes wmaBytes(const WmaFields& s) {
    Bytes b;
    int objects = s.videoStreamAfter ? 3 : 2;
    // The header object's size is left 0. Its count of child objects sits at offset 24 and is 2,
    // or 3 when a video stream follows.
    b.raw(kHeaderGuid).le64(0).le32(objects).u8(1).u8(2);
    // The file properties object starts at offset 30 with its size at 46. 104 is 24 bytes of
    // identifier and size plus the 40, 36 and 4 bytes written on this line and the next two.
    b.raw(kFilePropertiesGuid).le64(104).zeros(16).le64(0).le64(0).le64(0);
    b.le64(s.playDuration100ns).le64(0).le64(s.prerollMs).le32(2).le32(2048).le32(2048);
    b.le32(s.maxBitRate);
    b.raw(streamProperties(kAudioGuid, s.channels, s.sampleRate, s.bytesPerSecond).data());
    if (s.videoStreamAfter) b.raw(streamProperties(kVideoGuid, 0, 640, 480).data());
    // The zeros after the objects only raise the file size, which the fallback duration divides.
    if (b.size() < s.totalSize) b.zeros(s.totalSize - b.size());
    return b;
}

class WmaFileTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    TWMAfile wma;
};

TEST_F(WmaFileTest, DurationIsThePlayDurationLessThePreroll) {
    WmaFields s;
    s.totalSize = 1'920'000;
    auto path = wmaBytes(s).writeTo(dir, "a.wma");
    ASSERT_TRUE(wma.readFile(path));
    ASSERT_TRUE(wma.isValid());
    // 1,210,000,000 × 100 ns is 121 s, less the 1000 ms preroll, gives 120 s. 128000 bit/s shows
    // as 128 kbps.
    EXPECT_DOUBLE_EQ(wma.durationSeconds(), 120.0);
    EXPECT_EQ(wma.fileSize(), 1'920'000u);
    EXPECT_EQ(wma.bitRateKbps(), 128u);
    EXPECT_EQ(wma.sampleRateHz(), 44100u);
    EXPECT_EQ(wma.channelText(), Caption(MessageId::ChannelStereo));
}

TEST_F(WmaFileTest, WithoutPlayDurationTheSizeOverTheMaximumBitRateIsUsed) {
    WmaFields s;
    s.playDuration100ns = 0;
    s.totalSize = 1'920'000;
    ASSERT_TRUE(wma.readFile(wmaBytes(s).writeTo(dir, "a.wma")));
    // Without a play duration: 1,920,000 bytes × 8 / 128000 = 120 s, with no preroll subtracted.
    EXPECT_DOUBLE_EQ(wma.durationSeconds(), 120.0);
}

TEST_F(WmaFileTest, OnlyTheAudioStreamGivesTheAudioFields) {
    WmaFields s;
    // The video object follows the audio one with 0 channels and rate 640. The file stays valid at
    // 44100 Hz, so those values are not taken.
    s.videoStreamAfter = true;
    ASSERT_TRUE(wma.readFile(wmaBytes(s).writeTo(dir, "a.wma")));
    EXPECT_TRUE(wma.isValid());
    EXPECT_EQ(wma.sampleRateHz(), 44100u);
}

TEST_F(WmaFileTest, AudioFieldLimits) {
    struct Case {
        std::uint16_t channels;
        std::uint32_t rate;
        std::uint32_t maxBitRate;
        std::uint32_t bytesPerSecond;
        bool valid;
    };
    // Limits shown by the cases: 1 to 6 channels, 8000 to 96000 Hz, and a maximum bit rate and
    // bytes per second above 0. Each bound is tried just inside and just outside.
    const Case cases[] = {
        {1, 8000, 1, 1, true},   {6, 96000, 1, 1, true},  {7, 44100, 1, 1, false},
        {0, 44100, 1, 1, false}, {2, 7999, 1, 1, false},  {2, 96001, 1, 1, false},
        {2, 44100, 0, 1, false}, {2, 44100, 1, 0, false},
    };
    for (const auto& c : cases) {
        WmaFields s;
        s.channels = c.channels;
        s.sampleRate = c.rate;
        s.maxBitRate = c.maxBitRate;
        s.bytesPerSecond = c.bytesPerSecond;
        ASSERT_TRUE(wma.readFile(wmaBytes(s).writeTo(dir, "a.wma")));
        EXPECT_EQ(wma.isValid(), c.valid) << c.channels << " " << c.rate;
        // A refused stream leaves no channel count behind.
        if (!c.valid) {
            EXPECT_EQ(wma.channelCount(), 0);
        }
    }
    WmaFields six;
    six.channels = 6;
    ASSERT_TRUE(wma.readFile(wmaBytes(six).writeTo(dir, "a.wma")));
    EXPECT_EQ(wma.channelText(), "5.1Ch");
}

TEST_F(WmaFileTest, ForeignTruncatedAndHostileHeaders) {
    auto foreign = wmaBytes({});
    // One flipped bit in the header identifier makes the file foreign: the read still succeeds but
    // yields no valid data.
    foreign.data()[0] ^= 1;
    EXPECT_TRUE(wma.readFile(foreign.writeTo(dir, "a.wma")));
    EXPECT_FALSE(wma.isValid());

    auto truncated = wmaBytes({});
    // Cut to 100 bytes, the file ends inside the file properties object, which spans offsets 30 to
    // 134.
    truncated.data().resize(100);
    EXPECT_FALSE(wma.readFile(truncated.writeTo(dir, "b.wma")));
    EXPECT_FALSE(wma.isValid());

    // An object of size 0 would keep the walk in place forever.
    auto standing = wmaBytes({});
    // Offset 46 is the low half of the file properties object's size.
    standing.patchLe32(30 + 16, 0);
    EXPECT_FALSE(wma.readFile(standing.writeTo(dir, "c.wma")));

    // A count of objects far beyond what the file holds ends at the end of the file.
    auto many = wmaBytes({});
    // Offset 24 is the header's count of child objects.
    many.patchLe32(24, 0xFFFFFFFF);
    EXPECT_FALSE(wma.readFile(many.writeTo(dir, "d.wma")));
    EXPECT_FALSE(wma.readFile(dir / "missing.wma"));
}

}  // namespace
