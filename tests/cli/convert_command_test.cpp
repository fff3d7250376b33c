/*
 * Runs the quillatone-cli convert command as a child process through the shell and checks its exit
 * status, the output paths it prints, its standard error and the files it writes, often read back
 * with ffprobe. ConvertRun gathers one run's results. The fixture's convert and the free convertIn
 * both point the CLI at a freshly written empty settings file, so the machine's own settings stay
 * out; convertIn also runs inside a folder so printed paths compare relative to it. snapshot
 * records every regular file's bytes before a run to prove inputs and earlier files are unchanged,
 * and expectNoLeftovers looks for stray temporary files. The tests cover output kinds, naming, bad
 * arguments, overwrite and symlink cases, decode and tag-step failures, output beside the source,
 * playlists, damaged settings and job counts.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// One CLI run: standard output split into lines, standard error's bytes, and the exit status,
// which stays -1 until runCommand stores it through the pointer.
struct ConvertRun {
    std::vector<std::string> lines;  // standard output
    std::string err;
    int status = -1;
};

class ConvertCommandTest : public ::testing::Test {
protected:
    // Quotes every argument, adds --settings after the caller's own arguments, sends standard
    // error to a file in the fixture's folder and reads standard output back line by line. A
    // missing QUILLATONE_CLI fails the test, yet the command still runs whatever quillatone-cli
    // the shell finds.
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
        // Read in binary, so standard error comes back byte for byte, trailing newline included.
        run.err.assign(std::istreambuf_iterator<char>(err), {});
        return run;
    }

    // Per-test temporary folder holding the empty settings file, the standard error capture and
    // any outputs.
    testsupport::TempDir dir;
};

TEST_F(ConvertCommandTest, ConvertsEveryPathAndPrintsTheOutputs) {
    auto out = dir / "out";
    ConvertRun run = convert({"--to", "wav", "--out", out.string(),
                              testsupport::fixture("sine_44100_stereo.flac").string(),
                              testsupport::fixture("noise_32000_mono.ogg").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    // One printed line per source, in argument order, each named after its source's stem with the
    // new kind's extension.
    EXPECT_EQ(run.lines, (std::vector<std::string>{(out / "sine_44100_stereo.wav").string(),
                                                   (out / "noise_32000_mono.wav").string()}));
    // The default WAV settings: 44.1 kHz stereo 16-bit; ffprobe reads what we wrote.
    std::string probe = testsupport::runCommand(
        "ffprobe -v error -show_entries stream=sample_rate,channels,bits_per_sample -of csv=p=0 " +
        testsupport::shellQuote((out / "noise_32000_mono.wav").string()));
    // The 32 kHz mono source comes out at 44.1 kHz stereo, so the output follows the defaults
    // rather than the source's format.
    EXPECT_EQ(probe, "44100,2,16\n");
}

TEST_F(ConvertCommandTest, ConvertsToWmaWithTheSourceTags) {
    auto out = dir / "out";
    ConvertRun run = convert({"--to", "wma", "--out", out.string(),
                              testsupport::fixture("tagged_22050_mono.wma").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    // A clean run writes nothing to standard error.
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(run.lines, (std::vector<std::string>{(out / "tagged_22050_mono.wma").string()}));
    // The default WMA settings: 44.1 kHz stereo at 128 kbit/s; the copyright travels too.
    std::string probe = testsupport::runCommand(
        "ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,bit_rate:"
        "format_tags=title,copyright -of csv=p=0 " +
        testsupport::shellQuote(run.lines[0]));
    // ffprobe prints the stream's line and then the format tags' line; the 22.05 kHz mono source
    // is resampled and made stereo.
    EXPECT_EQ(probe, "wmav2,44100,2,128000\nWma Title,(c) us\n");
}

// MP3 at the default settings: 44.1 kHz joint stereo, CBR 128 kbit/s.
TEST_F(ConvertCommandTest, ConvertsToMp3) {
    auto out = dir / "out";
    ConvertRun run = convert({"--to", "mp3", "--out", out.string(),
                              testsupport::fixture("noise_32000_mono.ogg").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.lines, (std::vector<std::string>{(out / "noise_32000_mono.mp3").string()}));
    std::string probe = testsupport::runCommand(
        "ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,bit_rate -of "
        "csv=p=0 " +
        testsupport::shellQuote((out / "noise_32000_mono.mp3").string()));
    EXPECT_EQ(probe, "mp3,44100,2,128000\n");
}

TEST_F(ConvertCommandTest, NamesByTrackNumberAndFailsOnBadSources) {
    auto out = dir / "out";
    // 4000 bytes all set to 7, which the probe must refuse as FLAC.
    testsupport::writeBytes(dir / "broken.flac", std::vector<std::uint8_t>(4000, 7));
    // Name rule 1 names outputs by position in the batch, as the expected lines show: the WAV
    // given first becomes Track1.
    ConvertRun run = convert({"--to", "wav", "--out", out.string(), "--name-rule", "1",
                              testsupport::fixture("sine_22050_mono.wav").string(),
                              testsupport::fixture("sine_44100_stereo.wv").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.lines, (std::vector<std::string>{(out / "Track1.wav").string(),
                                                   (out / "Track2.wav").string()}));

    // The probe refuses the broken file; nothing is converted and the status says so.
    run = convert({"--to", "wav", "--out", out.string(), (dir / "broken.flac").string()});
    // Status 1 marks a failed conversion, apart from the status 2 of a usage error in the next
    // test.
    EXPECT_EQ(run.status, 1);
    // The message must name the file that failed.
    EXPECT_NE(run.err.find((dir / "broken.flac").string()), std::string::npos) << run.err;
    EXPECT_TRUE(run.lines.empty());
}

TEST_F(ConvertCommandTest, RejectsBadArguments) {
    // Each list is wrong in a different way: no --to, an unknown kind, no source, an unknown name
    // rule, an unknown option, and a --jobs of 0, of 65, with trailing letters, or empty.
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"x.wav"},
                                               {"--to", "aiff", "x.wav"},
                                               {"--to", "wav"},
                                               {"--to", "wav", "--name-rule", "2", "x.wav"},
                                               {"--to", "wav", "--bogus", "x.wav"},
                                               {"--to", "wav", "--jobs", "0", "x.wav"},
                                               {"--to", "wav", "--jobs", "65", "x.wav"},
                                               {"--to", "wav", "--jobs", "2x", "x.wav"},
                                               {"--to", "wav", "--jobs", "", "x.wav"}}) {
        ConvertRun run = convert(args);
        // Status 2 marks a usage error; the list's last argument shows which list failed.
        EXPECT_EQ(run.status, 2) << args.back();
        // The usage text must be printed for every bad list.
        EXPECT_NE(run.err.find("用法: quillatone-cli convert"), std::string::npos) << run.err;
        // The kinds come from the output kinds' table.
        EXPECT_NE(run.err.find("--to wav|mp3|wma|ogg|ape|flac|opus|m4a "), std::string::npos);
    }
}

// Every regular file under `root` (symlinks not followed) with its bytes.
std::map<std::string, std::vector<std::uint8_t>> snapshot(const fs::path& root) {
    // Keys are paths relative to root, so snapshots of the same folder taken before and after a
    // run compare by name.
    std::map<std::string, std::vector<std::uint8_t>> files;
    // The iterator's default options do not descend into directory symlinks, and symlinked files
    // are skipped, so a link to a source folder does not count its files twice.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && !entry.is_symlink())
            files[fs::relative(entry.path(), root).string()] = testsupport::readBytes(entry.path());
    return files;
}

// Runs the CLI in `dir` with relative paths; the outputs it prints come back relative to `dir`.
ConvertRun convertIn(const fs::path& dir, const std::vector<std::string>& args,
                     const std::string& prefix = "") {
    // Unlike the fixture's convert, a missing QUILLATONE_CLI is not reported here; the shell then
    // looks up quillatone-cli by name.
    const char* cli = std::getenv("QUILLATONE_CLI");
    std::ofstream(dir / "empty.ini").close();
    // prefix runs in the same shell before the cd, so a caller can set limits such as ulimit that
    // hold for the CLI alone.
    std::string command = prefix + "cd " + testsupport::shellQuote(dir.string()) + " && " +
                          testsupport::shellQuote(cli ? cli : "quillatone-cli") +
                          " convert --settings empty.ini";
    for (const auto& arg : args) command += " " + testsupport::shellQuote(arg);
    ConvertRun run;
    std::istringstream out(testsupport::runCommand(
        command + " 2>" + testsupport::shellQuote((dir / "err").string()), &run.status));
    // The CLI prints absolute paths, and canonical resolves any links in the temporary folder's
    // path so the prefix matches them; for example, /tmp/x/out/a.wav becomes out/a.wav when dir
    // resolves to /tmp/x. Lines outside root pass through unchanged.
    const std::string root = fs::canonical(dir).string() + "/";
    for (std::string line; std::getline(out, line);)
        run.lines.push_back(line.rfind(root, 0) == 0 ? line.substr(root.size()) : line);
    std::ifstream err(dir / "err", std::ios::binary);
    run.err.assign(std::istreambuf_iterator<char>(err), {});
    // The capture is removed so it cannot show up in a snapshot taken after the run.
    fs::remove(dir / "err");
    return run;
}

// Creates the parent folders and overwrites any existing file, so a setup can be laid over a tree
// that is already there.
void copyTo(const std::string& fixture, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(testsupport::fixture(fixture), to, fs::copy_options::overwrite_existing);
}

// No temporary file of ours is left in `folder`.
void expectNoLeftovers(const fs::path& folder) {
    // Only the folder's top level is checked; any name starting with .quillatone- counts as a
    // leftover.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().rfind(".quillatone-", 0), std::string::npos)
            << entry.path();
}

// One row of the safety table: setup builds the tree, and printed lists the expected outputs in
// order. The folder of the first printed path is where leftovers are looked for.
struct SafetyCase {
    const char* name;
    std::function<void(const fs::path&)> setup;
    std::vector<std::string> args;
    std::vector<std::string> printed;  // relative to the case's folder
    int status;
    const char* message;  // in standard error; "" for none
};

// Outputs never replace an input of the batch, nor each other; every input and every file
// there before stays byte-identical.
TEST(ConvertSafetyTest, OutputsNeverReplaceInputsOrEachOther) {
    // Two sources in src, plus alias, a relative symlink to src, so the same folder can be named
    // two ways.
    auto sources = [](const fs::path& d) {
        copyTo("sine_22050_mono.wav", d / "src/a.wav");
        copyTo("sine_44100_stereo.ape", d / "src/b.ape");
        fs::create_directory_symlink("src", d / "alias");
    };
    // Two sources with one stem in different folders and with different audio, so colliding
    // outputs can be told apart.
    auto twoSameNames = [](const fs::path& d) {
        copyTo("sine_44100_stereo.flac", d / "d1/x.flac");
        copyTo("surround_48000_51.flac", d / "d2/x.flac");
    };
    // A CUE sheet over img.wav whose two tracks are both titled img, so the track outputs collide
    // with the image's own name.
    auto sheet = [](const fs::path& d) {
        copyTo("sine_44100_stereo.wav", d / "img/img.wav");
        std::ofstream(d / "img/img.cue") << "FILE \"img.wav\" WAVE\n"
                                            "  TRACK 01 AUDIO\n    TITLE \"img\"\n"
                                            "    INDEX 01 00:00:00\n"
                                            "  TRACK 02 AUDIO\n    TITLE \"img\"\n"
                                            "    INDEX 01 00:01:00\n";
    };
    // Titles with a bell, a tab and an escape sequence, and 300-byte titles that do not fit a
    // 255-byte file name once .wav is added.
    auto hostileTitles = [](const fs::path& d) {
        copyTo("sine_44100_stereo.wav", d / "img/img.wav");
        std::string longTitle;
        for (int i = 0; i < 150; ++i) longTitle += "é";  // 300 bytes
        std::ofstream(d / "img/t.cue") << "FILE \"img.wav\" WAVE\n"
                                          "  TRACK 01 AUDIO\n    TITLE \"A\aB\tC\x1b[31m\"\n"
                                          "    INDEX 01 00:00:00\n"
                                          "  TRACK 02 AUDIO\n    TITLE \"" +
                                              longTitle +
                                              "\"\n    INDEX 01 00:01:00\n"
                                              "  TRACK 03 AUDIO\n    TITLE \"" +
                                              longTitle + "\"\n    INDEX 01 00:02:00\n";
    };
    std::string fitted, fittedSecond;
    // é takes two bytes in UTF-8: 125 of them make 250 bytes, and with .wav that is 254. The
    // second long title also needs " (2)", so it is cut to 123 (246 bytes), and with " (2).wav"
    // that is 254 again.
    for (int i = 0; i < 125; ++i) fitted += "é";        // 250 bytes + ".wav" fit in 255
    for (int i = 0; i < 123; ++i) fittedSecond += "é";  // 246 bytes + " (2).wav"
    // Each control character becomes an underscore (A_B_C_[31m). An output whose name is already
    // held by an existing file or an earlier row gets " (2)", " (3)" and so on, whether the folder
    // is named directly, through alias, or with ./ and a trailing /.
    const SafetyCase cases[] = {
        {"CUE titles with control characters and too long for a name",
         hostileTitles,
         {"--to", "wav", "--out", "out", "img/t.cue"},
         {"out/A_B_C_[31m.wav", "out/" + fitted + ".wav", "out/" + fittedSecond + " (2).wav"},
         0,
         ""},
        {"into the source's folder",
         sources,
         {"--to", "wav", "--out", "src", "src/a.wav"},
         {"src/a (2).wav"},
         0,
         ""},
        {"APE into its own folder",
         sources,
         {"--to", "ape", "--out", "src", "src/b.ape"},
         {"src/b (2).ape"},
         0,
         ""},
        {"the folder through a symlink",
         sources,
         {"--to", "wav", "--out", "alias", "src/a.wav"},
         {"alias/a (2).wav"},
         0,
         ""},
        {"the folder spelled with ./",
         sources,
         {"--to", "wav", "--out", "./src/.", "./src/a.wav"},
         {"src/a (2).wav"},
         0,
         ""},
        {"two rows of one name",
         twoSameNames,
         {"--to", "wav", "--out", "out", "d1/x.flac", "d2/x.flac"},
         {"out/x.wav", "out/x (2).wav"},
         0,
         ""},
        {"CUE tracks named as their image",
         sheet,
         {"--to", "wav", "--out", "img", "img/img.cue"},
         {"img/img (2).wav", "img/img (3).wav"},
         0,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own temporary folder, so setups never see one another's files.
        testsupport::TempDir dir;
        c.setup(dir.path());
        // Taken before the run, so every file that was there, inputs included, can be compared
        // byte for byte afterwards.
        const auto before = snapshot(dir.path());
        ConvertRun run = convertIn(dir.path(), c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.lines, c.printed) << run.err;
        for (const auto& [name, bytes] : before)
            EXPECT_TRUE(testsupport::readBytes(dir.path() / name) == bytes) << name;
        for (const auto& printed : run.lines)
            EXPECT_TRUE(fs::is_regular_file(dir.path() / printed));
        if (run.lines.size() == 2) {  // each row its own audio
            EXPECT_FALSE(testsupport::readBytes(dir.path() / run.lines[0]) ==
                         testsupport::readBytes(dir.path() / run.lines[1]));
        }
        // Leftovers are looked for only in the folder of the first expected output.
        expectNoLeftovers(dir.path() / fs::path(c.printed.front()).parent_path());
    }
}

// A symlink at the output name is replaced, never followed; two programs writing one name
// each leave a whole file.
TEST(ConvertSafetyTest, OutputsTakeTheirNameWhole) {
    testsupport::TempDir dir;
    const fs::path d = dir.path();
    copyTo("sine_44100_stereo.wav", d / "one/x.wav");
    copyTo("noise_32000_mono.wav", d / "two/x.wav");
    fs::create_directories(d / "out");
    std::ofstream(d / "target.txt") << "not an output";
    // A relative link: from out/ it resolves to target.txt, so an output written through it would
    // change that file.
    fs::create_symlink("../target.txt", d / "out/x.ape");

    ConvertRun run = convertIn(d, {"--to", "ape", "--out", "out", "one/x.wav"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The link itself must have been replaced by a regular output file.
    EXPECT_FALSE(fs::is_symlink(d / "out/x.ape"));
    // target.txt keeps its 13 original bytes.
    EXPECT_EQ(snapshot(d)["target.txt"],
              std::vector<std::uint8_t>(
                  {'n', 'o', 't', ' ', 'a', 'n', ' ', 'o', 'u', 't', 'p', 'u', 't'}));
    const auto first = testsupport::readBytes(d / "out/x.ape");
    // An output from the other source, written elsewhere, gives the second set of bytes a whole
    // file may hold.
    ASSERT_EQ(convertIn(d, {"--to", "ape", "--out", "ref", "two/x.wav"}).status, 0);
    const auto second = testsupport::readBytes(d / "ref/x.ape");

    // Both at once, several times: the name always holds one of the two files.
    for (int round = 0; round < 3; ++round) {
        // Both CLIs start in the background in one shell, and wait holds until both have ended;
        // their statuses are not checked, only what the shared name holds.
        std::string both = "cd " + testsupport::shellQuote(d.string()) + " && ";
        const char* cli = std::getenv("QUILLATONE_CLI");
        for (const char* source : {"one/x.wav", "two/x.wav"})
            both += testsupport::shellQuote(cli) +
                    " convert --settings empty.ini --to ape --out out " + source +
                    " >/dev/null 2>&1 & ";
        int status = -1;
        testsupport::runCommand(both + "wait", &status);
        const auto now = testsupport::readBytes(d / "out/x.ape");
        EXPECT_TRUE(now == first || now == second) << "a mix of both, round " << round;
    }
    expectNoLeftovers(d / "out");
}

// A row that delivers no audio, or far less than its header promised, fails naming the file
// and leaves no output; the batch's other rows and files are untouched.
TEST(ConvertSafetyTest, DecodeFailuresAreFailures) {
    struct Cut {
        const char* name;
        const char* fixture;
        std::uintmax_t keep;  // bytes kept of the fixture
    };
    // Cuts keep 200 bytes of the APE fixture, then 60000 of it, then 30000 of the FLAC fixture.
    const Cut cuts[] = {
        {"header-only APE", "sine_44100_stereo.ape", 200},
        {"truncated APE", "sine_44100_stereo.ape", 60000},
        {"truncated FLAC", "sine_44100_stereo.flac", 30000},
    };
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.name);
        testsupport::TempDir dir;
        const fs::path d = dir.path();
        copyTo("sine_22050_mono.wav", d / "good.wav");
        // Copied through src/bad and renamed, so the cut file carries its fixture's extension, for
        // example bad.ape; src is then removed so only good.wav and the bad file are left in the
        // folder.
        copyTo(cut.fixture, d / "src/bad");
        const std::string bad = "bad" + fs::path(cut.fixture).extension().string();
        fs::rename(d / "src/bad", d / bad);
        fs::resize_file(d / bad, cut.keep);
        fs::remove(d / "src");
        const auto before = snapshot(d);
        ConvertRun run = convertIn(d, {"--to", "wav", "--out", "out", "good.wav", bad});
        EXPECT_EQ(run.status, 1);
        // The good source still converts and is printed, so one failing row does not stop the
        // batch.
        EXPECT_EQ(run.lines, std::vector<std::string>{"out/good.wav"});
        // Standard error must carry the bad file's name followed by the decode-failure message.
        EXPECT_NE(run.err.find(bad + " 解码失败"), std::string::npos) << run.err;
        // The failure must not be reported with the message for a file no decoder accepts.
        EXPECT_EQ(run.err.find("没有能解码此文件的解码器"), std::string::npos) << run.err;
        // No partial output is left under the bad file's name.
        EXPECT_FALSE(fs::exists(d / "out" / (fs::path(bad).stem().string() + ".wav")));
        for (const auto& [name, bytes] : before)
            EXPECT_TRUE(testsupport::readBytes(d / name) == bytes) << name;
        expectNoLeftovers(d / "out");
    }
}

// The size an APE output had before its tag: the tag's footer tells how much was appended.
std::uintmax_t sizeBeforeApeTag(const std::vector<std::uint8_t>& file) {
    // The last 32 bytes are read as the tag footer; without the APETAGEX mark the whole file
    // counts as audio. The file must hold at least 32 bytes.
    const std::uint8_t* footer = file.data() + file.size() - 32;
    if (std::string(footer, footer + 8) != "APETAGEX") return file.size();
    // Reads a little-endian 32-bit field at the given offset in the footer.
    auto le32 = [&](int at) {
        return std::uint32_t(footer[at]) | std::uint32_t(footer[at + 1]) << 8 |
               std::uint32_t(footer[at + 2]) << 16 | std::uint32_t(footer[at + 3]) << 24;
    };
    // The field at offset 12 is subtracted as the tag's size, and the top flag bit at offset 20
    // takes off 32 more for a header. For example, a 50000-byte file with a 1000-byte tag and a
    // header gives 50000 - 1000 - 32 = 48968.
    bool header = (le32(20) & 0x80000000u) != 0;
    return file.size() - le32(12) - (header ? 32 : 0);
}

// A disk that fills up in the tag step: the output stays as it was before the tags, and the
// failed tag write makes the exit status 1.
TEST(ConvertSafetyTest, AFailedTagStepLeavesTheAudioAndFails) {
    testsupport::TempDir dir;
    const fs::path d = dir.path();
    // A title long enough that the tag spans several blocks of the limit below.
    testsupport::runCommand(
        "ffmpeg -v error -i " +
        testsupport::shellQuote(testsupport::fixture("sine_44100_stereo_cbr.mp3").string()) +
        " -c copy -metadata title=" + std::string(30000, 'T') + " " +
        testsupport::shellQuote((d / "song.mp3").string()));
    // A run without limits gives the full output, and from its tag footer, the number of bytes the
    // audio takes.
    ConvertRun reference = convertIn(d, {"--to", "ape", "--out", "ref", "song.mp3"});
    ASSERT_EQ(reference.status, 0) << reference.err;
    const auto full = testsupport::readBytes(d / "ref/song.ape");
    const std::uintmax_t audio = sizeBeforeApeTag(full);
    // Files may grow past the audio (the encoder reserves room for its seek table while it
    // writes) but not to the tag's end.
    const std::uintmax_t room = audio + 8192;
    // The limit must fall at least one block short of the full file, or the tag step could
    // succeed.
    ASSERT_LT(room + 512, full.size()) << "the tag is too small for the test";
    // ulimit -f counts 512-byte blocks, so room / 512 rounds down to whole blocks. trap '' XFSZ
    // ignores SIGXFSZ, so a write past the limit fails with an error instead of killing the CLI.
    const std::string limit = "trap '' XFSZ; ulimit -f " + std::to_string(room / 512) + "; ";
    ConvertRun run = convertIn(d, {"--to", "ape", "--out", "out", "song.mp3"}, limit);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_FALSE(run.err.empty());
    const auto left = testsupport::readBytes(d / "out/song.ape");
    // What is left must equal the reference output up to the end of its audio, with no part of a
    // tag.
    EXPECT_TRUE(left == std::vector<std::uint8_t>(full.begin(), full.begin() + audio))
        << left.size() << " bytes, " << audio << " before the tag";
    expectNoLeftovers(d / "out");
}

// An output that cannot take its name says why, as the system tells it, and leaves nothing.
TEST(ConvertSafetyTest, AnOutputThatCannotBeCreatedSaysWhy) {
    for (const char* kind : {"wav", "ape"}) {
        SCOPED_TRACE(kind);
        testsupport::TempDir dir;
        const fs::path d = dir.path();
        copyTo("sine_22050_mono.wav", d / "a.wav");
        fs::create_directories(d / "out" / (std::string("a.") + kind));  // a folder in the way
        ConvertRun run = convertIn(d, {"--to", kind, "--out", "out", "a.wav"});
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.lines.empty());
        // The expected message holds the canonical output path followed by a full-width colon,
        // then the reason the system gives.
        const std::string prefix =
            "无法创建文件 " + (fs::canonical(d) / "out" / (std::string("a.") + kind)).string() +
            "：";
        const auto at = run.err.find(prefix);
        ASSERT_NE(at, std::string::npos) << run.err;
        // The character right after the prefix must not end the line, so some reason follows it.
        EXPECT_NE(run.err[at + prefix.size()], '\n') << "no reason given";
        expectNoLeftovers(d / "out");
    }
}

// A folder converts its files and sheets in name order; beside their sources the outputs replace
// nothing; a track's title keeps its dots.
TEST(ConvertBesideSourceTest, AFolderConvertsBesideItsSources) {
    testsupport::TempDir dir;
    const fs::path d = dir.path();
    copyTo("sine_22050_mono.wav", d / "album/b.wav");
    copyTo("noise_32000_mono.ogg", d / "album/cd2/a.ogg");
    copyTo("sine_44100_stereo.flac", d / "album/disc.flac");
    copyTo("sine_22050_mono.wav", d / "album/cd2/a.wav");
    std::ofstream(d / "album/disc.cue")
        << "FILE \"disc.flac\" WAVE\nTRACK 01 AUDIO\nTITLE \"Vol. 1\"\nINDEX 01 00:00:00\n"
           "TRACK 02 AUDIO\nTITLE \"Vol. 2\"\nINDEX 01 00:01:00\n";
    // Each output goes in its source's folder. Files and sheets run in name order: b.wav, cd2,
    // disc.cue, then disc.flac. The sheet's tracks are named by their titles, dots kept.
    ConvertRun run = convertIn(d, {"--to", "wav", "--out-beside-source", "album"});
    EXPECT_EQ(run.status, 0) << run.err;
    // In cd2, a.ogg comes first and takes "a (2)" because a.wav already exists there; a.wav then
    // takes "a (3)".
    EXPECT_EQ(run.lines,
              (std::vector<std::string>{"album/b (2).wav", "album/cd2/a (2).wav",
                                        "album/cd2/a (3).wav", "album/Vol. 1.wav",
                                        "album/Vol. 2.wav", "album/disc.wav"}));
    // The existing a.wav beside its sources is left byte-identical.
    EXPECT_EQ(testsupport::readBytes(d / "album/cd2/a.wav"),
              testsupport::readBytes(testsupport::fixture("sine_22050_mono.wav")));
    EXPECT_FALSE(fs::exists(d / "output"));

    // Beside-source output and --out together are a usage error.
    run = convertIn(d, {"--to", "wav", "--out-beside-source", "--out", "x", "album"});
    EXPECT_EQ(run.status, 2);
}

// The playlists the settings ask for: readable by other programs' parsers, every entry an
// output that exists, the source that failed not listed.
TEST(ConvertPlaylistTest, PlaylistsNameTheOutputsWritten) {
    testsupport::TempDir dir;
    const fs::path d = dir.path();
    // A name with a space and non-ASCII letters, and one with a percent sign, check how entries
    // are written for other programs' parsers.
    copyTo("sine_22050_mono.wav", d / "歌 一.wav");
    copyTo("sine_44100_stereo.flac", d / "song%2.flac");
    // 3000 bytes all set to 0x55, which the convert fails on, making the status 1.
    testsupport::writeBytes(d / "broken.mp3", std::vector<std::uint8_t>(3000, 0x55));
    // Turns on both PLS and M3U playlists with a custom base name.
    std::ofstream(d / "settings.ini") << "[misc]\npls=1\nm3u=1\nplsname=播放列表\n";
    const char* cli = std::getenv("QUILLATONE_CLI");
    int status = -1;
    const std::string printed = testsupport::runCommand(
        "cd " + testsupport::shellQuote(d.string()) + " && " +
            testsupport::shellQuote(cli ? cli : "quillatone-cli") +
            " convert --settings settings.ini --to wav --out out '歌 一.wav' broken.mp3 "
            "song%2.flac 2>/dev/null",
        &status);
    EXPECT_EQ(status, 1);
    const std::string out = fs::canonical(d / "out").string() + "/";
    // broken.mp3 prints nothing; the two that convert print in argument order.
    EXPECT_EQ(printed, out + "歌 一.wav\n" + out + "song%2.wav\n");

    // checkPlaylists gives back the number of entries it found; 2 means the failed source is not
    // listed.
    EXPECT_EQ(testsupport::checkPlaylists(out + "播放列表.pls", out + "播放列表.m3u"), "2\n");
}

std::string fileText(const fs::path& file) {
    // Binary read, so the text compares byte for byte.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A --settings that names no file is a usage error, as for every command; a damaged one is
// said on standard error and its good keys still count.
TEST(ConvertSettingsFileTest, MissingIsAnErrorDamagedIsSaidAndUsed) {
    testsupport::TempDir dir;
    const fs::path d = dir.path();
    copyTo("sine_22050_mono.wav", d / "a.wav");
    // normvalue=abc is the damaged key; channel=1 and freq=3 under [wav] are well formed and must
    // still apply.
    std::ofstream(d / "damaged.ini") << "[output]\nnormvalue=abc\n[wav]\nchannel=1\nfreq=3\n";
    const char* cli = std::getenv("QUILLATONE_CLI");
    const std::string run = "cd " + testsupport::shellQuote(d.string()) + " && " +
                            testsupport::shellQuote(cli ? cli : "quillatone-cli") +
                            " convert --to wav --out out a.wav --settings ";
    int status = -1;
    // A --settings naming no file gives status 2 with that name on standard error, and nothing is
    // converted.
    testsupport::runCommand(run + "absent.ini 2>err", &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(fileText(d / "err").find("absent.ini"), std::string::npos);
    EXPECT_FALSE(fs::exists(d / "out"));

    testsupport::runCommand(run + "damaged.ini 2>err", &status);
    // The damaged file still converts with status 0 and quotes the bad value on standard error.
    EXPECT_EQ(status, 0);
    EXPECT_NE(fileText(d / "err").find("'abc'"), std::string::npos);
    const std::string probed = testsupport::runCommand(
        "ffprobe -v error -show_entries stream=sample_rate,channels -of csv=p=0 " +
        testsupport::shellQuote((d / "out" / "a.wav").string()));
    EXPECT_EQ(probed, "24000,2\n");  // freq=3 and channel=1 of the damaged file
}

// The same sources in two folders, converted with one job and with four: the same printed
// lines, messages, exit status and files, names of colliding outputs and a source that fails
// midway included.
TEST(ConvertJobsTest, AnyNumberOfJobsPrintsAndWritesTheSame) {
    testsupport::TempDir dir;
    // Builds the same tree under each root: three sources with stem a across src and sub, four
    // other good sources, and a cut-short WAV.
    auto prepare = [&](const fs::path& root) {
        copyTo("sine_44100_stereo.flac", root / "src/a.flac");
        copyTo("sine_44100_stereo.wav", root / "src/a.wav");  // "a" again
        copyTo("noise_32000_mono.ogg", root / "src/b.ogg");
        copyTo("sine_22050_mono_cbr.mp3", root / "src/c.mp3");
        copyTo("tagged_22050_mono.wma", root / "src/e.wma");
        copyTo("surround_48000_51.flac", root / "src/f.flac");
        copyTo("sine_44100_stereo.ape", root / "sub/a.ape");  // and again
        // Cut short: its header promises twice what it holds.
        auto whole = testsupport::readBytes(testsupport::fixture("sine_44100_stereo.wav"));
        // Halving the file leaves a header that promises twice the data it holds, so d.wav fails
        // midway through the batch.
        whole.resize(whole.size() / 2);
        testsupport::writeBytes(root / "src/d.wav", whole);
    };
    for (const char* kind : {"mp3", "ogg", "ape"}) {
        SCOPED_TRACE(kind);
        std::vector<ConvertRun> runs;
        std::vector<std::map<std::string, std::vector<std::uint8_t>>> files;
        for (const char* jobs : {"1", "4"}) {
            const fs::path root = dir / (std::string(kind) + "-" + jobs);
            prepare(root);
            runs.push_back(
                convertIn(root, {"--to", kind, "--jobs", jobs, "--out", "out", "src", "sub/a.ape"}));
            const std::string prefix = fs::canonical(root).string();
            // Replaces every copy of the root's canonical path with <dir>, so text from the two
            // roots can be compared.
            auto relative = [&](std::string text) {
                for (std::size_t at; (at = text.find(prefix)) != std::string::npos;)
                    text.replace(at, prefix.size(), "<dir>");
                return text;
            };
            runs.back().err = relative(runs.back().err);
            files.push_back(snapshot(root / "out"));
            for (auto& [name, bytes] : files.back()) {
                // OGG outputs are compared with their stream serials removed, since those need not
                // match between runs. PLS text has the root replaced, since it names outputs by
                // their paths.
                if (name.ends_with(".ogg")) bytes = testsupport::withoutOggSerials(bytes);
                if (name.ends_with(".pls")) {
                    const std::string text = relative({bytes.begin(), bytes.end()});
                    bytes.assign(text.begin(), text.end());
                }
            }
            expectNoLeftovers(root / "out");
        }
        // The cut-short d.wav fails and makes the status 1; its path must appear on standard
        // error.
        EXPECT_EQ(runs[0].status, 1);
        EXPECT_NE(runs[0].err.find("<dir>/src/d.wav"), std::string::npos) << runs[0].err;
        const std::string ext = std::string(".") + kind;
        // Outputs print in source order: src's files by name, with a.wav as "a (2)" and d.wav
        // missing, then sub/a.ape as "a (3)".
        EXPECT_EQ(runs[0].lines,
                  (std::vector<std::string>{"out/a" + ext, "out/a (2)" + ext, "out/b" + ext,
                                            "out/c" + ext, "out/e" + ext, "out/f" + ext,
                                            "out/a (3)" + ext}));
        EXPECT_EQ(runs[0].status, runs[1].status);
        EXPECT_EQ(runs[0].lines, runs[1].lines);
        EXPECT_EQ(runs[0].err, runs[1].err);
        EXPECT_EQ(files[0].size(), 8u);  // seven outputs and the PLS playlist
        // Every output's bytes and the playlist's match between one job and four.
        EXPECT_TRUE(files[0] == files[1]);
    }
}

}  // namespace
