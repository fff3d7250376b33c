/*
 * Checks TSpeex on Ogg files made of a header page, filler bytes and a last page whose granule is
 * the sample count, plus one fixture made by the encoder. speexHeader builds an 80-byte Speex
 * header. vorbisHeader builds a 30-byte Vorbis identification header, because a Vorbis stream in
 * an .spx file is read through its header too. The tests pin how the duration comes from the last
 * granule or, without one, from the nominal bit rate. They also pin how the bit rate comes from
 * the file size, and how far from the end the last page is searched for.
 */
#include "readers/speex.h"

#include <gtest/gtest.h>

#include "readers/test_bytes.h"

namespace {

Bytes oggPage(std::uint64_t granule, const std::vector<std::uint8_t>& packet) {
    Bytes b;
    b.text("OggS").u8(0).u8(0).le64(granule).le32(1).le32(0).le32(0);
    std::size_t n = packet.size();
    // Lacing: n / 255 segments of 255, then one segment of n % 255. An 80-byte packet is therefore
    // a single segment of 80.
    b.u8(std::uint8_t(n / 255 + 1)).fill(n / 255, 255).u8(std::uint8_t(n % 255));
    return b.raw(packet);
}

std::vector<std::uint8_t> speexHeader(std::uint32_t rate, std::uint32_t channels) {
    Bytes b;
    b.text("Speex   ").text("speex-1.2").zeros(11).le32(1).le32(80).le32(rate).le32(1).le32(4);
    // 28 bytes of name and version string, plus eleven 32-bit fields and 8 zeros, make 80 bytes.
    b.le32(channels).le32(0xFFFFFFFF).le32(320).le32(0).le32(1).le32(0).zeros(8);
    return b.data();
}

std::vector<std::uint8_t> vorbisHeader(std::uint8_t channels, std::uint32_t rate,
                                       std::int32_t nominal) {
    Bytes b;
    b.u8(1).text("vorbis").le32(0).u8(channels).le32(rate).le32(0).le32(std::uint32_t(nominal));
    b.le32(0).u8(0xB8).u8(1);
    return b.data();
}

// First page with the header, `fill` bytes of audio pages, and a last page with `granule`.
Bytes speexFile(const std::vector<std::uint8_t>& header, std::uint64_t granule,
                std::size_t totalSize) {
    Bytes b = oggPage(0, header);
    Bytes last = oggPage(granule, std::vector<std::uint8_t>(100, 0x55));
    // totalSize must exceed the size of both pages, or the unsigned subtraction wraps.
    b.fill(totalSize - b.size() - last.size(), 0x55);
    return b.raw(last.data());
}

class SpeexTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    TSpeex spx;
};

TEST_F(SpeexTest, DurationFromTheLastGranuleAndBitRateFromTheSize) {
    // 1600000 samples at 16000 Hz are 100 s, and 250000 bytes * 8 / 100 s = 20 kbit/s.
    ASSERT_TRUE(
        spx.readFile(speexFile(speexHeader(16000, 1), 1'600'000, 250'000).writeTo(dir, "a.spx")));
    EXPECT_TRUE(spx.isValid());
    EXPECT_TRUE(spx.isSpeexHeader());
    EXPECT_EQ(spx.versionText(), "speex-1.2");
    EXPECT_DOUBLE_EQ(spx.durationSeconds(), 100.0);
    EXPECT_EQ(spx.bitRateKbps(), 20u);
    EXPECT_EQ(spx.channelText(), Caption(MessageId::ChannelMono));
}

TEST_F(SpeexTest, VorbisStreamNamedSpxIsReadThroughItsHeader) {
    // 441000 samples at 44100 Hz give 10 s, and the nominal 128000 bit/s shows as 128.
    ASSERT_TRUE(spx.readFile(
        speexFile(vorbisHeader(2, 44100, 128000), 441000, 100'000).writeTo(dir, "a.spx")));
    EXPECT_TRUE(spx.isValid());
    EXPECT_EQ(spx.nominalKbps(), 128u);
    EXPECT_DOUBLE_EQ(spx.durationSeconds(), 10.0);
    EXPECT_EQ(spx.channelText(), Caption(MessageId::ChannelStereo));
}

TEST_F(SpeexTest, WithoutAGranuleTheNominalBitRateGivesTheDuration) {
    // Granule 0: the nominal rule, (size / kbps / channels / 125) * 2.
    ASSERT_TRUE(
        spx.readFile(speexFile(vorbisHeader(2, 44100, 128000), 0, 160'000).writeTo(dir, "a.spx")));
    EXPECT_DOUBLE_EQ(spx.durationSeconds(), 160000.0 / 128 / 2 / 125 * 2);
    // A Speex header has no nominal rate: no duration, invalid.
    ASSERT_TRUE(spx.readFile(speexFile(speexHeader(16000, 1), 0, 10'000).writeTo(dir, "b.spx")));
    EXPECT_FALSE(spx.isValid());
}

TEST_F(SpeexTest, ValidityLimits) {
    struct Case {
        const char* what;
        std::uint32_t channels;
        std::uint64_t granule;
        bool valid;
    };
    // The duration must exceed 0.1 s. At 16000 Hz, 1600 samples is exactly 0.1 s and fails, while
    // 1601 passes.
    const Case cases[] = {{"3 channels", 3, 160000, false},
                          {"exactly 0.1 s", 1, 1600, false},
                          {"just above 0.1 s", 1, 1601, true},
                          {"stereo", 2, 160000, true}};
    for (const auto& c : cases) {
        spx.readFile(
            speexFile(speexHeader(16000, c.channels), c.granule, 5000).writeTo(dir, "a.spx"));
        EXPECT_EQ(spx.isValid(), c.valid) << c.what;
    }
}

TEST_F(SpeexTest, ABitRateBeyond32BitsSaturates) {
    // Found by fuzzing: a huge sample rate makes one granule last almost nothing, and the bit
    // rate of the file's size over that time left the 32-bit range (undefined behaviour).
    spx.readFile(speexFile(speexHeader(4000000000u, 1), 1, 5000).writeTo(dir, "a.spx"));
    EXPECT_FALSE(spx.isValid());
    EXPECT_EQ(spx.bitRateKbps(), 4000000000u);
}

TEST_F(SpeexTest, LastPageFurtherFromTheEndThanTheWindowsIsNotFound) {
    Bytes near = speexFile(speexHeader(16000, 1), 160000, 20'000);
    // With 11000 trailing zero bytes, the last page is still found.
    near.fill(11'000, 0);
    ASSERT_TRUE(spx.readFile(near.writeTo(dir, "a.spx")));
    EXPECT_EQ(spx.sampleCount(), 160000u);
    // "OggS" in the last bytes cannot start a page: the real last page is still found.
    Bytes tail = speexFile(speexHeader(16000, 1), 160000, 20'000);
    // "OggS" with only three bytes after it is too short for a page header, so the search passes
    // over it.
    tail.zeros(5).text("OggS").zeros(3);
    ASSERT_TRUE(spx.readFile(tail.writeTo(dir, "c.spx")));
    EXPECT_EQ(spx.sampleCount(), 160000u);
    Bytes far = speexFile(speexHeader(16000, 1), 160000, 20'000);
    // 12060 trailing zeros put the last page out of reach, which leaves the sample count at 0.
    far.fill(50 * 241 + 10, 0);
    ASSERT_TRUE(spx.readFile(far.writeTo(dir, "b.spx")));
    EXPECT_EQ(spx.sampleCount(), 0u);
}

TEST_F(SpeexTest, SmallFilesAndForeignFirstPackets) {
    // The whole file shorter than one window.
    Bytes small = oggPage(0, speexHeader(8000, 1));
    small.raw(oggPage(8000, {1, 2, 3}).data());
    ASSERT_TRUE(spx.readFile(small.writeTo(dir, "a.spx")));
    EXPECT_EQ(spx.sampleCount(), 8000u);
    EXPECT_TRUE(spx.isValid());

    EXPECT_FALSE(spx.readFile(oggPage(0, {'O', 'p', 'u', 's'}).writeTo(dir, "b.spx")));
    EXPECT_FALSE(spx.readFile(Bytes().text("RIFF").zeros(100).writeTo(dir, "c.spx")));
    // A first packet cut short by the end of the file.
    auto cut = oggPage(0, speexHeader(16000, 1));
    // 40 bytes keep the 28-byte page header and only 12 of the 80 packet bytes.
    cut.data().resize(40);
    spx.readFile(cut.writeTo(dir, "d.spx"));
    EXPECT_FALSE(spx.isValid());
    EXPECT_FALSE(spx.readFile(dir / "missing.spx"));
}

TEST(SpeexFixture, SpeexencWideband) {
    TSpeex spx;
    ASSERT_TRUE(spx.readFile(testsupport::fixture("speech_16000_mono.spx")));
    EXPECT_TRUE(spx.isValid());
    EXPECT_EQ(spx.sampleRateHz(), 16000u);
    EXPECT_EQ(spx.channelText(), Caption(MessageId::ChannelMono));
}

}  // namespace
