/*
 * Runs the built quillatone-cli (named by QUILLATONE_CLI) through a shell with probe, info,
 * --version and --help, and checks its exit status, standard output and standard error byte for
 * byte. The CliTest fixture owns a temporary directory that holds the inputs the tests write and
 * the captured standard error. run builds a quoted command line and reads the error file back.
 * parse hands JSON output to Python's json module and rebuilds it as ordered key/value rows, so
 * key order and exact JSON escaping can be compared. In these tests status 0 is success, 1 a
 * rejected input and 2 a usage error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/text_codec.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// status starts at -1 and is passed by pointer to testsupport::runCommand.
struct CliRun {
    std::string out;
    std::string err;
    int status = -1;
};

// One JSON object as key -> the value's JSON text (as Python writes it back), keys in order.
using JsonRow = std::vector<std::pair<std::string, std::string>>;

class CliTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;

    // Standard output is returned by runCommand, while standard error goes through a `2>`
    // redirection into dir/err and is read back in binary, so the two streams are checked apart.
    // Each call's redirection truncates that file, so no earlier message leaks into a later run.
    // Each argument is shell-quoted, so spaces and quotes in paths reach the program unchanged.
    // When the variable is unset a failure is recorded and the bare name is tried.
    CliRun run(const std::vector<std::string>& args) {
        const char* cli = std::getenv("QUILLATONE_CLI");
        EXPECT_NE(cli, nullptr) << "QUILLATONE_CLI names the built quillatone-cli";
        std::string command = testsupport::shellQuote(cli ? cli : "quillatone-cli");
        for (const auto& arg : args) command += " " + testsupport::shellQuote(arg);
        CliRun r;
        r.out = testsupport::runCommand(
            command + " 2>" + testsupport::shellQuote((dir / "err").string()), &r.status);
        std::ifstream in(dir / "err", std::ios::binary);
        r.err.assign(std::istreambuf_iterator<char>(in), {});
        return r;
    }

    // Parses JSON output with Python's parser: an object or an array of objects.
    std::vector<JsonRow> parse(const std::string& json) {
        std::ofstream(dir / "out.json", std::ios::binary) << json;
        const char* script =
            "import json,sys\n"
            "d=json.load(open(sys.argv[1],encoding='utf-8'))\n"
            "for i,o in enumerate(d if isinstance(d,list) else [d]):\n"
            "  for k,v in o.items(): print(i, k, json.dumps(v,ensure_ascii=False), sep='\\t')\n";
        int status = 0;
        std::string lines =
            testsupport::runCommand("/usr/bin/python3 -c " + testsupport::shellQuote(script) + " " +
                                        testsupport::shellQuote((dir / "out.json").string()),
                                    &status);
        // A nonzero status from Python means the text did not parse; the raw output is shown with
        // the failure.
        EXPECT_EQ(status, 0) << "not valid JSON:\n" << json;
        std::vector<JsonRow> rows;
        std::istringstream in(lines);
        for (std::string line; std::getline(in, line);) {
            // The value runs from the second tab to the end of the line, and json.dumps escapes
            // tabs and newlines inside strings, so they cannot split a line. For example
            // "1\tcaption\t\"First\"" adds caption with the value "First", quotes included, to
            // rows[1].
            auto tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
            std::size_t index = std::stoul(line.substr(0, tab1));
            // rows grows to the highest index seen; an empty array yields no rows at all.
            if (rows.size() <= index) rows.resize(index + 1);
            rows[index].emplace_back(line.substr(tab1 + 1, tab2 - tab1 - 1), line.substr(tab2 + 1));
        }
        return rows;
    }

    static std::map<std::string, std::string> asMap(const JsonRow& row) {
        return {row.begin(), row.end()};
    }
    // keys keeps the output order, which asMap loses, so the key order can be compared exactly.
    static std::vector<std::string> keys(const JsonRow& row) {
        std::vector<std::string> out;
        for (const auto& [key, value] : row) out.push_back(key);
        return out;
    }
};

TEST_F(CliTest, VersionNamesTheLibrariesInUse) {
    auto r = run({"--version"});
    EXPECT_EQ(r.status, 0);
    // Each name is searched together with its trailing space, so the version text must print a
    // space right after each name.
    for (const char* library : {"quillatone-cli ", "FFmpeg ", "LAME ", "libvorbis ", "TagLib "})
        EXPECT_NE(r.out.find(library), std::string::npos) << library << " in\n" << r.out;
    // Converting plays nothing: the sound output's library is not the tool's.
    EXPECT_EQ(r.out.find("SDL"), std::string::npos) << r.out;
}

TEST_F(CliTest, ProbeListsFilesAndCueTracksAsJson) {
    fs::copy_file(testsupport::fixture("sine_44100_stereo.flac"), dir / "disc.flac");
    std::ofstream(dir / "disc.cue") << "FILE \"disc.flac\" WAVE\n"
                                       "TRACK 01 AUDIO\n TITLE \"First\"\n INDEX 01 00:00:00\n"
                                       "TRACK 02 AUDIO\n TITLE \"Second\"\n INDEX 01 00:01:30\n";
    fs::path wav = testsupport::fixture("sine_44100_stereo.wav");
    fs::path mp3 = testsupport::fixture("sine_44100_stereo_cbr.mp3");
    // Three arguments give four rows: the WAV, the two tracks of the cue sheet, then the MP3, in
    // argument order.
    CliRun r = run({"probe", "--json", wav.string(), (dir / "disc.cue").string(), mp3.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    auto rows = parse(r.out);
    ASSERT_EQ(rows.size(), 4u) << r.out;
    EXPECT_EQ(keys(rows[0]), (std::vector<std::string>{"caption", "length", "size", "type",
                                                       "folder", "image", "seconds", "bytes"}));

    auto file = asMap(rows[0]);
    EXPECT_EQ(file["caption"], "\"sine_44100_stereo.wav\"");
    EXPECT_EQ(file["length"], "\"00:03\"");
    // 3 s of 44.1 kHz 16-bit stereo is 529,200 bytes of samples; divided by 1024 that is about
    // 516.8, which is shown as 516kB.
    EXPECT_EQ(file["size"], "\"516kB\"");
    EXPECT_EQ(file["type"], "\"wav\"");
    EXPECT_EQ(file["folder"], "\"" + wav.parent_path().string() + "/\"");
    EXPECT_EQ(file["image"], "0");
    EXPECT_NEAR(std::stod(file["seconds"]), 3.0, 1e-9);
    EXPECT_EQ(file["bytes"], std::to_string(fs::file_size(wav)));

    auto first = asMap(rows[1]), second = asMap(rows[2]);
    EXPECT_EQ(first["caption"], "\"First\"");
    // A track's length is padded with a space to five characters, where the file row shows 00:03.
    EXPECT_EQ(first["length"], "\" 0:01\"");
    EXPECT_EQ(first["size"], "\"unknown\"");
    EXPECT_EQ(first["type"], "\"cue\"");
    EXPECT_EQ(first["folder"], "\"" + dir.path().string() + "/\"");
    EXPECT_EQ(first["image"], "11");
    // CUE times count 75 frames per second, so track 2 starts at 1 + 30/75 = 1.4 s; that is track
    // 1's length, and track 2 runs 3.0 - 1.4 = 1.6 s.
    EXPECT_NEAR(std::stod(first["seconds"]), 1.4, 1e-9);  // 1 s and 30 frames
    // A cue track has no size of its own: bytes is JSON null and the size text reads unknown.
    EXPECT_EQ(first["bytes"], "null");
    EXPECT_NEAR(std::stod(second["seconds"]), 1.6, 1e-6);  // to the end of the 3-second image
    EXPECT_EQ(second["bytes"], "null");

    EXPECT_EQ(asMap(rows[3])["type"], "\"mp3\"");
    EXPECT_EQ(asMap(rows[3])["image"], "1");
}

TEST_F(CliTest, ProbeTextLinesMessagesAndExitStatus) {
    fs::path wav = testsupport::fixture("sine_44100_stereo.wav");
    CliRun ok = run({"probe", wav.string()});
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.out,
              "sine_44100_stereo.wav\t00:03\t516kB\twav\t" + wav.parent_path().string() + "/\n");

    std::ofstream(dir / "fake.mp3") << "just text";
    // fake.mp3 is rejected, the WAV is added once, and its second copy is reported as already
    // added; only one text line is printed, and status is 1 because an input failed.
    CliRun bad = run({"probe", (dir / "fake.mp3").string(), wav.string(), wav.string()});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err,
              (dir / "fake.mp3").string() + " 是无效的！\n你已添加了 " + wav.string() + "\n");
    EXPECT_EQ(std::count(bad.out.begin(), bad.out.end(), '\n'), 1);

    std::ofstream(dir / "image.cue")
        << "FILE \"image.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
    // A cue sheet pointing at a BINARY file is refused, yet the JSON form still prints an empty
    // array rather than nothing.
    CliRun bin = run({"probe", "--json", (dir / "image.cue").string()});
    EXPECT_EQ(bin.status, 1);
    EXPECT_EQ(bin.err, "抱歉，不支持 bin 文件！\n");
    EXPECT_EQ(bin.out, "[]\n");

    // No file, a misspelled option and an option without its value are all usage errors: status 2
    // and nothing on standard output.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"probe"}, {"probe", "--jsn", wav.string()}, {"probe", "--settings"}}) {
        CliRun usage = run(args);
        EXPECT_EQ(usage.status, 2) << args.back();
        EXPECT_NE(usage.err.find("用法: quillatone-cli probe"), std::string::npos);
        EXPECT_EQ(usage.out, "");
    }
}

TEST_F(CliTest, InfoPrintsTheTagSet) {
    CliRun wma = run({"info", "--json", testsupport::fixture("tagged_22050_mono.wma").string()});
    EXPECT_EQ(wma.status, 0) << wma.err;
    auto rows = parse(wma.out);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(keys(rows[0]),
              (std::vector<std::string>{"nameText", "typeText", "pathText", "timeText", "sizeText",
                                        "infoText", "title", "artist", "album", "year", "genre",
                                        "comment", "tagKind", "tagPageShown", "tags"}));
    auto t = asMap(rows[0]);
    EXPECT_EQ(t["typeText"], "\"WMA\"");
    EXPECT_EQ(t["title"], "\"Wma Title\"");
    EXPECT_EQ(t["genre"], "\"Jazz Fusion\"");
    // The comment keeps the CR LF ending stored in the fixture.
    EXPECT_EQ(t["comment"], "\"A comment\\r\\n\"");
    EXPECT_EQ(t["tagKind"], "\"WmaAttributes\"");
    EXPECT_EQ(t["tagPageShown"], "true");

    fs::path wav = testsupport::fixture("sine_44100_stereo.wav");
    CliRun text = run({"info", wav.string()});
    EXPECT_EQ(text.status, 0);
    // Empty tags still print their key, followed by nothing.
    EXPECT_EQ(text.out, "nameText: sine_44100_stereo.wav\ntypeText: WAV\npathText: " +
                            wav.parent_path().string() +
                            "/\ntimeText: 00:03\nsizeText: 516kB\n"
                            "infoText: 44100 Hz 16 bit 立体声\ntitle: \nartist: \nalbum: \nyear: \n"
                            "genre: \ncomment: \ntagKind: RiffInfo\ntagPageShown: true\n");

    CliRun missing = run({"info", (dir / "nothing.wav").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("nothing.wav"), std::string::npos);
    // info takes exactly one file: two files, or none, are usage errors.
    EXPECT_EQ(run({"info", wav.string(), wav.string()}).status, 2);
    EXPECT_EQ(run({"info"}).status, 2);
}

// Reads the whole file in binary, so byte comparisons see every byte.
std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(CliTest, HostileInputsGiveOneMessageExitOneAndChangeNothing) {
    fs::copy_file(testsupport::fixture("sine_44100_stereo.wav"), dir / "disc.wav");
    std::ofstream(dir / "fake.mp3") << "just text";
    // A WAV whose "fmt " chunk was overwritten.
    std::string broken = fileBytes(dir / "disc.wav");
    // Bytes 12 to 19 follow "RIFF", its size and "WAVE"; overwriting them keeps the file's length
    // but leaves no readable chunk id and size there.
    broken.replace(12, 8, "junkjunk");
    std::ofstream(dir / "broken.wav", std::ios::binary) << broken;
    // Track 1 starts at 2 s and track 2 at 1 s, so track 1 would end before it begins, and track
    // 3's minutes lie far past the audio. Only track 2, from 1 s to the 3 s end, is printed as
    // 0:02, and the status is still 1.
    std::ofstream(dir / "times.cue")
        << "FILE \"disc.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:02:00\n"
           "TRACK 02 AUDIO\nINDEX 01 00:01:00\n"
           "TRACK 03 AUDIO\nINDEX 01 99999999999:00:00\n";
    std::ofstream(dir / "nofile.cue") << "TRACK 01 AUDIO\nINDEX 01 00:00:00\n";
    // A directory with a .cue name must be refused as unreadable rather than parsed.
    fs::create_directory(dir / "folder.cue");
    const std::string d = dir.path().string() + "/";

    struct Case {
        std::vector<std::string> args;
        std::string err;
        std::string out;
    };
    const Case cases[] = {
        {{"info", d + "fake.mp3"}, d + "fake.mp3 是无效的！\n", ""},
        {{"info", "--json", d + "broken.wav"}, d + "broken.wav 是无效的！\n", ""},
        {{"probe", d + "times.cue"},
         d + "times.cue 中第 1、3 "
             "个音轨的时间有误（格式不对、长度为零或负数，或超出音频文件的长度），未添加！\n",
         "\t 0:02\tunknown\tcue\t" + d + "\n"},
        {{"probe", d + "nofile.cue"},
         d + "nofile.cue 中没有 FILE 行，不知道音频文件在哪里！\n",
         ""},
        {{"probe", d + "folder.cue"}, d + "folder.cue 不是可读的 CUE 文件！\n", ""},
    };
    const std::string before = fileBytes(dir / "disc.wav");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        CliRun r = run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, c.out);
    }
    // No failing case may touch the files it read.
    EXPECT_EQ(fileBytes(dir / "disc.wav"), before);
    EXPECT_EQ(fileBytes(dir / "broken.wav"), broken);
}

TEST_F(CliTest, ControlCharactersInNamesReachTheTerminalEscaped) {
    fs::copy_file(testsupport::fixture("sine_44100_stereo.wav"), dir / "disc.wav");
    // The title holds ESC sequences, a BEL, a tab and a DEL.
    std::ofstream(dir / "ctl.cue") << "FILE \"disc.wav\" WAVE\nTRACK 01 AUDIO\n"
                                      "TITLE \"\x1b]0;owned\a\x1b[2J\tX\x7f\"\nINDEX 01 00:00:00\n";
    CliRun text = run({"probe", (dir / "ctl.cue").string()});
    EXPECT_EQ(text.status, 0) << text.err;
    // In text output each control byte becomes \xNN or \t, so no escape sequence reaches the
    // terminal. The caption ends at the first tab of the line, which is why the title's own tab
    // must come out escaped.
    EXPECT_EQ(text.out.substr(0, text.out.find('\t')), "\\x1b]0;owned\\x07\\x1b[2J\\tX\\x7f");
    // JSON keeps the exact title, escaped its own way.
    CliRun json = run({"probe", "--json", (dir / "ctl.cue").string()});
    EXPECT_EQ(asMap(parse(json.out).at(0))["caption"],
              "\"\\u001b]0;owned\\u0007\\u001b[2J\\tX\x7f\"");
}

TEST_F(CliTest, LegacyCodePageComesFromTheSettings) {
    fs::copy_file(testsupport::fixture("sine_44100_stereo.wav"), dir / "disc.wav");
    // The cue is written in Big5 bytes, so the title only comes back as UTF-8 through the codepage
    // named in the settings.
    std::ofstream(dir / "big5.cue", std::ios::binary) << textcodec::convert(
        "FILE \"disc.wav\" WAVE\nTRACK 01 AUDIO\nTITLE \"晚安\"\n"
        "INDEX 01 00:00:00\n",
        "UTF-8", "BIG5");
    std::ofstream(dir / "settings.ini") << "[misc]\ncodepage=BIG5\n";
    CliRun big5 =
        run({"probe", "--settings", (dir / "settings.ini").string(), (dir / "big5.cue").string()});
    EXPECT_EQ(big5.status, 0) << big5.err;
    EXPECT_EQ(big5.out.substr(0, big5.out.find('\t')), "晚安");

    // A --settings file that does not exist is a usage error, status 2, not a quiet fallback to
    // the defaults.
    CliRun noFile =
        run({"probe", "--settings", (dir / "absent.ini").string(), (dir / "big5.cue").string()});
    EXPECT_EQ(noFile.status, 2);
}

// The CLI speaks the locale's language: Chinese under C, POSIX, zh_* or no locale (as scripts
// written for it read), English under other languages; the JSON keys never change.
TEST_F(CliTest, UsageAndMessagesFollowTheLocale) {
    const char* cli = std::getenv("QUILLATONE_CLI");
    ASSERT_NE(cli, nullptr);
    const std::string missing = testsupport::shellQuote((dir / "missing.wav").string());
    // env -u removes LANG and LC_MESSAGES so that LC_ALL alone picks the language, and 2>&1 merges
    // both streams so usage text and error messages are searched together. The locale '' passes an
    // empty LC_ALL through the shell.
    auto run = [&](const std::string& locale, const std::string& args) {
        return testsupport::runCommand("env -u LANG -u LC_MESSAGES LC_ALL=" + locale + " " +
                                       testsupport::shellQuote(cli) + " " + args + " 2>&1");
    };
    EXPECT_TRUE(run("en_US.UTF-8", "--help").starts_with("Usage: quillatone-cli COMMAND"));
    EXPECT_TRUE(run("de_DE.UTF-8", "--help").starts_with("Usage: quillatone-cli COMMAND"));
    for (const char* locale : {"C", "POSIX", "zh_CN.UTF-8", "''"})
        EXPECT_TRUE(run(locale, "--help").starts_with("用法: quillatone-cli 命令")) << locale;
    // The same missing file is reported in Chinese under C and in English under en_US.
    EXPECT_NE(run("C", "info " + missing).find("missing.wav 不存在！"), std::string::npos);
    EXPECT_NE(run("en_US.UTF-8", "info " + missing).find("missing.wav doesn't exist."),
              std::string::npos);
    EXPECT_NE(run("en_US.UTF-8", "convert --to xyz x").find("quillatone-cli: unknown kind xyz"),
              std::string::npos);
    EXPECT_NE(run("C", "convert --to xyz x").find("quillatone-cli: 未知的格式 xyz"),
              std::string::npos);
    // So does the technical summary the core prepares.
    const std::string wav =
        testsupport::shellQuote(testsupport::fixture("sine_44100_stereo.wav").string());
    EXPECT_NE(run("en_US.UTF-8", "info " + wav).find("infoText: 44100 Hz 16 bit stereo\n"),
              std::string::npos);
}

}  // namespace
