/*
 * Builds ADTS and ADIF streams bit by bit and checks what TAACfile reads from them: the bit rate,
 * taken from the first frame alone at a fullness of 0x100 and over every frame at 0x7FF, plus
 * frame count, duration, version, profile and channel text. BitWriter packs header fields,
 * adtsFrame writes one header padded with zeros to its declared length, and adtsStream joins
 * frames. The cases also cover damaged streams, three header layouts, tags before and after the
 * audio, and a real encoder file.
 */
#include "readers/aac_file.h"

#include <gtest/gtest.h>

#include <cmath>

#include "readers/test_bytes.h"

namespace {

// Writes fields most significant bit first.
class BitWriter {
public:
    // Appends a zero byte whenever the bit count reaches a byte boundary and sets bit i of value
    // under mask 0x80 >> (bits_ % 8); put(0xFFF, 12) on an empty writer gives 0xFF, then 0xF0 with
    // 4 bits still free.
    BitWriter& put(std::uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            if (bits_ % 8 == 0) bytes_.push_back(0);
            if ((value >> i) & 1) bytes_.back() |= std::uint8_t(0x80 >> (bits_ % 8));
            ++bits_;
        }
        return *this;
    }
    std::vector<std::uint8_t> bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t bits_ = 0;
};

struct Adts {
    int id = 0;  // 0 MPEG-4, 1 MPEG-2
    int profile = 1;
    int rateIndex = 4;  // 44100
    int channels = 2;
    std::uint32_t fullness = 0x7FF;
    bool emphasis = false;  // early MPEG-4 streams: two bits before the frame length
};

Bytes adtsFrame(const Adts& a, std::uint32_t length) {
    BitWriter w;
    // Sync word, ID, two layer bits, protection absent, profile and rate index; with the fields
    // below the header is 56 bits, 7 bytes, or 58 bits in 8 bytes when emphasis is set.
    w.put(0xFFF, 12).put(a.id, 1).put(0, 2).put(1, 1).put(a.profile, 2).put(a.rateIndex, 4);
    w.put(0, 1).put(a.channels, 3).put(0, 2);
    if (a.emphasis) w.put(0, 2);
    w.put(0, 2).put(length, 13).put(a.fullness, 11).put(0, 2);
    Bytes b;
    b.raw(w.bytes());
    // Pads the frame to exactly length bytes, header included, so the next frame starts where the
    // declared length says.
    return b.zeros(length - b.size());
}

Bytes adtsStream(const Adts& a, const std::vector<std::uint32_t>& lengths) {
    Bytes b;
    for (auto length : lengths) b.raw(adtsFrame(a, length).data());
    return b;
}

class AacFileTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    TAACfile aac;
};

TEST_F(AacFileTest, ConstantBitRateIsMeasuredOnTheFirstFrame) {
    Adts a;
    a.fullness = 0x100;
    ASSERT_TRUE(aac.readFile(adtsStream(a, {372, 300, 400}).writeTo(dir, "a.aac")));
    ASSERT_TRUE(aac.isValid());
    EXPECT_EQ(aac.bitRateTypeId(), 1);
    EXPECT_EQ(aac.frameCount(), 1u);
    // Only the first 372-byte frame counts: 372 * 8 / 1024 * 44100 is about 128165.6, so 128166;
    // the 300 and 400 byte frames play no part.
    EXPECT_EQ(aac.bitRate(), std::uint32_t(std::nearbyint(44100.0 * 372 * 8 / 1024)));
    EXPECT_EQ(aac.channelText(), "STEREO");
    EXPECT_EQ(aac.mpegVersionId(), 2);
    EXPECT_EQ(aac.profileId(), 2);
}

TEST_F(AacFileTest, VariableBitRateWalksEveryFrame) {
    std::vector<std::uint32_t> lengths = {300, 400, 500, 350};
    ASSERT_TRUE(aac.readFile(adtsStream({}, lengths).writeTo(dir, "a.aac")));
    EXPECT_EQ(aac.bitRateTypeId(), 2);
    EXPECT_EQ(aac.frameCount(), 4u);
    // (300 + 400 + 500 + 350) = 1550 bytes over 4 frames of 1024 samples; times 44100 gives about
    // 133505.9, so 133506.
    double kbitPerFrame = 1550.0 * 8 / 1024 / 4;
    EXPECT_EQ(aac.bitRate(), std::uint32_t(std::nearbyint(44100 * kbitPerFrame)));
    EXPECT_NEAR(aac.durationSeconds(), 4 * 1024 / 44100.0, 0.001);
}

TEST_F(AacFileTest, TrailingId3v1TagCountsAsOneMoreHeaderPosition) {
    auto b = adtsStream({}, {400, 400, 400});
    b.text("TAG").zeros(125);
    ASSERT_TRUE(aac.readFile(b.writeTo(dir, "a.aac")));
    EXPECT_EQ(aac.frameCount(), 4u);
    // The 128-byte tag adds a fourth header position but none of its bytes: 1200 bytes are spread
    // over 4 frames.
    EXPECT_EQ(aac.bitRate(), std::uint32_t(std::nearbyint(44100 * (1200.0 * 8 / 1024 / 4))));
}

TEST_F(AacFileTest, FrameLengthPositionByIdBitAndLayout) {
    struct Case {
        const char* what;
        Adts adts;
        std::uint8_t version;
    };
    Case cases[] = {{"MPEG-4", {}, 2}, {"MPEG-2", {}, 1}, {"early MPEG-4", {}, 2}};
    cases[1].adts.id = 1;
    // The two extra bits shift the frame length field; frame count and bit rate must still come
    // out as in the other layouts.
    cases[2].adts.emphasis = true;
    for (const auto& c : cases) {
        ASSERT_TRUE(aac.readFile(adtsStream(c.adts, {300, 400, 500}).writeTo(dir, "a.aac")));
        EXPECT_EQ(aac.mpegVersionId(), c.version) << c.what;
        EXPECT_EQ(aac.frameCount(), 3u) << c.what;
        // 1200 bytes over 3 frames gives 137812.5, which std::nearbyint in the default rounding
        // mode takes to 137812.
        EXPECT_EQ(aac.bitRate(), std::uint32_t(std::nearbyint(44100 * (1200.0 * 8 / 1024 / 3))))
            << c.what;
    }
}

TEST_F(AacFileTest, DamagedStreams) {
    // 0xFF without the rest of the sync word.
    ASSERT_TRUE(aac.readFile(Bytes().u8(0xFF).u8(0x00).zeros(100).writeTo(dir, "a.aac")));
    EXPECT_EQ(aac.bitRate(), 0u);
    EXPECT_FALSE(aac.isValid());
    // A frame length of 0 must not keep the walk in place.
    auto zero = adtsFrame({}, 7);
    // The 13-bit length spans the low 2 bits of byte 3, all of byte 4 and the top 3 bits of byte
    // 5; clearing them makes it 0.
    zero.data()[3] &= 0xFC;
    zero.data()[4] = 0;
    zero.data()[5] &= 0x1F;
    auto b = adtsStream({}, {300});
    b.raw(zero.data()).zeros(500);
    ASSERT_TRUE(aac.readFile(b.writeTo(dir, "c.aac")));
    // Both the 300-byte frame and the zero-length one are counted, and the walk must still reach
    // an end.
    EXPECT_EQ(aac.frameCount(), 2u);
    // Unknown sample-rate index and no channels.
    Adts bad;
    bad.rateIndex = 13;
    aac.readFile(adtsStream(bad, {300, 300}).writeTo(dir, "d.aac"));
    EXPECT_FALSE(aac.isValid());
    Adts none;
    none.channels = 0;
    aac.readFile(adtsStream(none, {300, 300}).writeTo(dir, "e.aac"));
    EXPECT_FALSE(aac.isValid());
    // With no channels the text is the unknown-channel caption.
    EXPECT_EQ(aac.channelText(), Caption(MessageId::ChannelUnknown));
    // Neither ADIF nor ADTS.
    ASSERT_TRUE(aac.readFile(Bytes().text("RIFF").zeros(100).writeTo(dir, "f.aac")));
    EXPECT_FALSE(aac.isValid());
    EXPECT_FALSE(aac.readFile(dir / "missing.aac"));
}

TEST_F(AacFileTest, Adif) {
    for (bool copyright : {false, true}) {
        BitWriter w;
        w.put('A', 8).put('D', 8).put('I', 8).put('F', 8).put(copyright, 1);
        if (copyright) w.put(0, 32).put(0, 32).put(0, 8);
        w.put(0, 1).put(0, 1);                            // original, home
        w.put(0, 1).put(96000, 23).put(0, 4).put(0, 20);  // constant, bit rate, PCEs, fullness
        // Object type 1 is read as profile 2, and rate index 3 as 48000 Hz.
        w.put(0, 4).put(1, 2).put(3, 4);                  // instance tag, object type, 48000 Hz
        // One front element and no others reads as MONO.
        w.put(1, 4).put(0, 4).put(0, 4).put(0, 2);        // front, side, back, LFE elements
        Bytes b;
        b.raw(w.bytes()).zeros(1200 - b.size());
        ASSERT_TRUE(aac.readFile(b.writeTo(dir, "a.aac")));
        EXPECT_EQ(aac.headerType(), TAACfile::kAdif);
        EXPECT_EQ(aac.bitRate(), 96000u) << copyright;
        EXPECT_EQ(aac.sampleRateHz(), 48000u);
        EXPECT_EQ(aac.profileId(), 2);
        EXPECT_EQ(aac.channelText(), "MONO");
        // The duration comes from the file size and the header's bit rate: 1200 bytes * 8 / 96000
        // = 0.1 s.
        EXPECT_DOUBLE_EQ(aac.durationSeconds(), 1200.0 * 8 / 96000);
    }
}

TEST_F(AacFileTest, Id3v2TagInFrontIsSkippedAndNotTimed) {
    auto b = id3v2Tag(1000).raw(adtsStream({}, {400, 400}).data());
    ASSERT_TRUE(aac.readFile(b.writeTo(dir, "a.aac")));
    EXPECT_EQ(aac.frameCount(), 2u);
    // Only the two frames are timed: 2 * 1024 / 44100 is about 0.0464 s, whatever the tag's size.
    EXPECT_NEAR(aac.durationSeconds(), 2 * 1024 / 44100.0, 1e-5);  // bit rate rounded to 1 bit/s
}

TEST(AacFixture, FfmpegAdts) {
    TAACfile aac;
    ASSERT_TRUE(aac.readFile(testsupport::fixture("sine_44100_stereo.aac")));
    EXPECT_TRUE(aac.isValid());
    EXPECT_EQ(aac.sampleRateHz(), 44100u);
    EXPECT_EQ(aac.channelText(), "STEREO");
    EXPECT_NEAR(aac.bitRate(), 128000, 8000);
}

}  // namespace
