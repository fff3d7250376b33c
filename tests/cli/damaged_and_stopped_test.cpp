// Sources that change format midway or were cut short, a file size limit, and signals: each
// case runs the CLI as a user would and checks the exit status, the message, and that every
// input (and every output made before) is byte-identical afterwards.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"
#include "support/tone_wav.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::string cli() {
    const char* path = std::getenv("QUILLATONE_CLI");
    EXPECT_NE(path, nullptr);
    return path ? path : "quillatone-cli";
}

struct CliRun {
    std::string out, err;
    int status = -1;
};

// Runs `quillatone-cli ARGS` in `dir` with the default settings, after the shell `prefix`.
CliRun runCli(const fs::path& dir, const std::vector<std::string>& args,
           const std::string& prefix = "") {
    std::ofstream(dir / "empty.ini").close();
    std::string command = prefix + "cd " + testsupport::shellQuote(dir.string()) + " && " +
                          testsupport::shellQuote(cli());
    for (const auto& arg : args) command += " " + testsupport::shellQuote(arg);
    command += " --settings empty.ini";
    CliRun run;
    run.out = testsupport::runCommand(
        command + " 2>" + testsupport::shellQuote((dir / "err.txt").string()), &run.status);
    std::ifstream err(dir / "err.txt", std::ios::binary);
    run.err.assign(std::istreambuf_iterator<char>(err), {});
    fs::remove(dir / "err.txt");
    return run;
}

// Every regular file under `root` with its bytes, the settings file and logs left out.
std::map<std::string, Bytes> snapshot(const fs::path& root) {
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().filename() != "empty.ini" &&
            entry.path().filename().string().rfind("child.", 0) != 0)
            files[fs::relative(entry.path(), root).string()] = testsupport::readBytes(entry.path());
    return files;
}

void expectUnchanged(const fs::path& root, const std::map<std::string, Bytes>& before) {
    for (const auto& [name, bytes] : before) {
        ASSERT_TRUE(fs::exists(root / name)) << name << " is gone";
        EXPECT_TRUE(testsupport::readBytes(root / name) == bytes) << name << " changed";
    }
}

// The hidden temporary files of the program in `folder`.
std::vector<std::string> leftovers(const fs::path& folder) {
    std::vector<std::string> names;
    if (!fs::is_directory(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".quillatone-", 0) == 0)
            names.push_back(entry.path().filename().string());
    return names;
}

void copyFixture(const char* name, const fs::path& to) {
    fs::copy_file(testsupport::fixture(name), to, fs::copy_options::overwrite_existing);
}

Bytes fixtureBytes(const char* name) {
    return testsupport::readBytes(testsupport::fixture(name));
}

Bytes joined(std::initializer_list<const char*> names) {
    Bytes bytes;
    for (const char* name : names) {
        Bytes more = fixtureBytes(name);
        bytes.insert(bytes.end(), more.begin(), more.end());
    }
    return bytes;
}

Bytes cut(Bytes bytes, double keep) {
    bytes.resize(static_cast<std::size_t>(static_cast<double>(bytes.size()) * keep));
    return bytes;
}

// The offsets of the MPEG audio frames of a plain MP3 (no ID3v2 tag in front).
std::vector<std::size_t> mp3Frames(const Bytes& mp3) {
    static const int kBitRates[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    std::vector<std::size_t> frames;
    for (std::size_t at = 0; at + 4 <= mp3.size();) {
        // MPEG-1 layer III at 44.1 kHz, as the fixtures are.
        if (mp3[at] != 0xFF || (mp3[at + 1] & 0xFE) != 0xFA) break;
        int index = mp3[at + 2] >> 4;
        if (index == 0 || index == 15) break;
        frames.push_back(at);
        at += 144 * kBitRates[index] * 1000 / 44100 + ((mp3[at + 2] >> 1) & 1);
    }
    return frames;
}

// The audio seconds of a 44-byte-header 16-bit stereo 44.1 kHz WAV.
double wavSeconds(const fs::path& wav) {
    return static_cast<double>(fs::file_size(wav) - 44) / 176400;
}

// MP3 frames switched to mono (the mode bits of their headers) at `every` n-th frame from 40.
Bytes monoFramesIn(const char* fixture, std::size_t every) {
    Bytes mp3 = fixtureBytes(fixture);
    auto frames = mp3Frames(mp3);
    EXPECT_GT(frames.size(), 100u);
    for (std::size_t i = 40; i < frames.size(); i += every) mp3[frames[i] + 3] |= 0xC0;
    return mp3;
}

// Streams that change layout or rate midway convert whole, at the right speed; damage that
// costs the decoder many frames is a decoding failure with its message, never a crash.
TEST(DamagedSourcesTest, FormatChangesMidStreamConvertAtTheRightSpeed) {
    struct Case {
        const char* name;
        const char* input;
        std::function<Bytes()> make;
        double seconds;  // 0: the row fails
    };
    const Case cases[] = {
        {"stereo MP3 then mono MP3 at half the rate", "joined.mp3",
         [] { return joined({"sine_44100_stereo_cbr.mp3", "sine_22050_mono_cbr.mp3"}); }, 5.0},
        {"chained Ogg: stereo, then mono at another rate", "chained.ogg",
         [] { return joined({"sine_44100_stereo.ogg", "noise_32000_mono.ogg"}); }, 5.0},
        {"MP3 with two frames switched to mono", "damaged.mp3",
         [] { return monoFramesIn("sine_44100_stereo_cbr.mp3", 40); }, 3.0},
        {"MP3 with every seventh frame switched to mono", "damaged.mp3",
         [] { return monoFramesIn("sine_44100_stereo_cbr.mp3", 7); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        testsupport::writeBytes(dir / c.input, c.make());
        const auto before = snapshot(dir.path());
        CliRun run = runCli(dir.path(), {"convert", "--to", "wav", "--out", "out", c.input});
        const fs::path output = dir / ("out/" + fs::path(c.input).stem().string() + ".wav");
        if (c.seconds > 0) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");
            ASSERT_TRUE(fs::exists(output));
            EXPECT_NEAR(wavSeconds(output), c.seconds, 0.1);
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.err.find(std::string(c.input) + " 解码失败"), std::string::npos)
                << run.err;
            EXPECT_FALSE(fs::exists(output));
        }
        expectUnchanged(dir.path(), before);
        EXPECT_TRUE(leftovers(dir / "out").empty());
    }
}

// A source whose header counts its samples and that holds fewer fails; an estimated length
// (from the bit rate) keeps its leeway.
TEST(DamagedSourcesTest, TruncatedSourcesOfExactLengthFail) {
    struct Case {
        const char* name;
        const char* input;
        std::function<Bytes()> make;
        int status;
        const char* message;  // in standard error
    };
    const auto cutFixture = [](const char* name, double keep) {
        return [=] { return cut(fixtureBytes(name), keep); };
    };
    const char* kStopped = "解码失败：解码在 ";
    const char* kCut = "处停止，文件在流的结尾之前被截断";
    const Case cases[] = {
        {"WAV whose data chunk promises 3 s and holds 0.3 s", "cut.wav",
         cutFixture("sine_44100_stereo.wav", 0.1), 1,
         "cut.wav 解码失败：解码在 00:00 处停止，文件头表明长度为 00:03"},
        {"FLAC at 81%", "cut.flac", cutFixture("sine_44100_stereo.flac", 0.81), 1, kStopped},
        {"Monkey's Audio at 81%", "cut.ape", cutFixture("sine_44100_stereo.ape", 0.81), 1,
         kStopped},
        {"WavPack at 81%", "cut.wv", cutFixture("sine_44100_stereo.wv", 0.81), 1, kStopped},
        {"MP3 with an Info frame at 81%", "cut.mp3", cutFixture("sine_44100_stereo_cbr.mp3", 0.81),
         1, kStopped},
        {"VBR MP3 with a Xing frame at 81%", "cut.mp3",
         cutFixture("tones_48000_stereo_vbr.mp3", 0.81), 1, kStopped},
        {"WMA at 81%", "cut.wma", cutFixture("sine_44100_stereo.wma", 0.81), 1, kStopped},
        {"Musepack at 81%", "cut.mpc", cutFixture("sine_44100_stereo.mpc", 0.81), 1, kStopped},
        // An Ogg stream's length comes from its last whole page, so a cut one is told by the
        // missing end-of-stream mark.
        {"Ogg Vorbis at 81%", "cut.ogg", cutFixture("sine_44100_stereo.ogg", 0.81), 1, kCut},
        {"Opus at 81%", "cut.opus", cutFixture("sine_44100_stereo.opus", 0.81), 1, kCut},
        {"Speex at 81%", "cut.spx", cutFixture("speech_16000_mono.spx", 0.81), 1, kStopped},
        {"ADTS AAC at 81%: an estimate", "cut.aac", cutFixture("sine_44100_stereo.aac", 0.81), 0,
         ""},
        {"MP3 without an Info frame at 81%: an estimate", "cut.mp3",
         [] {
             Bytes mp3 = fixtureBytes("sine_44100_stereo_cbr.mp3");
             auto frames = mp3Frames(mp3);
             Bytes plain(mp3.begin() + static_cast<long>(frames.at(1)), mp3.end());
             return cut(plain, 0.81);
         },
         0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        copyFixture("sine_22050_mono.wav", dir / "good.wav");
        testsupport::writeBytes(dir / c.input, c.make());
        const auto before = snapshot(dir.path());
        CliRun run = runCli(dir.path(), {"convert", "--to", "wav", "--out", "out", "good.wav",
                                      c.input});
        EXPECT_EQ(run.status, c.status) << run.err;
        if (*c.message) {
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        }
        const fs::path output = dir / ("out/" + fs::path(c.input).stem().string() + ".wav");
        EXPECT_EQ(fs::exists(output), c.status == 0);
        EXPECT_TRUE(fs::exists(dir / "out/good.wav"));
        expectUnchanged(dir.path(), before);
        EXPECT_TRUE(leftovers(dir / "out").empty());
    }
}

// The probe shows the size on disk and the length the file holds, not the header's promise.
TEST(DamagedSourcesTest, ProbeShowsWhatACutWavHolds) {
    testsupport::TempDir dir;
    testsupport::writeBytes(dir / "cut.wav", cut(fixtureBytes("sine_44100_stereo.wav"), 0.1));
    CliRun run = runCli(dir.path(), {"probe", "--json", "cut.wav"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string bytes = "\"bytes\": " + std::to_string(fs::file_size(dir / "cut.wav"));
    EXPECT_NE(run.out.find(bytes), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"seconds\": 0.29"), std::string::npos) << run.out;
}

// A file size limit (SIGXFSZ at its default) makes writes fail with EFBIG instead of killing
// the program: the output's step is undone and the file the user gave is whole.
TEST(FileSizeLimitTest, WritesBeyondTheLimitFailAndAreUndone) {
    testsupport::TempDir dir;
    copyFixture("sine_44100_stereo.flac", dir / "a.flac");
    copyFixture("sine_44100_stereo.ape", dir / "b.ape");
    fs::create_directory(dir / "out");
    const auto before = snapshot(dir.path());

    // The WAV output (0.5 MB) does not fit in 100 kB.
    CliRun run = runCli(dir.path(), {"convert", "--to", "wav", "--out", "out", "a.flac"},
                     "ulimit -f 200; ");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("文件超过了允许的大小"), std::string::npos) << run.err;
    EXPECT_TRUE(leftovers(dir / "out").empty());

    // A tag that grows the APE file beyond the limit: the file stays as it was.
    const auto limit = (fs::file_size(dir / "b.ape") + 511) / 512;
    run = runCli(dir.path(), {"tag", "--title", std::string(3000, 'T'), "b.ape"},
                 "ulimit -f " + std::to_string(limit) + "; ");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.status, 128 + SIGXFSZ);
    EXPECT_FALSE(run.err.empty());
    expectUnchanged(dir.path(), before);
    EXPECT_TRUE(leftovers(dir.path()).empty());
}

// A CLI run in the background, its standard output and error going to files.
class Child {
public:
    Child(const fs::path& dir, const std::vector<std::string>& args) : dir_(dir) {
        std::vector<std::string> argv{cli()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> raw;
        for (auto& arg : argv) raw.push_back(arg.data());
        raw.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (dir / "child.out").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (dir / "child.err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_EQ(posix_spawn(&pid_, raw[0], &actions, nullptr, raw.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    void signal(int number) { ::kill(pid_, number); }
    // The exit status (128 + n for a process a signal ended); -1 after two minutes.
    int wait() {
        for (int i = 0; i < 1200; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return -1;
    }
    std::string err() const {
        std::ifstream in(dir_ / "child.err", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

private:
    fs::path dir_;
    pid_t pid_ = -1;
};

// Waits until the program's temporary file shows in `folder`; false after a minute.
bool waitForTemporary(const fs::path& folder, std::size_t count = 1) {
    for (int i = 0; i < 3000; ++i) {
        if (leftovers(folder).size() >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

class StopSignalTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Ten minutes: long enough that a batch is always still on its first row when signalled.
        testsupport::writeWav(dir / "long.wav", 8000, 1,
                              testsupport::sineSamples(440, 8000, 1, 8000 * 600, 0.5));
        copyFixture("sine_22050_mono.wav", dir / "short.wav");
        std::ofstream(dir / "empty.ini").close();
        fs::create_directory(dir / "out");
        copyFixture("sine_44100_stereo.flac", dir / "out/earlier.flac");
    }
    std::vector<std::string> convertLong() const {
        return {"convert", "--to", "mp3", "--jobs", "1", "--settings", (dir / "empty.ini").string(),
                "--out",   (dir / "out").string(), (dir / "long.wav").string(),
                (dir / "short.wav").string()};
    }
    testsupport::TempDir dir;
};

// SIGINT and SIGTERM stop the batch as Cancel does: the running row's output stays under its
// name, the next rows do not start, no temporary file is left, and the status tells.
TEST_F(StopSignalTest, InterruptAndTerminateStopTheBatchLikeCancel) {
    for (int number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(number);
        fs::remove(dir / "out/long.mp3");
        const auto before = snapshot(dir.path());
        Child child(dir.path(), convertLong());
        ASSERT_TRUE(waitForTemporary(dir / "out"));
        child.signal(number);
        EXPECT_EQ(child.wait(), 128 + number) << child.err();
        const std::string name = number == SIGINT ? "SIGINT" : "SIGTERM";
        EXPECT_NE(child.err().find("被 " + name + " 中断"), std::string::npos) << child.err();
        EXPECT_TRUE(leftovers(dir / "out").empty());
        EXPECT_TRUE(fs::exists(dir / "out/long.mp3"));
        EXPECT_FALSE(fs::exists(dir / "out/short.mp3"));
        EXPECT_EQ(testsupport::readBytes(dir / "child.out").size(), 0u);
        expectUnchanged(dir.path(), before);
    }
}

// With several jobs a signal stops every running row at its next block: each keeps its partial
// output under its name as a single job does, nothing is printed, no temporary file stays.
TEST_F(StopSignalTest, EveryRunningRowStopsOnASignal) {
    fs::copy_file(dir / "long.wav", dir / "long2.wav");
    const auto before = snapshot(dir.path());
    Child child(dir.path(), {"convert", "--to", "mp3", "--jobs", "2", "--settings",
                             (dir / "empty.ini").string(), "--out", (dir / "out").string(),
                             (dir / "long.wav").string(), (dir / "long2.wav").string(),
                             (dir / "short.wav").string()});
    ASSERT_TRUE(waitForTemporary(dir / "out", 2));
    child.signal(SIGINT);
    EXPECT_EQ(child.wait(), 128 + SIGINT) << child.err();
    EXPECT_TRUE(leftovers(dir / "out").empty());
    EXPECT_TRUE(fs::exists(dir / "out/long.mp3"));
    EXPECT_TRUE(fs::exists(dir / "out/long2.mp3"));
    EXPECT_FALSE(fs::exists(dir / "out/short.mp3"));
    EXPECT_EQ(testsupport::readBytes(dir / "child.out").size(), 0u);
    expectUnchanged(dir.path(), before);
}

// What a killed run left is removed by the next run writing into the folder; a running
// program's temporary file stays.
TEST_F(StopSignalTest, TheNextRunRemovesWhatAKilledRunLeft) {
    {
        Child killed(dir.path(), convertLong());
        ASSERT_TRUE(waitForTemporary(dir / "out"));
        killed.signal(SIGKILL);
        EXPECT_EQ(killed.wait(), 128 + SIGKILL);
    }
    const auto litter = leftovers(dir / "out");
    ASSERT_EQ(litter.size(), 1u);

    Child paused(dir.path(), convertLong());
    // Its own temporary file beside the litter, then the litter gone.
    for (int i = 0; i < 3000; ++i) {
        auto now = leftovers(dir / "out");
        if (now.size() == 1 && now != litter) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    paused.signal(SIGSTOP);
    auto running = leftovers(dir / "out");
    ASSERT_EQ(running.size(), 1u);
    EXPECT_NE(running, litter);

    // A run beside a stopped one leaves the stopped one's file alone.
    CliRun run = runCli(dir.path(), {"convert", "--to", "wav", "--out", "out", "short.wav"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(leftovers(dir / "out"), running);

    paused.signal(SIGCONT);
    paused.signal(SIGTERM);
    EXPECT_EQ(paused.wait(), 128 + SIGTERM);
    EXPECT_TRUE(leftovers(dir / "out").empty());
}

}  // namespace
