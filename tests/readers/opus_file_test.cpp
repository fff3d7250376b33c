/*
 * Checks TOpusFile on two fixture files and on Ogg streams built by hand. Each hand-built page
 * carries one packet in a single lacing segment, so packets must stay under 256 bytes. The header
 * page holds an OpusHead with pre-skip 312 and input rate 44100. Audio pages set the granule, and
 * the granule less the pre-skip gives the duration at 48 kHz.
 */
#include "readers/opus_file.h"

#include <gtest/gtest.h>

#include "readers/test_bytes.h"

namespace {

// Real files made by ffmpeg (libopus): the duration is the last granule less the pre-skip.
TEST(OpusFileTest, ReadsStreamsMadeByFfmpeg) {
    struct Case {
        const char* file;
        std::uint8_t channels;
        std::uint32_t inputRate;
        double seconds;
    };
    // ffmpeg hands libopus 48 kHz, and says so as the input rate.
    for (const Case& c : {Case{"sine_44100_stereo.opus", 2, 48000, 3.0},
                          Case{"surround_48000_51.opus", 6, 48000, 1.0}}) {
        SCOPED_TRACE(c.file);
        TOpusFile opus;
        ASSERT_TRUE(opus.readFile(testsupport::fixture(c.file)));
        EXPECT_TRUE(opus.isValid());
        EXPECT_EQ(opus.channelCount(), c.channels);
        EXPECT_EQ(opus.inputRateHz(), c.inputRate);
        EXPECT_EQ(opus.preSkip(), 312);
        EXPECT_NEAR(opus.durationSeconds(), c.seconds, 0.01);
        EXPECT_GT(opus.bitRateKbps(), 0u);
    }
}

Bytes oggPage(std::uint64_t granule, std::uint32_t serial,
              const std::vector<std::uint8_t>& packet) {
    Bytes b;
    // The page sequence number and checksum are left at zero.
    b.text("OggS").u8(0).u8(0).le64(granule).le32(serial).le32(0).le32(0);
    b.u8(1).u8(std::uint8_t(packet.size()));
    return b.raw(packet);
}

std::vector<std::uint8_t> opusHead(std::uint8_t version, std::uint8_t channels) {
    Bytes b;
    // Fields: version, channel count, pre-skip, input rate, gain 0, mapping family 0.
    b.text("OpusHead").u8(version).u8(channels).le16(312).le32(44100).le16(0).u8(0);
    return b.data();
}

TEST(OpusFileTest, DamagedHeadersAndOtherStreamsAreInvalidOrIgnored) {
    testsupport::TempDir dir;
    TOpusFile opus;
    const std::vector<std::uint8_t> audio(100, 0x55);

    Bytes good = oggPage(0, 7, opusHead(1, 2));
    // 48312 - 312 = 48000 samples, exactly 1 s at 48 kHz.
    good.raw(oggPage(48312, 7, audio).data());
    // A page of another stream after ours does not count.
    good.raw(oggPage(999999999, 8, audio).data());
    ASSERT_TRUE(opus.readFile(good.writeTo(dir, "a.opus")));
    EXPECT_TRUE(opus.isValid());
    EXPECT_DOUBLE_EQ(opus.durationSeconds(), 1.0);

    struct Case {
        const char* name;
        Bytes bytes;
    };
    // A version byte of 0x10 has major version 1 in its high nibble. A granule of 100 lies below
    // the pre-skip of 312.
    std::vector<Case> cases = {
        {"Vorbis, not Opus", oggPage(0, 7, std::vector<std::uint8_t>(30, 1))},
        {"major version 1", oggPage(0, 7, opusHead(0x10, 2)).raw(oggPage(48312, 7, audio).data())},
        {"no channels", oggPage(0, 7, opusHead(1, 0)).raw(oggPage(48312, 7, audio).data())},
        {"no audio page", oggPage(0, 7, opusHead(1, 2))},
        {"granule below the pre-skip",
         oggPage(0, 7, opusHead(1, 2)).raw(oggPage(100, 7, audio).data())},
        {"header cut short", Bytes().text("OggS").zeros(10)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The result of readFile is not checked here; only validity matters for these cases.
        opus.readFile(c.bytes.writeTo(dir, "bad.opus"));
        EXPECT_FALSE(opus.isValid());
    }
}

}  // namespace
