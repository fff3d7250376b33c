#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

struct ConvertRun {
    std::vector<std::string> lines;  // standard output
    std::string err;
    int status = -1;
};

class ConvertCommandTest : public ::testing::Test {
protected:
    ConvertRun convert(const std::vector<std::string>& args) {
        const char* cli = std::getenv("QUILLATONE_CLI");
        EXPECT_NE(cli, nullptr);
        std::string command = testsupport::shellQuote(cli ? cli : "quillatone-cli") + " convert";
        for (const auto& arg : args) command += " " + testsupport::shellQuote(arg);
        // An empty settings file: the defaults, whatever the machine's own settings say.
        std::ofstream(dir / "empty.ini").close();
        command += " --settings " + testsupport::shellQuote((dir / "empty.ini").string());
        ConvertRun run;
        std::istringstream out(testsupport::runCommand(
            command + " 2>" + testsupport::shellQuote((dir / "err").string()), &run.status));
        for (std::string line; std::getline(out, line);) run.lines.push_back(line);
        std::ifstream err(dir / "err", std::ios::binary);
        run.err.assign(std::istreambuf_iterator<char>(err), {});
        return run;
    }

    testsupport::TempDir dir;
};

TEST_F(ConvertCommandTest, ConvertsEveryPathAndPrintsTheOutputs) {
    auto out = dir / "out";
    ConvertRun run = convert({"--to", "wav", "--out", out.string(),
                              testsupport::fixture("sine_44100_stereo.flac").string(),
                              testsupport::fixture("noise_32000_mono.ogg").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.lines, (std::vector<std::string>{(out / "sine_44100_stereo.wav").string(),
                                                   (out / "noise_32000_mono.wav").string()}));
    // The default WAV settings: 44.1 kHz stereo 16-bit; ffprobe reads what we wrote.
    std::string probe = testsupport::runCommand(
        "ffprobe -v error -show_entries stream=sample_rate,channels,bits_per_sample -of csv=p=0 " +
        testsupport::shellQuote((out / "noise_32000_mono.wav").string()));
    EXPECT_EQ(probe, "44100,2,16\n");
}

TEST_F(ConvertCommandTest, ConvertsToWmaWithTheSourceTags) {
    auto out = dir / "out";
    ConvertRun run = convert({"--to", "wma", "--out", out.string(),
                              testsupport::fixture("tagged_22050_mono.wma").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(run.lines, (std::vector<std::string>{(out / "tagged_22050_mono.wma").string()}));
    // The default WMA settings: 44.1 kHz stereo at 128 kbit/s; the copyright travels too.
    std::string probe = testsupport::runCommand(
        "ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,bit_rate:"
        "format_tags=title,copyright -of csv=p=0 " +
        testsupport::shellQuote(run.lines[0]));
    EXPECT_EQ(probe, "wmav2,44100,2,128000\nWma Title,(c) us\n");
}

TEST_F(ConvertCommandTest, NamesByTrackNumberAndFailsOnBadSources) {
    auto out = dir / "out";
    testsupport::writeBytes(dir / "broken.flac", std::vector<std::uint8_t>(4000, 7));
    ConvertRun run = convert({"--to", "wav", "--out", out.string(), "--name-rule", "1",
                              testsupport::fixture("sine_22050_mono.wav").string(),
                              testsupport::fixture("sine_44100_stereo.wv").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.lines, (std::vector<std::string>{(out / "Track1.wav").string(),
                                                   (out / "Track2.wav").string()}));

    // The probe refuses the broken file; nothing is converted and the status says so.
    run = convert({"--to", "wav", "--out", out.string(), (dir / "broken.flac").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find((dir / "broken.flac").string()), std::string::npos) << run.err;
    EXPECT_TRUE(run.lines.empty());
}

TEST_F(ConvertCommandTest, RejectsBadArguments) {
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"x.wav"},
                                               {"--to", "flac", "x.wav"},
                                               {"--to", "wav"},
                                               {"--to", "wav", "--name-rule", "2", "x.wav"},
                                               {"--to", "wav", "--bogus", "x.wav"}}) {
        ConvertRun run = convert(args);
        EXPECT_EQ(run.status, 2) << args.back();
        EXPECT_NE(run.err.find("Usage: quillatone-cli convert"), std::string::npos) << run.err;
    }
}

}  // namespace
