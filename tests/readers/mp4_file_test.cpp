/*
 * Checks TMP4file against ffmpeg-made AAC and ALAC fixtures and against a hand-built movie with
 * damaged variants of it. box writes one size-prefixed box, and movie nests them into ftyp then
 * moov, trak and mdia holding mdhd, hdlr and a chain down to a single mp4a sample entry. The
 * damage cases change sizes, cut the tree or leave out the sound track, and each must make the
 * file invalid.
 */
#include "readers/mp4_file.h"

#include <gtest/gtest.h>

#include <cmath>

#include "readers/test_bytes.h"

namespace {

namespace fs = std::filesystem;

// Real files made by ffmpeg: the details ffprobe shows for them.
TEST(Mp4FileTest, ReadsAacAndAlacMadeByFfmpeg) {
    struct Case {
        const char* file;
        TMP4file::Codec codec;
        const char* codecText;
        std::uint32_t rate;
        std::uint16_t channels;
        std::uint16_t bits;
        double seconds;
        std::uint32_t minKbps, maxKbps;
    };
    const Case cases[] = {
        {"sine_44100_stereo.m4a", TMP4file::Codec::Aac, "AAC LC", 44100, 2, 0, 3.0, 120, 136},
        {"tones_48000_stereo.mp4", TMP4file::Codec::Aac, "AAC LC", 48000, 2, 0, 2.5, 88, 104},
        // ALAC: the packets' bytes over the length (ffprobe: 536 and 2510 kbps), never the
        // uncompressed rate the encoder wrote into the cookie (1411 and 4608 kbps).
        {"sine_44100_stereo_alac.m4a", TMP4file::Codec::Alac, "ALAC", 44100, 2, 16, 3.0, 530, 542},
        {"sine_96000_stereo_24bit.m4a", TMP4file::Codec::Alac, "ALAC", 96000, 2, 24, 1.5, 2480,
         2540},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TMP4file mp4;
        ASSERT_TRUE(mp4.readFile(testsupport::fixture(c.file)));
        EXPECT_TRUE(mp4.isValid());
        EXPECT_EQ(mp4.codec(), c.codec);
        EXPECT_EQ(mp4.codecText(), c.codecText);
        EXPECT_EQ(mp4.sampleRateHz(), c.rate);
        EXPECT_EQ(mp4.channelCount(), c.channels);
        EXPECT_EQ(mp4.bitsPerSample(), c.bits);
        EXPECT_NEAR(mp4.durationSeconds(), c.seconds, 0.001);
        // Integer division turns bits per second into whole kbps before the range check.
        EXPECT_GE(mp4.bitRate() / 1000, c.minKbps);
        EXPECT_LE(mp4.bitRate() / 1000, c.maxKbps);
        EXPECT_EQ(mp4.fileSize(), fs::file_size(testsupport::fixture(c.file)));
    }
}

Bytes box(const std::string& type, Bytes body) {
    Bytes b;
    // The 32-bit big-endian size counts the 8-byte head of size and type as well as the body.
    b.be32(std::uint32_t(8 + body.size())).text(type).raw(body.data());
    return b;
}

// A minimal movie: one sound track of `seconds` at 1000 units a second, an mp4a entry.
Bytes movie(std::uint32_t durationUnits) {
    Bytes mdhd;
    // Twelve zero bytes of version, flags and times, then a timescale of 1000 and the duration in
    // those units; 2500 reads as 2.5 s.
    mdhd.zeros(12).be32(1000).be32(durationUnits).zeros(4);
    Bytes hdlr;
    // Eight zero bytes, then the handler type soun marks the track as sound.
    hdlr.zeros(8).text("soun").zeros(13);
    Bytes entry;
    // Sample entry: data reference 1, 2 channels, 16-bit samples and the rate 44100 in 16.16 fixed
    // point.
    entry.zeros(6).be16(1).zeros(8).be16(2).be16(16).zeros(4).be32(44100u << 16);
    Bytes stsd;
    // Version and flags, then an entry count of 1.
    stsd.zeros(4).be32(1).raw(box("mp4a", entry).data());
    Bytes stbl = box("stsd", stsd);
    Bytes minf = box("stbl", stbl);
    Bytes mdia;
    mdia.raw(box("mdhd", mdhd).data()).raw(box("hdlr", hdlr).data()).raw(box("minf", minf).data());
    Bytes trak = box("mdia", mdia);
    Bytes moov = box("trak", trak);
    Bytes file;
    file.raw(box("ftyp", Bytes().text("M4A ").zeros(4)).data()).raw(box("moov", moov).data());
    return file;
}

// Damaged and hostile box trees are invalid files, never a crash, a hang or a big allocation.
TEST(Mp4FileTest, DamagedBoxTreesAreInvalid) {
    testsupport::TempDir dir;
    TMP4file mp4;
    ASSERT_TRUE(mp4.readFile(movie(2500).writeTo(dir, "good.m4a")));
    EXPECT_TRUE(mp4.isValid());
    EXPECT_DOUBLE_EQ(mp4.durationSeconds(), 2.5);

    Bytes good = movie(2500);
    struct Case {
        const char* name;
        Bytes bytes;
    };
    std::vector<Case> cases;
    // Copies the good movie and writes value big-endian over the four bytes at the offset.
    auto patched = [&good](std::size_t at, std::uint32_t value) {
        Bytes b = good;
        for (int i = 0; i < 4; ++i) b.data().at(at + i) = std::uint8_t(value >> (24 - 8 * i));
        return b;
    };
    // ftyp takes 8 head bytes plus M4A and 4 zeros, so moov begins at byte 16 and trak's size at
    // 24.
    const std::size_t moovAt = 16;
    cases.push_back({"moov size past the end", patched(moovAt, 0x7FFFFFFF)});
    cases.push_back({"moov size smaller than its head", patched(moovAt, 4)});
    cases.push_back({"trak claims more than moov", patched(moovAt + 8, 0xFFFF)});
    {
        // A 64-bit size claiming exabytes.
        Bytes b = good;
        // moov's size fits in two bytes, so its two high bytes are already zero; these writes make
        // the size 1, which sends the reader to a 64-bit size in the eight bytes after the type.
        b.data().at(moovAt + 3) = 1;
        b.data().at(moovAt + 2) = 0;
        cases.push_back({"64-bit size of exabytes", b});
    }
    {
        Bytes b;
        // 1.6 MB of free boxes with no moov: the walk must finish and find no track.
        for (int i = 0; i < 200000; ++i) b.be32(8).text("free");
        cases.push_back({"two hundred thousand empty boxes", b});
    }
    cases.push_back({"cut in the middle", Bytes().raw(std::vector<std::uint8_t>(
                                              good.data().begin(), good.data().begin() + 60))});
    cases.push_back({"no sound track", Bytes().raw(box("moov", Bytes()).data())});
    cases.push_back({"zero duration", movie(0)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mp4.readFile(c.bytes.writeTo(dir, "bad.m4a"));
        EXPECT_FALSE(mp4.isValid());
    }
}

}  // namespace
