/*
 * Checks TWAVfile against RIFF/WAVE images built from WavFields, whose defaults give a 44-byte
 * canonical header for 16-bit stereo PCM at 44100 Hz, followed by one second of data. wavBytes
 * lays the fields out in file order and patches the RIFF size last. Tests can then overwrite
 * single fields at fixed offsets: 4 for the RIFF size, 16 for the format size, 20 for the format
 * tag, 28 for the byte rate and 40 for the data size. The tests cover finding the data chunk,
 * durations with and without one, cut or oversized fields, and the header values that make a file
 * invalid.
 */
#include "readers/wav_file.h"

#include <gtest/gtest.h>

#include "readers/test_bytes.h"

namespace {

struct WavFields {
    std::uint32_t formatSize = 16;
    std::uint16_t channels = 2;
    std::uint32_t sampleRate = 44100;
    std::uint16_t blockAlign = 4;
    std::uint16_t bits = 16;
    std::uint32_t dataBytes = 44100 * 4;
    std::string riff = "RIFF", wave = "WAVE", fmt = "fmt ";
    std::vector<std::pair<std::string, std::uint32_t>> chunksBeforeData;
    bool withData = true;
    std::uint32_t dataSizeField = UINT32_MAX;  // UINT32_MAX: the real data size
};

Bytes wavBytes(const WavFields& s) {
    Bytes b;
    b.text(s.riff).le32(0).text(s.wave).text(s.fmt).le32(s.formatSize);
    b.le16(1).le16(s.channels).le32(s.sampleRate).le32(s.sampleRate * s.blockAlign);
    // The byte rate written is sampleRate * blockAlign, so a zero blockAlign makes it zero too.
    b.le16(s.blockAlign).le16(s.bits).zeros(s.formatSize - 16);
    for (const auto& [id, size] : s.chunksBeforeData)
        b.text(id).le32(size).zeros(size + (size & 1));
    if (s.withData)
        b.text("data")
            .le32(s.dataSizeField == UINT32_MAX ? s.dataBytes : s.dataSizeField)
            .zeros(s.dataBytes);
    // The RIFF size is written last, once the size of everything after the first 8 bytes is known.
    b.patchLe32(4, std::uint32_t(b.size() - 8));
    return b;
}

class WavFileTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    TWAVfile wav;
};

TEST_F(WavFileTest, CanonicalHeaderGivesSamplesDurationAndRiffSize) {
    auto path = wavBytes({}).writeTo(dir, "a.wav");
    ASSERT_TRUE(wav.readFile(path));
    EXPECT_TRUE(wav.isValid());
    // 176400 data bytes / blockAlign 4 = 44100 samples, which is 1 s.
    EXPECT_EQ(wav.sampleCount(), 44100u);
    EXPECT_DOUBLE_EQ(wav.durationSeconds(), 1.0);
    EXPECT_EQ(wav.fileSize(), std::filesystem::file_size(path));
    EXPECT_EQ(wav.channelText(), Caption(MessageId::ChannelStereo));
    EXPECT_EQ(wav.bitsPerSample(), 16);
}

TEST_F(WavFileTest, DataChunkIsFoundBehindFactAndListChunks) {
    WavFields s;
    s.chunksBeforeData = {{"fact", 4}, {"LIST", 27}};  // an odd size is padded to even
    s.dataBytes = 22050 * 4;
    ASSERT_TRUE(wav.readFile(wavBytes(s).writeTo(dir, "a.wav")));
    // 88200 bytes / 4 = 22050 samples. The reader must step over fact (4 bytes) and LIST (27 bytes
    // plus a pad byte) to reach the data chunk.
    EXPECT_EQ(wav.sampleCount(), 22050u);
    EXPECT_DOUBLE_EQ(wav.durationSeconds(), 0.5);
}

TEST_F(WavFileTest, ExtensibleFormatChunkOf40BytesIsWalkedPast) {
    WavFields s;
    s.formatSize = 40;
    s.channels = 6;
    s.blockAlign = 12;
    s.dataBytes = 44100 * 12 * 2;
    ASSERT_TRUE(wav.readFile(wavBytes(s).writeTo(dir, "a.wav")));
    EXPECT_TRUE(wav.isValid());
    // Six channels show as "5.1CH", and 1058400 bytes / 12 = 88200 samples, which is 2 s.
    EXPECT_EQ(wav.channelText(), "5.1CH");
    EXPECT_DOUBLE_EQ(wav.durationSeconds(), 2.0);
}

TEST_F(WavFileTest, WithoutDataChunkTheDurationComesFromTheByteRate) {
    WavFields s;
    s.withData = false;
    // A LIST size of 176392 makes the RIFF size 176428, and 176428 + 8 - 44 = 176392 bytes at
    // 176400 bytes per second.
    s.chunksBeforeData = {{"LIST", 44100 * 4 - 8}};
    ASSERT_TRUE(wav.readFile(wavBytes(s).writeTo(dir, "a.wav")));
    EXPECT_EQ(wav.sampleCount(), 0u);
    // RIFF size + 8 - (16 + 28) over 176400 bytes per second.
    EXPECT_DOUBLE_EQ(wav.durationSeconds(), double(36 + 44100 * 4 - 44) / (44100 * 4));
}

TEST_F(WavFileTest, DataSizeBeyondTheFileIsCutToTheBytesPresent) {
    WavFields s;
    s.dataSizeField = 0x7FFFFFF0;  // a stream writer's placeholder
    ASSERT_TRUE(wav.readFile(wavBytes(s).writeTo(dir, "a.wav")));
    // Only 176400 bytes follow, so the count is 176400 / 4 = 44100.
    EXPECT_EQ(wav.sampleCount(), 44100u);
}

TEST_F(WavFileTest, BlockAlignZeroIsValidWithTheDurationFromTheByteRate) {
    WavFields s;
    s.blockAlign = 0;
    auto bytes = wavBytes(s);
    // Offset 28 holds the byte rate, which wavBytes zeroed along with blockAlign.
    bytes.patchLe32(28, 44100 * 4);  // keep the byte rate
    ASSERT_TRUE(wav.readFile(bytes.writeTo(dir, "a.wav")));
    EXPECT_TRUE(wav.isValid());
    EXPECT_EQ(wav.sampleCount(), 0u);
    EXPECT_NEAR(wav.durationSeconds(), 1.0, 0.001);
}

// A header's sizes may promise more than a cut file holds: the size is the length on disk,
// the duration what the data chunk holds, and the promise what its header says; a stream
// writer's placeholder promises nothing.
TEST_F(WavFileTest, SizeAndDurationAreWhatTheFileHoldsThePromiseWhatTheHeaderSays) {
    struct Case {
        const char* name;
        std::uint32_t riffSize, dataSize;  // the header's fields
        double promised;
    };
    // Each case keeps one second of data, and only the promise changes. A data size of 10 * 176400
    // promises 10 s, while 0xFFFFFFFF, sox's values and zero all promise what the file holds.
    const Case cases[] = {
        {"RIFF size beyond the file", 1000000, 44100 * 4, 1.0},
        {"cut to a tenth", 1000000, 10 * 44100 * 4, 10.0},
        {"placeholder sizes", 0xFFFFFFFF, 0xFFFFFFFF, 1.0},
        {"sox's placeholder", 0x7FFFF024, 0x7FFFF000, 1.0},
        {"no sizes", 0, 0, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = wavBytes({});
        bytes.patchLe32(4, c.riffSize);
        bytes.patchLe32(40, c.dataSize);
        auto path = bytes.writeTo(dir, "a.wav");
        ASSERT_TRUE(wav.readFile(path));
        EXPECT_EQ(wav.fileSize(), std::filesystem::file_size(path));
        EXPECT_DOUBLE_EQ(wav.durationSeconds(), 1.0);
        EXPECT_DOUBLE_EQ(wav.promisedLength().seconds, c.promised);
        EXPECT_TRUE(wav.promisedLength().exact);
    }
}

TEST_F(WavFileTest, HeaderFieldsThatMakeTheFileInvalid) {
    struct Case {
        const char* what;
        WavFields fields;
    };
    std::vector<Case> cases = {
        {"RIFX", {}}, {"WAVX", {}}, {"fmt", {}}, {"4 channels", {}}, {"3 channels", {}}};
    cases[0].fields.riff = "RIFX";
    cases[1].fields.wave = "WAVX";
    cases[2].fields.fmt = "fmtx";
    cases[3].fields.channels = 4;
    cases[4].fields.channels = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(wav.readFile(wavBytes(c.fields).writeTo(dir, "a.wav")));
        // An invalid file reports zero duration and zero size, even though readFile succeeded.
        EXPECT_FALSE(wav.isValid());
        EXPECT_EQ(wav.durationSeconds(), 0);
        EXPECT_EQ(wav.fileSize(), 0u);
    }
}

TEST_F(WavFileTest, CompressedFormatTagIsNotTested) {
    auto bytes = wavBytes({});
    bytes.data()[20] = 0x55;  // MPEG Layer III in a WAV
    ASSERT_TRUE(wav.readFile(bytes.writeTo(dir, "a.wav")));
    EXPECT_TRUE(wav.isValid());
}

TEST_F(WavFileTest, MissingOrShortFilesCannotBeRead) {
    EXPECT_FALSE(wav.readFile(dir / "missing.wav"));
    auto bytes = wavBytes({});
    // 35 bytes end inside the format chunk's bits-per-sample field.
    bytes.data().resize(35);
    EXPECT_FALSE(wav.readFile(bytes.writeTo(dir, "short.wav")));
    EXPECT_FALSE(wav.isValid());
}

TEST_F(WavFileTest, TruncatedAfterTheFormatChunk) {
    auto bytes = wavBytes({});
    bytes.data().resize(40);  // the data chunk head is cut in two
    ASSERT_TRUE(wav.readFile(bytes.writeTo(dir, "a.wav")));
    EXPECT_TRUE(wav.isValid());
    EXPECT_EQ(wav.sampleCount(), 0u);
}

TEST_F(WavFileTest, AbsurdFormatSizeNeverReadsOutsideTheFile) {
    WavFields s;
    auto bytes = wavBytes(s);
    // A format chunk size of 0xFFFFFFF0 at offset 16 points past the end of the file. The file
    // stays valid but has no samples.
    bytes.patchLe32(16, 0xFFFFFFF0);
    ASSERT_TRUE(wav.readFile(bytes.writeTo(dir, "a.wav")));
    EXPECT_TRUE(wav.isValid());
    EXPECT_EQ(wav.sampleCount(), 0u);
}

TEST(WavFixture, TaggedFileFromFfmpegHasItsDataChunkFound) {
    TWAVfile wav;
    ASSERT_TRUE(wav.readFile(testsupport::fixture("tagged_22050_mono.wav")));
    EXPECT_EQ(wav.sampleCount(), 44100u);
    EXPECT_EQ(wav.channelText(), Caption(MessageId::ChannelMono));
}

}  // namespace
