#include "readers/mpeg_audio.h"

#include <gtest/gtest.h>

#include "readers/test_bytes.h"

namespace {

using Header = std::array<std::uint8_t, 4>;

constexpr Header kMpeg1Layer3At128k = {0xFF, 0xFB, 0x90, 0x00};  // 44100 Hz stereo, 417 bytes
constexpr Header kMpeg2Layer3At64k = {0xFF, 0xF3, 0x80, 0x00};   // 22050 Hz stereo, 208 bytes

Bytes frames(const Header& h, std::size_t length, int count, const Bytes& firstBody = {}) {
    Bytes b;
    for (int i = 0; i < count; ++i) {
        std::size_t start = b.size();
        b.u8(h[0]).u8(h[1]).u8(h[2]).u8(h[3]);
        if (i == 0) b.raw(const_cast<Bytes&>(firstBody).data());
        b.zeros(length - (b.size() - start));
    }
    return b;
}

Bytes id3v1Tag() {
    Bytes b;
    return b.text("TAG").zeros(124).u8(255);
}

Bytes xingBody(std::size_t offset, std::uint32_t flags, std::uint32_t frameCount,
               std::uint32_t byteCount) {
    Bytes b;
    b.zeros(offset - 4).text("Xing").be32(flags);
    if (flags & 1) b.be32(frameCount);
    if (flags & 2) b.be32(byteCount);
    return b;
}

class MpegAudioTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    TMPEGaudio mp3;

    void read(Bytes bytes) { ASSERT_TRUE(mp3.readFile(bytes.writeTo(dir, "a.mp3"))); }
};

TEST_F(MpegAudioTest, ConstantBitRateCountsAudioBytesBetweenTheTags) {
    Bytes b = id3v2Tag(1000);
    b.raw(frames(kMpeg1Layer3At128k, 417, 10).data());
    b.zeros(1000 + 1'000'000 - b.size());
    b.raw(id3v1Tag().data());
    read(b);
    ASSERT_TRUE(mp3.isValid());
    EXPECT_EQ(mp3.audioStart(), 1000);
    EXPECT_EQ(mp3.audioEnd(), 1'001'000);
    EXPECT_DOUBLE_EQ(mp3.durationSeconds(), 62.5);
    EXPECT_EQ(mp3.bitRateKbps(), 128);
    EXPECT_EQ(mp3.sampleRateHz(), 44100);
    EXPECT_EQ(mp3.channelModeText(), Caption(MessageId::ChannelStereo));
}

TEST_F(MpegAudioTest, XingHeaderGivesFramesAndAverageBitRate) {
    read(frames(kMpeg1Layer3At128k, 417, 3, xingBody(36, 0x0F, 1000, 1000 * 417)));
    ASSERT_TRUE(mp3.vbr().found);
    EXPECT_EQ(mp3.vbr().frames, 1000);
    EXPECT_DOUBLE_EQ(mp3.durationSeconds(), 1000.0 * 144 * 8 / 44100);
    EXPECT_EQ(mp3.bitRateKbps(), 128);  // 417 * 44100 / 144 / 1000 = 127.7
    EXPECT_TRUE(mp3.isValid());
}

// LAME's Info frame on a CBR file: the header's bit rate stands, and the length is what a
// gapless decoder plays (the frames less the delay and padding the LAME extension declares).
TEST_F(MpegAudioTest, InfoFrameWithLameDelayAndPadding) {
    ASSERT_TRUE(mp3.readFile(testsupport::fixture("sine_44100_stereo_cbr.mp3")));
    ASSERT_TRUE(mp3.vbr().found);
    EXPECT_EQ(std::string(mp3.vbr().id.data(), 4), "Info");
    EXPECT_EQ(mp3.vbr().encoderDelay, 576);
    EXPECT_GT(mp3.vbr().encoderPadding, 0);
    EXPECT_EQ(mp3.bitRateKbps(), 128);
    EXPECT_DOUBLE_EQ(mp3.durationSeconds(), 3.0);  // the source's 132300 samples
}

TEST_F(MpegAudioTest, XingFlagsSayWhichFieldsFollow) {
    // Only the byte count: no frame count, so the stream is measured as constant bit rate.
    read(frames(kMpeg1Layer3At128k, 417, 40, xingBody(36, 0x02, 0, 5000)));
    ASSERT_TRUE(mp3.vbr().found);
    EXPECT_EQ(mp3.vbr().frames, 0);
    EXPECT_EQ(mp3.vbr().bytes, 5000);
    EXPECT_DOUBLE_EQ(mp3.durationSeconds(), 40.0 * 417 / 16000);
}

TEST_F(MpegAudioTest, XingOffsetDependsOnVersionAndChannels) {
    struct Case {
        Header header;
        std::size_t length;
        std::size_t offset;
        int samplesPerFrame;
        int rate;
    };
    const Case cases[] = {
        {{0xFF, 0xFB, 0x90, 0xC0}, 417, 21, 1152, 44100},  // MPEG-1 single channel
        {{0xFF, 0xF3, 0x80, 0x40}, 208, 21, 576, 22050},   // MPEG-2 joint stereo
        {{0xFF, 0xF3, 0x80, 0xC0}, 208, 13, 576, 22050},   // MPEG-2 single channel
    };
    for (const auto& c : cases) {
        read(frames(c.header, c.length, 3, xingBody(c.offset, 0x03, 500, 500 * c.length)));
        EXPECT_TRUE(mp3.vbr().found) << c.offset;
        EXPECT_DOUBLE_EQ(mp3.durationSeconds(), 500.0 * c.samplesPerFrame / c.rate);
    }
}

TEST_F(MpegAudioTest, VbriHeaderStands32BytesAfterTheFrameHeader) {
    Bytes body;
    body.zeros(32).text("VBRI").be16(1).be16(0).be16(0).be32(500 * 208).be32(500);
    read(frames(kMpeg2Layer3At64k, 208, 3, body));
    ASSERT_TRUE(mp3.vbr().found);
    EXPECT_EQ(std::string(mp3.vbr().id.data(), 4), "VBRI");
    EXPECT_DOUBLE_EQ(mp3.durationSeconds(), 500.0 * 576 / 22050);
    EXPECT_EQ(mp3.bitRateKbps(), 64);
}

TEST_F(MpegAudioTest, FrameLengthsOfTheLayersAndVersions) {
    struct Case {
        Header header;
        std::uint16_t length;
        int rate;
    };
    const Case cases[] = {
        {{0xFF, 0xFB, 0x90, 0x00}, 417, 44100},  // MPEG-1 Layer III 128k
        {{0xFF, 0xFB, 0x92, 0x00}, 418, 44100},  // ... with padding
        {{0xFF, 0xF3, 0x80, 0x00}, 208, 22050},  // MPEG-2 Layer III 64k
        {{0xFF, 0xE3, 0x30, 0x00}, 156, 11025},  // MPEG-2.5 Layer III 24k
        {{0xFF, 0xFD, 0xA0, 0x00}, 626, 44100},  // MPEG-1 Layer II 192k
        {{0xFF, 0xFF, 0xC4, 0x00}, 384, 48000},  // MPEG-1 Layer I 384k
        {{0xFF, 0xFF, 0xC6, 0x00}, 388, 48000},  // ... with padding (4 bytes)
    };
    for (const auto& c : cases) {
        read(frames(c.header, c.length, 100));
        EXPECT_TRUE(mp3.frame().found) << c.length;
        EXPECT_EQ(mp3.frame().size, c.length);
        EXPECT_EQ(mp3.sampleRateHz(), c.rate);
    }
}

TEST_F(MpegAudioTest, JunkBeforeTheFirstFrame) {
    // A lone header without a frame behind it, then more than a block of junk.
    Bytes b;
    b.zeros(10).u8(0xFF).u8(0xFB).u8(0x90).u8(0x00).zeros(TMPEGaudio::kBlockSize + 100);
    std::size_t start = b.size();
    b.raw(frames(kMpeg1Layer3At128k, 417, 20).data());
    read(b);
    ASSERT_TRUE(mp3.frame().found);
    EXPECT_EQ(mp3.audioStart(), std::int64_t(start));
}

TEST_F(MpegAudioTest, StreamsThatAreNeverFoundOrRefused) {
    // Free format (bit-rate index 0).
    read(frames({0xFF, 0xFB, 0x00, 0x00}, 417, 20));
    EXPECT_FALSE(mp3.isValid());
    // Shorter than a tenth of a second: two frames of 26 ms.
    read(frames(kMpeg1Layer3At128k, 417, 2).zeros(0));
    EXPECT_FALSE(mp3.isValid());
    // A VBR header whose average is above 448 kbit/s.
    read(frames(kMpeg1Layer3At128k, 417, 3, xingBody(36, 0x03, 100, 100 * 2000)));
    EXPECT_FALSE(mp3.isValid());
    // ... or below 8.
    read(frames(kMpeg1Layer3At128k, 417, 3, xingBody(36, 0x03, 100, 100 * 20)));
    EXPECT_FALSE(mp3.isValid());
    // Reserved version, reserved layer, emphasis 2, sample-rate index 3.
    for (Header h : {Header{0xFF, 0xEB, 0x90, 0x00}, Header{0xFF, 0xF9, 0x90, 0x00},
                     Header{0xFF, 0xFB, 0x90, 0x02}, Header{0xFF, 0xFB, 0x9C, 0x00}}) {
        EXPECT_FALSE(TMPEGaudio::isValidHeader(h.data()));
    }
}

TEST_F(MpegAudioTest, InvalidReaderShowsUnknownValues) {
    read(Bytes().text("This is not audio at all.\n").zeros(5000));
    EXPECT_FALSE(mp3.isValid());
    EXPECT_EQ(mp3.channelModeText(), Caption(MessageId::ChannelUnknown));
    EXPECT_EQ(mp3.sampleRateHz(), 0);
    EXPECT_EQ(mp3.bitRateKbps(), 0);
    EXPECT_EQ(mp3.durationSeconds(), 0);
    EXPECT_FALSE(mp3.readFile(dir / "missing.mp3"));
}

TEST_F(MpegAudioTest, TruncatedFramesAndAbsurdTags) {
    // The second frame's header is cut off.
    read(frames(kMpeg1Layer3At128k, 417, 1).u8(0xFF).u8(0xFB));
    EXPECT_FALSE(mp3.isValid());
    // An ID3v2 tag claiming more than the file holds.
    Bytes b;
    b.text("ID3").u8(3).u8(0).u8(0).u8(0x7F).u8(0x7F).u8(0x7F).u8(0x7F);
    b.raw(frames(kMpeg1Layer3At128k, 417, 20).data());
    read(b);
    EXPECT_TRUE(mp3.isValid());
}

TEST(MpegAudioFixture, VersionsModesAndTags) {
    TMPEGaudio mp3;
    ASSERT_TRUE(mp3.readFile(testsupport::fixture("sine_22050_mono_cbr.mp3")));
    EXPECT_EQ(mp3.frame().versionId, 2);
    EXPECT_EQ(mp3.sampleRateHz(), 22050);
    EXPECT_EQ(mp3.channelModeText(), Caption(MessageId::ChannelMono));
    ASSERT_TRUE(mp3.readFile(testsupport::fixture("sine_11025_mono_mpeg25.mp3")));
    EXPECT_EQ(mp3.frame().versionId, 0);
    EXPECT_EQ(mp3.sampleRateHz(), 11025);
    ASSERT_TRUE(mp3.readFile(testsupport::fixture("tones_48000_stereo_vbr.mp3")));
    EXPECT_TRUE(mp3.vbr().found);
    EXPECT_EQ(mp3.sampleRateHz(), 48000);
    auto tagged = testsupport::fixture("sine_44100_stereo_tagged.mp3");
    ASSERT_TRUE(mp3.readFile(tagged));
    EXPECT_GT(mp3.audioStart(), 10);
    EXPECT_EQ(mp3.audioEnd(), std::int64_t(std::filesystem::file_size(tagged)) - 128);
    EXPECT_EQ(mp3.bitRateKbps(), 128);
}

}  // namespace
