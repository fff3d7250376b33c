#include "convert/ogg_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "convert/conversion.h"
#include "engine/engine.h"
#include "session/workspace.h"
#include "support/message_checks.h"
#include "support/test_support.h"
#include "tags/tag_test_helpers.h"
#include "writer_test_fixture.h"

using testsupport::fixture;
using testsupport::runCommand;
using testsupport::shellQuote;
using testsupport::shows;

namespace {

std::string quoted(const std::filesystem::path& file) {
    return shellQuote(file.string());
}

// The reference decoder (FFmpeg drops the first block of some mono streams).
std::size_t decodedFrames(const std::filesystem::path& file, int channels) {
    int status = 0;
    std::string pcm = runCommand("oggdec -Q -R -o - " + quoted(file), &status);
    EXPECT_EQ(status, 0) << file;
    return pcm.size() / 2 / static_cast<std::size_t>(channels);
}

std::size_t sourceFrames(const std::filesystem::path& file) {
    return static_cast<std::size_t>(std::stoull(runCommand("soxi -s " + quoted(file))));
}

// ogginfo's verdict: empty when it found nothing to complain about.
std::string ogginfoComplaints(const std::filesystem::path& file) {
    int status = 0;
    std::string report = runCommand("ogginfo " + quoted(file) + " 2>&1", &status);
    if (status != 0 || report.find("WARNING") != std::string::npos ||
        report.find("ERROR") != std::string::npos)
        return report;
    return {};
}

// The Vorbis comments mutagen reads, "NAME\tvalue" a line. (The length line is left out: the
// engine's FFmpeg decoder drops the first block of some mono Vorbis sources.)
std::string comments(const std::filesystem::path& file) {
    std::string dump = tagtest::mutagenDump("ogg", file);
    return dump.substr(dump.find('\n') + 1);
}

class OggWriterTest : public WriterTest {
protected:
    // Codec, rate, channels and nominal bit rate.
    std::string probe(const std::filesystem::path& file) {
        return WriterTest::probe(file, "stream=codec_name,sample_rate,channels,bit_rate");
    }
};

struct OutputCase {
    const char* name;
    const char* source;
    int rateIndex, channelsIndex, qualityIndex;
    const char* probed;        // codec, rate, channels, nominal bit rate
    int framesPerSourceFrame;  // the decoded length against the source's
};

class OggWriterOutputs : public OggWriterTest, public ::testing::WithParamInterface<OutputCase> {};

// Each output is valid for ogginfo, has the layout and nominal bit rate the settings ask for,
// and decodes to exactly as many frames as the converted source has.
TEST_P(OggWriterOutputs, FollowTheOggSettings) {
    const OutputCase& c = GetParam();
    add(fixture(c.source));
    ws.settings.oggRateIndex = c.rateIndex;
    ws.settings.oggChannelsIndex = c.channelsIndex;
    ws.settings.oggQualityIndex = c.qualityIndex;
    runConversion(ws, OutputKind::Ogg);
    for (const auto& m : host.messages) ADD_FAILURE() << m.text;
    EXPECT_EQ(ws.batch.finishedRows, 1);
    std::string stem = std::filesystem::path(c.source).stem().string();
    auto ogg = output(stem + ".ogg");
    EXPECT_EQ(ogginfoComplaints(ogg), "");
    EXPECT_EQ(probe(ogg), c.probed);
    EXPECT_EQ(decodedFrames(ogg, c.channelsIndex + 1),
              sourceFrames(fixture(stem + ".wav")) * c.framesPerSourceFrame);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, OggWriterOutputs,
    ::testing::Values(
        // 44100, stereo, "128": no conversion, quality 0.4.
        OutputCase{"Default", "sine_44100_stereo.wav", 1, 1, 3, "vorbis,44100,2,128000\n", 1},
        OutputCase{"Quality10", "sine_44100_stereo.wav", 1, 1, 9, "vorbis,44100,2,499821\n", 1},
        OutputCase{"Quality1", "sine_44100_stereo.wav", 1, 1, 0, "vorbis,44100,2,80000\n", 1},
        // A 22050 Hz mono source brought to 44100 Hz stereo.
        OutputCase{"Resampled", "sine_22050_mono.wav", 1, 1, 3, "vorbis,44100,2,128000\n", 2},
        OutputCase{"Mono", "sine_44100_stereo.wav", 1, 0, 3, "vorbis,44100,1,86000\n", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs Python with mutagen on a file: tags written by another tool.
void retag(const std::filesystem::path& file, const std::string& script) {
    int status = 0;
    std::string out = runCommand(
        "/usr/bin/python3 -c " + shellQuote("import sys\n" + script) + " " + quoted(file) + " 2>&1",
        &status);
    ASSERT_EQ(status, 0) << out;
}

// Tags of an MP3 (ID3v2), an APE (APE tag) and an Ogg source (Vorbis comments, with fields
// the tag set has no place for) come out as Vorbis comments, Chinese included.
TEST_F(OggWriterTest, CarriesTheSourceTagsAsVorbisComments) {
    auto mp3 = dir / "夜曲.mp3";
    std::filesystem::copy_file(fixture("sine_44100_stereo_tagged.mp3"), mp3);
    retag(mp3,
          "from mutagen.id3 import ID3,TIT2,TPE1,TALB,TYER,TCON,COMM,TRCK\n"
          "t=ID3(sys.argv[1]); t.delete()\n"
          "for f in [TIT2(encoding=1,text='夜曲'),TPE1(encoding=1,text='周'),"
          "TALB(encoding=1,text='十一月'),TYER(encoding=0,text='2005'),"
          "TCON(encoding=0,text='Pop'),COMM(encoding=1,lang='chi',desc='',text='评论'),"
          "TRCK(encoding=0,text='3')]: t.add(f)\n"
          "t.save(sys.argv[1],v2_version=3)\n");
    auto ape = dir / "ape source.ape";
    std::filesystem::copy_file(fixture("sine_44100_stereo.ape"), ape);
    retag(ape,
          "from mutagen.apev2 import APEv2\n"
          "t=APEv2(); t['Title']='猫'; t['Artist']='APE 歌手'; t['Album']='A'; t['Year']='1980';"
          "t['Genre']='Jazz'; t['Comment']='c'; t['Track']='4'; t.save(sys.argv[1])\n");
    auto ogg = dir / "gain.ogg";
    std::filesystem::copy_file(fixture("tagged_22050_mono.ogg"), ogg);
    retag(ogg,
          "from mutagen.oggvorbis import OggVorbis\n"
          "f=OggVorbis(sys.argv[1]); f['REPLAYGAIN_TRACK_GAIN']='-3.5 dB';"
          "f['TRACKNUMBER']='5/12'; f.save()\n");
    for (const auto& source : {mp3, ape, ogg}) add(source);
    ws.settings.oggWriteTags = true;
    runConversion(ws, OutputKind::Ogg);
    for (const auto& m : host.messages) ADD_FAILURE() << m.text;
    EXPECT_EQ(ws.batch.finishedRows, 3);

    EXPECT_EQ(comments(output("夜曲.ogg")),
              "TITLE\t夜曲\nARTIST\t周\nALBUM\t十一月\nDATE\t2005\n"
              "GENRE\tPop\nCOMMENT\t评论\r\n转换器: Quillatone\nTRACKNUMBER\t3\n");
    EXPECT_EQ(comments(output("ape source.ogg")),
              "TITLE\t猫\nARTIST\tAPE 歌手\nALBUM\tA\nDATE\t1980\n"
              "GENRE\tJazz\nCOMMENT\tc\r\n转换器: Quillatone\nTRACKNUMBER\t4\n");
    // The track number and total travel; the replay gain does not (wrong for a new encoding).
    EXPECT_EQ(comments(output("gain.ogg")),
              "TITLE\t晚安 Ogg\nARTIST\tOgg Artist\nALBUM\tOgg Album\n"
              "DATE\t1999\nGENRE\tAmbient\n"
              "COMMENT\tOgg comment\r\n转换器: Quillatone\nTRACKNUMBER\t5\nTRACKTOTAL\t12\n");
    for (const char* name : {"夜曲.ogg", "ape source.ogg", "gain.ogg"})
        EXPECT_EQ(ogginfoComplaints(output(name)), "") << name;
}

TEST_F(OggWriterTest, WritesNoCommentsWhenTheTagOptionIsOff) {
    add(fixture("tagged_22050_mono.ogg"));
    ws.settings.oggWriteTags = false;
    runConversion(ws, OutputKind::Ogg);
    EXPECT_EQ(ws.batch.finishedRows, 1);
    EXPECT_EQ(comments(output("tagged_22050_mono.ogg")), "");
}

// The comments stand in the stream's first pages, so a cancelled file keeps them.
TEST_F(OggWriterTest, CancelLeavesThePagesWrittenSoFarWithTheirComments) {
    add(fixture("tagged_22050_mono.ogg"));
    add(fixture("sine_44100_stereo.wav"));
    ws.settings.oggWriteTags = true;
    host.cancelAfter = 3;
    runConversion(ws, OutputKind::Ogg);
    EXPECT_EQ(ws.batch.finishedRows, 0);
    EXPECT_FALSE(std::filesystem::exists(output("sine_44100_stereo.ogg")));
    auto partial = output("tagged_22050_mono.ogg");
    auto bytes = testsupport::readBytes(partial);
    ASSERT_GT(bytes.size(), 4000u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "OggS");
    // The comment fields, and the stream has no end: the encoder's last pages are missing.
    std::string dump = comments(partial);
    EXPECT_NE(dump.find("TITLE\t晚安 Ogg"), std::string::npos) << dump;
    std::string text(bytes.begin(), bytes.end());
    std::size_t lastPage = text.rfind("OggS");
    ASSERT_NE(lastPage, std::string::npos);
    EXPECT_EQ(text[lastPage + 5] & 0x04, 0) << "end-of-stream flag on the last page";
}

// An encoder that cannot be opened (here a quality beyond the combo's) is reported with its
// code for every row; no row counts, no file is made, and the batch goes on to the next row.
TEST_F(OggWriterTest, AnEncoderThatCannotOpenLeavesNoFile) {
    add(fixture("sine_44100_stereo.wav"));
    add(fixture("sine_22050_mono.wav"));
    ws.settings.oggQualityIndex = 10;
    runConversion(ws, OutputKind::Ogg);
    ASSERT_EQ(host.messages.size(), 2u);
    for (const auto& m : host.messages) {
        EXPECT_TRUE(shows(m, MessageKind::Error, MessageId::OggStreamFailed,
                          {{"code", std::to_string(vorbis_error::kBadQuality)}}));
    }
    EXPECT_EQ(ws.batch.finishedRows, 0);
    EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));
    // Nothing is left to wait for: the progress window can end the batch.
    EXPECT_TRUE(ws.progress.complete());
}

// An Ogg source converted to Ogg into its own folder stays as it was; the output takes a free
// name beside it.
TEST_F(OggWriterTest, ConvertingIntoTheSourceFolderKeepsTheSource) {
    auto source = dir / "song.ogg";
    std::filesystem::copy_file(fixture("tagged_22050_mono.ogg"), source);
    const auto before = testsupport::readBytes(source);
    add(source);
    ws.settings.outputFolder = dir.path().string();
    ws.settings.oggWriteTags = true;
    runConversion(ws, OutputKind::Ogg);
    for (const auto& m : host.messages) ADD_FAILURE() << m.text;
    EXPECT_EQ(testsupport::readBytes(source), before);
    EXPECT_EQ(ogginfoComplaints(dir / "song (2).ogg"), "");
    EXPECT_NE(comments(dir / "song (2).ogg").find("TITLE\t晚安 Ogg"), std::string::npos);
}

}  // namespace
