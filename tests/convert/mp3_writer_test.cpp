/*
 * Tests the MP3 output path, starting with lameSettingsFrom, which maps settings indices into
 * LameSettings. Whole conversions then run through runConversion with OutputKind::Mp3 and are read
 * back with ffprobe, FFmpeg, the TMPEGaudio reader, raw frame header bytes and mutagen.
 * Parametrised cases set rate, mode, encode mode, bit rate and preset indices on the workspace,
 * convert one row and compare the file with its source. Other tests cover header flag bits, the
 * tag chosen, cancelling and an output path that cannot be created. Any host message fails a
 * conversion unless the test asks for messages.
 */
#include "convert/mp3_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "convert/conversion.h"
#include "engine/engine.h"
#include "readers/mpeg_audio.h"
#include "session/workspace.h"
#include "support/message_checks.h"
#include "support/test_support.h"
#include "tags/id3v2.h"
#include "writer_test_fixture.h"

using testsupport::fixture;
using testsupport::readBytes;
using testsupport::runCommand;
using testsupport::shellQuote;
using testsupport::shows;

namespace {

// The settings mapping, one row per rule of the configuration table.
TEST(LameSettingsFrom, MapsTheMp3Settings) {
    // Each row gives the settings indices and encode mode, then the LameSettings fields expected
    // back. The row names mark encode mode 0 as CBR, 1 as ABR, 2 as VBR and 3 as preset.
    struct Case {
        const char* name;
        int rateIndex, modeIndex, encodeMode, bitRateIndex, vbrQuality, presetIndex, quality;
        int rate;
        LameChannelMode mode;
        int mpegVersion, bitRate, maxBitRate;
        bool vbr;
        LameVbrMethod method;
        int vbrQualityOut, abrBitRate, preset, qualityOut;
    };
    using M = LameChannelMode;
    using V = LameVbrMethod;
    // Rates of 32000 and up give MPEG version 1 and a 320 ceiling; lower rates give 0 and 160.
    // Outside CBR the bit rate is the version's lowest, 32 or 8, whatever the index. vbrQuality is
    // passed on only for VBR. Quality index 0, 1, 2 gives 9, 5, 2, and preset index 0 gives -1.
    const Case cases[] = {
        {"CBR 128 at 44100", 7, 1, 0, 11, 5, 0, 1, 44100, M::Stereo, 1, 128, 320, false, V::Default,
         0, 0, -1, 5},
        {"mono, low quality", 0, 0, 0, 3, 5, 0, 0, 8000, M::Mono, 0, 32, 160, false, V::Default, 0,
         0, -1, 9},
        {"joint stereo VBR", 4, 2, 2, 11, 2, 0, 2, 22050, M::JointStereo, 0, 8, 160, true,
         V::Default, 2, 0, -1, 2},
        {"dual channel ABR 192", 8, 3, 1, 14, 7, 0, 1, 48000, M::DualChannel, 1, 32, 320, true,
         V::Abr, 0, 192000, -1, 5},
        {"preset LQP_CD", 6, 2, 3, 11, 4, 23, 1, 32000, M::JointStereo, 1, 32, 320, true,
         V::Default, 0, 0, 9000, 5},
        {"preset LQP_EXTREME", 5, 2, 3, 11, 4, 8, 1, 24000, M::JointStereo, 0, 8, 160, true,
         V::Default, 0, 0, 8, 5},
        {"preset LQP_PHONE", 3, 2, 3, 11, 4, 15, 1, 16000, M::JointStereo, 0, 8, 160, true,
         V::Default, 0, 0, 1000, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConverterSettings s;
        s.mp3RateIndex = c.rateIndex;
        s.mp3ModeIndex = c.modeIndex;
        s.mp3EncodeMode = c.encodeMode;
        s.mp3BitRateIndex = c.bitRateIndex;
        s.mp3VbrQuality = c.vbrQuality;
        s.mp3PresetIndex = c.presetIndex;
        s.mp3QualityIndex = c.quality;
        LameSettings l = lameSettingsFrom(s);
        EXPECT_EQ(l.sampleRate, c.rate);
        EXPECT_EQ(l.mode, c.mode);
        EXPECT_EQ(l.mpegVersion, c.mpegVersion);
        EXPECT_EQ(l.bitRate, c.bitRate);
        EXPECT_EQ(l.maxBitRate, c.maxBitRate);
        EXPECT_EQ(l.vbr, c.vbr);
        EXPECT_EQ(l.vbrMethod, c.method);
        EXPECT_EQ(l.vbrQuality, c.vbrQualityOut);
        EXPECT_EQ(l.abrBitRate, c.abrBitRate);
        EXPECT_EQ(l.preset, c.preset);
        EXPECT_EQ(l.quality, c.qualityOut);
        // The header flags of the first start: copyright on, original and private off.
        EXPECT_TRUE(l.copyright);
        EXPECT_FALSE(l.original || l.privateBit || l.crc || l.noBitReservoir);
        EXPECT_TRUE(l.strictIso && l.writeVbrHeader);
    }
}

class Mp3WriterTest : public WriterTest {
protected:
    // Converts the rows; every message fails the test unless `messagesExpected`.
    void convert(bool messagesExpected = false) {
        runConversion(ws, OutputKind::Mp3);
        if (!messagesExpected)
            for (const auto& m : host.messages) ADD_FAILURE() << m.text;
    }
};

// Sums over the shorter vector's length. The noise floor of 1 keeps identical inputs from dividing
// by zero, so a perfect copy scores 10·log10(signal) rather than infinity. Noise at a hundredth of
// the signal gives 20 dB.
double snr(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b) {
    double signal = 0, noise = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        signal += double(a[i]) * a[i];
        noise += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    }
    return 10 * std::log10(signal / std::max(noise, 1.0));
}

// Indices are as in the mapping table above. stream is the exact ffprobe line, and vbrTag is the
// tag expected in the first 200 bytes: Info for CBR, Xing otherwise.
struct OutputCase {
    const char* name;
    const char* source;
    int rateIndex, modeIndex, encodeMode, bitRateIndex, presetIndex;
    const char* stream;  // ffprobe: codec, rate, channels
    int mpegVersionId;   // 3 MPEG-1, 2 MPEG-2
    const char* vbrTag;
};

class Mp3Outputs : public Mp3WriterTest, public ::testing::WithParamInterface<OutputCase> {};

// Each output as FFmpeg and our reader see it: layout, MPEG version, the VBR/Info frame, the
// decoded length (the frame declares the delay and padding) and, where no conversion took
// place, how close it sounds to the source.
TEST_P(Mp3Outputs, ReadBack) {
    const OutputCase& c = GetParam();
    auto source = fixture(c.source);
    add(source);
    ws.settings.mp3RateIndex = c.rateIndex;
    ws.settings.mp3ModeIndex = c.modeIndex;
    ws.settings.mp3EncodeMode = c.encodeMode;
    ws.settings.mp3BitRateIndex = c.bitRateIndex;
    ws.settings.mp3VbrQuality = 2;
    ws.settings.mp3PresetIndex = c.presetIndex;
    convert();
    ASSERT_EQ(ws.batch.finishedRows, 1);
    // The output lands in the out folder under the source's stem with an .mp3 extension.
    auto out = dir / "out" / (source.stem().string() + ".mp3");
    EXPECT_EQ(probe(out, "stream=codec_name,sample_rate,channels"), c.stream);

    auto bytes = readBytes(out);
    // Capped at the file size, so a short output cannot read past its end.
    std::string head(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 200));
    EXPECT_NE(head.find(c.vbrTag), std::string::npos) << c.vbrTag;

    TMPEGaudio reader;
    ASSERT_TRUE(reader.readFile(out));
    EXPECT_EQ(reader.frame().versionId, c.mpegVersionId);

    const auto pcm = testsupport::ffmpegDecode(source);
    const auto decoded = testsupport::ffmpegDecode(out);
    const int sourceRate = std::stoi(probe(source, "stream=sample_rate"));
    const int sourceChannels = std::stoi(probe(source, "stream=channels"));
    const int rate = reader.sampleRateHz();
    // Takes the last field of the expected stream line. std::stoi stops at the newline, so
    // "mp3,44100,2" followed by it gives 2.
    const int channels =
        std::stoi(std::string(c.stream).substr(std::string(c.stream).rfind(',') + 1));
    const double sourceFrames = double(pcm.size()) / sourceChannels;
    const double frames = double(decoded.size()) / channels;
    // The rate stepping restarts with every 19200-byte block: one frame either way per block.
    const double blocks = std::ceil(sourceFrames * sourceChannels * 2 / 19200);
    // The expected length scales with the rate: a 22050 Hz source written at 44100 should decode
    // to twice as many frames.
    EXPECT_NEAR(frames, sourceFrames * rate / sourceRate, blocks);
    // Our reader's length from the VBR frame (or the bit rate) is within one MP3 frame.
    const double frameSeconds = (c.mpegVersionId == 3 ? 1152.0 : 576.0) / rate;
    EXPECT_NEAR(reader.durationSeconds(), frames / rate, frameSeconds * 1.01);
    // Samples line up one to one only without resampling or remixing, so only then is the SNR
    // compared.
    if (rate == sourceRate && channels == sourceChannels) {
        EXPECT_GT(snr(pcm, decoded), 15.0);
    }
    // A mono source spread to stereo must give values within 600 of each other in each interleaved
    // pair.
    if (channels == 2 && sourceChannels == 1) {
        for (std::size_t i = 0; i + 1 < decoded.size(); i += 2)
            ASSERT_NEAR(decoded[i], decoded[i + 1], 600) << i;
    }
}

// Every CBR 128 frame is 417 or 418 bytes.
TEST_F(Mp3WriterTest, Cbr128HasEveryFrameAt128) {
    add(fixture("sine_44100_stereo.wav"));
    convert();
    // ffprobe prints one packet size per line.
    auto sizes = runCommand("ffprobe -v error -show_entries packet=size -of default=nw=1:nk=1 " +
                            shellQuote((dir / "out" / "sine_44100_stereo.mp3").string()));
    std::istringstream lines(sizes);
    int n = 0;
    // At 128 kbps and 44100 Hz a frame is 144000 × 128 / 44100 = 417.96 bytes, so 417 without the
    // padding byte and 418 with it.
    for (std::string line; std::getline(lines, line); ++n)
        EXPECT_TRUE(line == "417" || line == "418") << line;
    // More than 100 packets, so the check covers more than the first few.
    EXPECT_GT(n, 100);
    EXPECT_EQ(probe(dir / "out" / "sine_44100_stereo.mp3", "stream=bit_rate"), "128000\n");
}

INSTANTIATE_TEST_SUITE_P(Settings, Mp3Outputs,
                         ::testing::Values(OutputCase{"Cbr128", "sine_44100_stereo.wav", 7, 1, 0,
                                                      11, 0, "mp3,44100,2\n", 3, "Info"},
                                           OutputCase{"MonoSourceStereo", "sine_22050_mono.wav", 7,
                                                      1, 0, 11, 0, "mp3,44100,2\n", 3, "Info"},
                                           OutputCase{"StereoSourceMono", "sine_44100_stereo.wav",
                                                      7, 0, 0, 7, 0, "mp3,44100,1\n", 3, "Info"},
                                           OutputCase{"Mpeg2At22050", "sine_44100_stereo.wav", 4, 2,
                                                      0, 7, 0, "mp3,22050,2\n", 2, "Info"},
                                           OutputCase{"PresetCd", "sine_44100_stereo.wav", 7, 2, 3,
                                                      11, 23, "mp3,44100,2\n", 3, "Xing"},
                                           OutputCase{"Abr192", "tones_48000_stereo.wav", 8, 1, 1,
                                                      14, 0, "mp3,48000,2\n", 3, "Xing"},
                                           OutputCase{"VbrQuality2", "sine_44100_stereo.wav", 7, 2,
                                                      2, 11, 0, "mp3,44100,2\n", 3, "Xing"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The copyright, original and private check boxes set their bits in every frame header.
TEST_F(Mp3WriterTest, FlagCheckBoxesReachTheFrameHeaders) {
    add(fixture("sine_22050_mono.wav"));
    struct Case {
        bool copyright, original, privateBit;
    };
    const Case cases[] = {{true, false, false}, {false, true, false}, {false, false, true},
                          {true, true, true},   {false, false, false}};
    // Untagged, so that the file starts with its first frame.
    ws.settings.mp3WriteId3v2 = ws.settings.mp3WriteId3v1 = false;
    int n = 0;
    for (const auto& c : cases) {
        ws.settings.mp3Copyright = c.copyright;
        ws.settings.mp3Original = c.original;
        ws.settings.mp3Private = c.privateBit;
        // Each case writes to its own folder, out1 to out5, so no output is overwritten or reused.
        ws.settings.outputFolder = (dir / ("out" + std::to_string(++n))).string();
        convert();
        auto mp3 = readBytes(dir / ("out" + std::to_string(n)) / "sine_22050_mono.mp3");
        // The first frames, walked by their lengths (MPEG-1 layer III at the default 44100 Hz).
        static const int kKbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
        int frames = 0;
        for (std::size_t at = 0; frames < 20 && at + 4 <= mp3.size(); ++frames) {
            ASSERT_EQ(mp3[at], 0xFF) << n << " at " << at;
            // Masking the lowest bit ignores the CRC-protection flag, so both 0xFA and 0xFB pass
            // as MPEG-1 layer III.
            ASSERT_EQ(mp3[at + 1] & 0xFE, 0xFA) << n << " at " << at;
            EXPECT_EQ((mp3[at + 2] & 0x01) != 0, c.privateBit) << n << " at " << at;
            EXPECT_EQ((mp3[at + 3] & 0x08) != 0, c.copyright) << n << " at " << at;
            EXPECT_EQ((mp3[at + 3] & 0x04) != 0, c.original) << n << " at " << at;
            const int index = mp3[at + 2] >> 4;
            ASSERT_TRUE(index > 0 && index < 15);
            // Frame length is 144000 × kbps / 44100 plus the padding bit, which is bit 1 of the
            // third byte. For example, 64 kbps gives 208 or 209 bytes.
            at += 144000 * kKbps[index] / 44100 + ((mp3[at + 2] >> 1) & 1);
        }
        EXPECT_GT(frames, 5) << n;
    }
}

// A source tagged in Chinese gives an ID3v2 tag that an independent reader reads in full.
TEST_F(Mp3WriterTest, Id3v2FromAChineseTaggedSource) {
    // A copy of a CBR fixture under a Chinese name, retagged so that the conversion reads Chinese
    // text from it and writes to a Chinese-named output.
    auto source = dir / "春江.mp3";
    std::filesystem::copy_file(fixture("sine_44100_stereo_cbr.mp3"), source);
    TID3v2 tag;
    tag.setTitle("春江花月夜");
    tag.setArtist("张若虚");
    tag.setAlbum("唐诗三百首");
    tag.setYear("1999");
    tag.setGenre("民乐");
    tag.setComment("江畔何人初见月");
    tag.setTrack(7);
    ASSERT_TRUE(tag.saveToFile(source));
    add(source);
    ws.settings.mp3WriteId3v2 = true;
    convert();
    // mutagen reads the written tag independently; the keys are sorted so the dump order is fixed.
    const std::string dump =
        runCommand("/usr/bin/python3 -c " +
                   shellQuote("import sys, mutagen.id3\n"
                              "t = mutagen.id3.ID3(sys.argv[1])\n"
                              "for k in sorted(t.keys()): print(k, '=', t[k].pprint())\n") +
                   " " + shellQuote((dir / "out" / "春江.mp3").string()));
    // The comment frame keeps the source's comment and adds the converter's credit after a CRLF.
    EXPECT_EQ(dump,
              "COMM::eng = COMM==eng=江畔何人初见月\r\n转换器: Quillatone\n"
              "TALB = TALB=唐诗三百首\n"
              "TCON = TCON=民乐\n"
              "TDRC = TDRC=1999\n"  // mutagen's name for the year
              "TIT2 = TIT2=春江花月夜\n"
              "TPE1 = TPE1=张若虚\n"
              "TRCK = TRCK=7\n");
}

// Which tag an output gets: ID3v1 with the credit, none, or from a WAV source an ID3v2 tag with
// the credit alone.
TEST_F(Mp3WriterTest, TagChoices) {
    add(fixture("sine_44100_stereo_tagged.mp3"));
    ws.settings.mp3WriteId3v1 = true;
    ws.settings.mp3WriteId3v2 = false;
    convert();
    TID3v1 v1;
    ASSERT_TRUE(v1.readFromFile(dir / "out" / "sine_44100_stereo_tagged.mp3"));
    EXPECT_TRUE(v1.exists());
    EXPECT_EQ(v1.title(), "Title");
    // The source has no comment: the credit alone.
    EXPECT_EQ(v1.comment(), "转换器: Quillatone");
    // No ID3v2 tag is written alongside the ID3v1 one.
    EXPECT_EQ(TID3v2::sizeInFile(dir / "out" / "sine_44100_stereo_tagged.mp3"), 0);

    ws.settings.mp3WriteId3v1 = false;
    // A new folder, so the untagged output is a fresh file.
    ws.settings.outputFolder = (dir / "none").string();
    convert();
    auto bytes = readBytes(dir / "none" / "sine_44100_stereo_tagged.mp3");
    ASSERT_GT(bytes.size(), 1000u);
    // Checks that there is neither an ID3v2 header at the start nor an ID3v1 TAG block in the last
    // 128 bytes.
    EXPECT_NE(std::string(bytes.begin(), bytes.begin() + 3), "ID3");
    EXPECT_NE(std::string(bytes.end() - 128, bytes.end() - 125), "TAG");

    // Unticking leaves only the WAV row to convert; its output also goes to the none folder.
    ws.audioList.untickAll();
    add(fixture("sine_22050_mono.wav"));
    ws.settings.mp3WriteId3v2 = true;
    convert();
    const std::string dump =
        runCommand("/usr/bin/python3 -c " +
                   shellQuote("import sys, mutagen.id3\n"
                              "t = mutagen.id3.ID3(sys.argv[1])\n"
                              "for k in sorted(t.keys()): print(k, '=', t[k].pprint())\n") +
                   " " + shellQuote((dir / "none" / "sine_22050_mono.mp3").string()));
    // A WAV source brings no tags, so the credit is the only frame.
    EXPECT_EQ(dump, "COMM::eng = COMM==eng=转换器: Quillatone\n");
}

// Cancel: the partial output stays as written, without the last frames and without tags.
TEST_F(Mp3WriterTest, CancelLeavesAPartialFileWithoutTags) {
    add(fixture("sine_44100_stereo.wav"));
    ws.settings.mp3WriteId3v2 = true;
    // The host cancels partway through; finishedRows at 0 shows the row never completed.
    host.cancelAfter = 3;
    convert();
    EXPECT_EQ(ws.batch.finishedRows, 0);
    auto bytes = readBytes(dir / "out" / "sine_44100_stereo.mp3");
    ASSERT_GT(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], 0xFF);  // a frame, no tag in front
    EXPECT_LT(bytes.size(), 3 * 16000u);
    // No ID3v2 tag was written, either before or after the frames.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("ID3"), std::string::npos);
}

// An output that cannot be created is reported by name.
TEST_F(Mp3WriterTest, UncreatableOutputIsReported) {
    add(fixture("sine_22050_mono.wav"));
    // A directory at the output's own path makes creating the file fail.
    std::filesystem::create_directories(dir / "out" / "sine_22050_mono.mp3");
    convert(true);
    EXPECT_EQ(ws.batch.finishedRows, 0);
    ASSERT_FALSE(host.messages.empty());
    // The first message must be the error naming that exact path.
    EXPECT_TRUE(shows(host.messages[0], MessageKind::Error, MessageId::CannotCreateFile,
                      {{"file", (dir / "out" / "sine_22050_mono.mp3").string()}}));
}

}  // namespace
