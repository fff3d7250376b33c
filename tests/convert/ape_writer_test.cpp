/*
 * Tests the APE output end to end. Each case adds sources to the WriterTest fixture's workspace,
 * runs runConversion with OutputKind::Ape, and then checks the file in dir/out with outside
 * readers: the fixture's probe helper, ffmpeg decodes and a Python APEv2 tag reader. The cases
 * check that the source layout is kept with lossless samples, that normalisation happens before
 * compression, that tags are carried over, and what a cancelled run leaves behind. Where a clean
 * run is expected, every message the host collected is reported as a test failure.
 */
#include "convert/ape_writer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "convert/conversion.h"
#include "engine/engine.h"
#include "session/workspace.h"
#include "support/test_support.h"
#include "writer_test_fixture.h"

using testsupport::fixture;
using testsupport::runCommand;
using testsupport::shellQuote;

namespace {

class ApeWriterTest : public WriterTest {};

TEST_F(ApeWriterTest, KeepsTheSourceLayoutAndEverySample) {
    // sox synthesises a 1.3 s sine sweep from 300 to 5000 Hz at -2 dB as mono 16-bit at 48 kHz; -R
    // keeps the output repeatable from run to run.
    auto source = dir / "mono48k.wav";
    runCommand("sox -R -n -b 16 -r 48000 -c 1 " + shellQuote(source.string()) +
               " synth 1.3 sine 300-5000 gain -2");
    add(source);
    // The other outputs' settings have no say.
    ws.settings.wavRateIndex = 0;
    // These WAV indexes are set on purpose away from the source's 48 kHz mono layout; the APE file
    // must still keep that layout.
    ws.settings.wavChannelsIndex = 1;
    runConversion(ws, OutputKind::Ape);
    for (const auto& m : host.messages) ADD_FAILURE() << m.text;
    auto ape = dir / "out" / "mono48k.ape";
    // The probe prints the requested stream fields comma separated on one line, so a kept layout
    // reads exactly "ape,48000,1".
    EXPECT_EQ(probe(ape, "stream=codec_name,sample_rate,channels"), "ape,48000,1\n");
    // Equal decodes mean no resampling, no dither and no loss in the compression.
    EXPECT_EQ(testsupport::ffmpegDecode(ape), testsupport::ffmpegDecode(source));
}

TEST_F(ApeWriterTest, NormalisesBeforeCompressing) {
    auto source = fixture("sine_22050_mono.wav");
    add(source);
    ws.settings.resampler = "fast";  // plain scaling by the percentage
    ws.settings.normalize = true;
    ws.settings.normalizePercent = 50;
    runConversion(ws, OutputKind::Ape);
    auto expected = testsupport::ffmpegDecode(source);
    // The reference is the source's decoded 16-bit samples scaled in place to 50%. The length
    // passed is a byte count, two bytes per decoded sample.
    normalize16(reinterpret_cast<std::uint8_t*>(expected.data()), expected.size() * 2, 0.5);
    EXPECT_EQ(testsupport::ffmpegDecode(dir / "out" / "sine_22050_mono.ape"), expected);
}

TEST_F(ApeWriterTest, CarriesTheSourceTagsIntoAnApeTag) {
    add(fixture("sine_44100_stereo_tagged.mp3"));
    add(fixture("tagged_22050_mono.ogg"));
    runConversion(ws, OutputKind::Ape);
    for (const auto& m : host.messages) ADD_FAILURE() << m.text;
    // An independent reader of APE tags.
    std::string tags =
        runCommand("/usr/bin/python3 -c " +
                   shellQuote("import sys,mutagen.apev2\n"
                              "for f in sys.argv[1:]:\n"
                              "  t=mutagen.apev2.APEv2(f)\n"
                              "  print(';'.join(k+'='+str(t[k]) for k in sorted(t.keys())))\n") +
                   " " + shellQuote((dir / "out" / "sine_44100_stereo_tagged.ape").string()) + " " +
                   shellQuote((dir / "out" / "tagged_22050_mono.ape").string()));
    // One line per output in argument order, the MP3's first, each with its keys sorted. The Ogg
    // title checks that non-ASCII text survives.
    EXPECT_EQ(tags,
              "Artist=Artist;Title=Title\n"
              "Album=Ogg Album;Artist=Ogg Artist;Comment=Ogg comment;Genre=Ambient;Title=晚安 "
              "Ogg;Year=1999\n");
}

TEST_F(ApeWriterTest, CancelLeavesAnUnfinishedFileWithoutATag) {
    add(fixture("sine_44100_stereo.wav"));
    // Makes the host cancel partway through the only row, so the output is never finished.
    host.cancelAfter = 2;
    runConversion(ws, OutputKind::Ape);
    EXPECT_EQ(ws.batch.finishedRows, 0);
    auto bytes = testsupport::readBytes(dir / "out" / "sine_44100_stereo.ape");
    ASSERT_GE(bytes.size(), 4u);
    // Even an unfinished file starts with the APE magic, so the header was written before the
    // cancel.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "MAC ");
    std::string text(bytes.begin(), bytes.end());
    // The tag marker appears nowhere in the bytes, neither as header nor footer.
    EXPECT_EQ(text.find("APETAGEX"), std::string::npos);
    // The header announces no frames: a decoder finds no audio in it.
    int status = 0;
    std::string pcm =
        runCommand("ffmpeg -nostdin -v quiet -i " +
                       shellQuote((dir / "out" / "sine_44100_stereo.ape").string()) + " -f s16le -",
                   &status);
    // An empty decode means ffmpeg produced no PCM samples at all from the partial file.
    EXPECT_TRUE(pcm.empty());
}

}  // namespace
