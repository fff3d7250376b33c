/*
 * Checks TMPEGplus against crafted streams written to a temporary directory, and against one
 * fixture file from the encoder. Three builders cover the layouts the tests use: a 32-byte "MP+"
 * header for stream version 7, a 32-byte header of two words for versions 4 to 6, and an "MPCK"
 * stream of keyed packets whose sizes are variable-length integers for version 8. Each test calls
 * readFile before reading any value. One reader object is reused across reads within a test, so
 * every read must replace what the last one left.
 */
#include "readers/mpeg_plus.h"

#include <gtest/gtest.h>

#include <cmath>

#include "readers/test_bytes.h"

namespace {

// Stream version 7 header: "MP+", version byte, frame count, then the flags words.
Bytes sv7(std::uint8_t versionByte, std::uint32_t frames, std::uint8_t b10, std::uint8_t b11,
          std::size_t audioBytes = 1000) {
    Bytes b;
    // Offsets: signature 0-2, version byte 3, frame count 4-7, b10 and b11 at 10 and 11, then
    // zeros up to 32 bytes. The tests put the profile in b10's high nibble and the sample-rate
    // index in its low bits.
    b.text("MP+").u8(versionByte).le32(frames).u8(0).u8(0).u8(b10).u8(b11).zeros(20);
    return b.zeros(audioBytes);
}

// Stream version 4 to 6 header: the version in bits 1-4 of byte 1, the frame count in w1.
Bytes oldSv(int versionBits, std::uint32_t w0, std::uint32_t w1) {
    Bytes b;
    // Eight bytes of words plus 24 zeros make a 32-byte header. In the tests below, versionBits 3,
    // 7 and 11 give stream versions 4, 5 and 6.
    b.le32(w0 | (std::uint32_t(versionBits) << 9)).le32(w1).zeros(24);
    return b.zeros(1000);
}

// Encodes the most significant group first, seven bits per byte, with the top bit set on every
// byte but the last: 300 gives 0x82 0x2C. The do-while makes 0 a single 0x00 byte.
Bytes varint(std::uint64_t v) {
    std::vector<std::uint8_t> groups;
    do {
        groups.insert(groups.begin(), std::uint8_t(v & 0x7F));
        v >>= 7;
    } while (v);
    Bytes b;
    for (std::size_t i = 0; i < groups.size(); ++i)
        b.u8(groups[i] | (i + 1 < groups.size() ? 0x80 : 0));
    return b;
}

Bytes packet(const std::string& key, Bytes payload) {
    Bytes b;
    // The size counts the key and the size field itself.
    std::size_t size = payload.size() + 3;
    // Growing the size field to two bytes adds a byte to the size it counts. A 500-byte payload
    // gives 503, then 504, and key 2 + size 2 + payload 500 = 504.
    if (varint(size).size() > 1) ++size;
    b.text(key).raw(varint(size).data()).raw(payload.data());
    return b;
}

Bytes sv8(std::uint64_t samples, std::uint64_t silence, std::uint8_t rateAndBands,
          std::uint8_t channelsAndFlags) {
    Bytes sh;
    // Payload: four zero bytes, version 8, then total samples and leading silence as
    // variable-length integers. The sample count the reader reports is their difference.
    sh.be32(0).u8(8).raw(varint(samples).data()).raw(varint(silence).data());
    // Here the sample-rate index is the top three bits of rateAndBands (0x1B gives 0, 0x3B gives
    // 1, 0x9B gives 4). A channelsAndFlags of 0x1B means two channels with mid/side, and 0x03
    // means one channel.
    sh.u8(rateAndBands).u8(channelsAndFlags);
    Bytes ei;
    ei.u8(0xA0).u8(1).u8(17).u8(0);
    Bytes b;
    b.text("MPCK").raw(packet("SH", sh).data()).raw(packet("RG", Bytes().zeros(9)).data());
    b.raw(packet("EI", ei).data()).raw(packet("AP", Bytes().zeros(500)).data());
    return b;
}

class MpegPlusTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    TMPEGplus mpc;
};

TEST_F(MpegPlusTest, StreamVersion7) {
    ASSERT_TRUE(mpc.readFile(sv7(0x07, 10000, 0xA0, 0x40).writeTo(dir, "a.mpc")));
    EXPECT_TRUE(mpc.isValid());
    EXPECT_EQ(mpc.streamVersion(), 7);
    // 10000 frames of 1152 samples at 44100 Hz: 11520000 / 44100 = 261.22 s.
    EXPECT_NEAR(mpc.durationSeconds(), 261.22, 0.01);
    EXPECT_EQ(mpc.profileText(), Caption(MessageId::MpcProfileStandard));
    EXPECT_EQ(mpc.channelModeText(), Caption(MessageId::ChannelJointStereo));
    EXPECT_EQ(mpc.sampleRateHz(), 44100u);
}

TEST_F(MpegPlusTest, VersionsAndSampleRates) {
    struct Case {
        Bytes bytes;
        int version;
        std::uint32_t rate;
    };
    // The version 4 case keeps its frame count in the upper 16 bits of w1; the others keep it in
    // w1 itself. Version byte 0x17 reads as stream version 71.
    const Case cases[] = {
        {sv7(0x17, 100, 0x01, 0), 71, 48000}, {sv7(0x07, 100, 0x02, 0), 7, 37800},
        {sv7(0x07, 100, 0x03, 0), 7, 32000},  {oldSv(3, 0, 100 << 16), 4, 44100},
        {oldSv(7, 0, 100), 5, 44100},         {oldSv(11, 0, 100), 6, 44100},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(mpc.readFile(c.bytes.writeTo(dir, "a.mpc")));
        EXPECT_EQ(mpc.streamVersion(), c.version);
        EXPECT_EQ(mpc.sampleRateHz(), c.rate);
        EXPECT_EQ(mpc.frameCount(), 100u) << c.version;
    }
}

TEST_F(MpegPlusTest, ProfilesOfVersion7) {
    const std::pair<std::uint8_t, Caption> cases[] = {{0x00, MessageId::ChannelUnknown},
                                                      {0x10, "Experimental"},
                                                      {0x50, "--quality 0"},
                                                      {0x60, "--quality 1"},
                                                      {0x70, MessageId::MpcProfileTelephone},
                                                      {0x80, "Thumb"},
                                                      {0x90, MessageId::MpcProfileRadio},
                                                      {0xB0, MessageId::MpcProfileExtreme},
                                                      {0xC0, MessageId::MpcProfileInsane},
                                                      {0xD0, MessageId::MpcProfileBrainDead},
                                                      {0xE0, "--quality 9"},
                                                      {0xF0, "--quality 10"}};
    for (auto [nibble, text] : cases) {
        mpc.readFile(sv7(0x07, 100, nibble, 0).writeTo(dir, "a.mpc"));
        EXPECT_EQ(mpc.profileText(), text);
    }
}

TEST_F(MpegPlusTest, BitRateFromTheHeaderOrTheCompressedBytes) {
    // Version 5 keeps its bit rate in the top 9 bits of w0.
    mpc.readFile(oldSv(7, 160u << 23, 100).writeTo(dir, "a.mpc"));
    EXPECT_EQ(mpc.bitRateKbps(), 160u);
    // Version 7: 100 frames at 44100 Hz in 32 + 1000 bytes, an ID3v1 tag not counted.
    auto b = sv7(0x07, 100, 0xA0, 0);
    b.text("TAG").zeros(125);
    mpc.readFile(b.writeTo(dir, "b.mpc"));
    // The count is 32 + 1000 bytes, leaving out the 128-byte tag: 1032 * 8 * 44.1 / (100 * 1152) =
    // 3.16, rounded to 3 kbps.
    std::uint32_t expected = std::uint32_t(std::nearbyint(1032.0 * 8 * 44.1 / 100 / 1152));
    EXPECT_EQ(mpc.bitRateKbps(), expected);
    EXPECT_EQ(mpc.bitRateKbps(), expected);  // the same on every call
}

TEST_F(MpegPlusTest, StreamVersion8FromItsStreamHeaderPacket) {
    // 44100 Hz (index 0), two channels with mid/side.
    ASSERT_TRUE(mpc.readFile(sv8(132300 + 576, 576, 0x1B, 0x1B).writeTo(dir, "a.mpc")));
    ASSERT_TRUE(mpc.isValid());
    EXPECT_EQ(mpc.streamVersion(), 8);
    EXPECT_EQ(mpc.sampleCount(), 132300u);
    EXPECT_DOUBLE_EQ(mpc.durationSeconds(), 3.0);
    EXPECT_EQ(mpc.channelModeText(), Caption(MessageId::ChannelJointStereo));
    EXPECT_EQ(mpc.profileText(), Caption(MessageId::MpcProfileStandard));
    // 48000 Hz (index 1), one channel.
    ASSERT_TRUE(mpc.readFile(sv8(48000, 0, 0x3B, 0x03).writeTo(dir, "b.mpc")));
    EXPECT_EQ(mpc.sampleRateHz(), 48000u);
    EXPECT_EQ(mpc.channelModeText(), Caption(MessageId::ChannelMono));
}

TEST_F(MpegPlusTest, DamagedVersion8Streams) {
    // Each stream breaks the packet reading at a different point: no SH packet at all, a size
    // whose bytes all carry the continuation bit, a size of 20 with only three bytes behind it,
    // and a rate index of 4.
    const std::pair<const char*, Bytes> cases[] = {
        {"no stream header", Bytes().text("MPCK").raw(packet("AP", Bytes().zeros(50)).data())},
        {"endless size", Bytes().text("MPCKSH").fill(40, 0xFF)},
        {"cut short", Bytes().text("MPCKSH").u8(20).zeros(3)},
        {"undefined rate", sv8(1000, 0, 0x9B, 0x1B)},
    };
    for (const auto& [what, bytes] : cases) {
        mpc.readFile(bytes.writeTo(dir, "a.mpc"));
        EXPECT_FALSE(mpc.isValid()) << what;
    }
}

TEST_F(MpegPlusTest, UnknownVersionsAndEmptyFiles) {
    ASSERT_TRUE(mpc.readFile(Bytes().text("MP+").u8(0x08).zeros(100).writeTo(dir, "a.mpc")));
    EXPECT_FALSE(mpc.isValid());
    EXPECT_FALSE(mpc.readFile(Bytes().writeTo(dir, "b.mpc")));
    EXPECT_FALSE(mpc.isValid());
    EXPECT_FALSE(mpc.readFile(dir / "missing.mpc"));
}

TEST(MpegPlusFixture, EncoderWritesVersion8) {
    TMPEGplus mpc;
    ASSERT_TRUE(mpc.readFile(testsupport::fixture("sine_44100_stereo.mpc")));
    EXPECT_EQ(mpc.streamVersion(), 8);
    EXPECT_EQ(mpc.sampleCount(), 132300u);
    EXPECT_GT(mpc.bitRateKbps(), 40u);
}

}  // namespace
