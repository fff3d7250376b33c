/*
 * Helpers the tests share for fixture files, temporary folders, external tools and byte-level
 * comparisons. Commands run through popen with every path passed through shellQuote. runCommand
 * returns the child's standard output and exit status, and ffmpegDecode and checkPlaylists are
 * built on it. The byte helpers read whole files into vectors and rewrite fields in them, so tests
 * can craft inputs or compare encoder output while ignoring fields that differ between runs.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

namespace testsupport {

std::filesystem::path fixture(const std::string& name) {
    std::filesystem::path path = std::filesystem::path(QUILLATONE_FIXTURES_DIR) / name;
    // The failure is non-fatal, so the path is still returned and the test goes on.
    EXPECT_TRUE(std::filesystem::exists(path))
        << path << " is missing: build the 'fixtures' target first";
    return path;
}

TempDir::TempDir() {
    std::random_device random;
    auto base = std::filesystem::temp_directory_path();
    do {
        // Random names are retried until one is unused.
        path_ = base / ("quillatone-test-" + std::to_string(random()));
    } while (std::filesystem::exists(path_));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Errors are ignored so the destructor never throws.
    std::filesystem::remove_all(path_, ignored);
}

std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string runCommand(const std::string& command, int* status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (status) *status = -1;
        return output;
    }
    std::array<char, 65536> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
    int raw = pclose(pipe);
    // -1 when popen failed or the child did not exit normally; otherwise its exit code. Only
    // stdout is read unless the command redirects stderr.
    if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return output;
}

std::vector<std::int16_t> ffmpegDecode(const std::filesystem::path& file) {
    std::string quoted = shellQuote(file.string());
    std::string channels = runCommand(
        "ffprobe -v error -select_streams a:0 -show_entries stream=channels -of csv=p=0 " + quoted);
    // Only sources with more than two channels are mixed down, as the engine does.
    std::string downmix = std::atoi(channels.c_str()) > 2 ? " -ac 2" : "";
    int status = 0;
    std::string pcm =
        runCommand("ffmpeg -nostdin -v error -i " + quoted + downmix + " -f s16le -", &status);
    EXPECT_EQ(status, 0) << "ffmpeg could not decode " << file;
    std::vector<std::int16_t> samples(pcm.size() / 2);
    // A trailing odd byte of output is dropped.
    if (!samples.empty()) std::memcpy(samples.data(), pcm.data(), samples.size() * 2);
    return samples;
}

std::vector<std::uint8_t> readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> protectedWma(const std::vector<std::uint8_t>& wma) {
    auto le = [&](std::size_t at, int bytes) {
        std::uint64_t v = 0;
        // Reads `bytes` bytes at `at` little-endian, lowest byte first.
        for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | wma[at + static_cast<std::size_t>(i)];
        return v;
    };
    auto putLe = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    // GUID, size, and four empty length fields.
    std::vector<std::uint8_t> object = {0xFB, 0xB3, 0x11, 0x22, 0x23, 0xBD, 0xD2, 0x11,
                                        0xB4, 0xB7, 0x00, 0xA0, 0xC9, 0x55, 0xFC, 0x6E};
    // The object is 40 bytes: the 16-byte identifier, then zeros, with its own size written at
    // offset 16.
    object.resize(40, 0);
    putLe(object, 16, object.size(), 8);
    // The input must hold at least 30 bytes: the object goes in right after them, before the rest
    // of the file.
    std::vector<std::uint8_t> crafted(wma.begin(), wma.begin() + 30);
    crafted.insert(crafted.end(), object.begin(), object.end());
    crafted.insert(crafted.end(), wma.begin() + 30, wma.end());
    putLe(crafted, 16, le(16, 8) + object.size(), 8);  // header size
    // The size at 16 grows by the object's 40 bytes (5000 becomes 5040) and the count at 24 grows
    // by one.
    putLe(crafted, 24, le(24, 4) + 1, 4);              // header object count
    return crafted;
}

AudioListRow fileRow(const std::filesystem::path& file, bool ticked) {
    AudioListRow row;
    row.fileName = file.filename().string();
    row.folder = file.parent_path().string() + "/";
    // The extension without its dot: a.mp3 gives mp3.
    row.typeText = file.extension().string().substr(1);
    row.ticked = ticked;
    return row;
}

std::string checkPlaylists(const std::filesystem::path& pls, const std::filesystem::path& m3u,
                           const std::string& extension) {
    const std::string script =
        std::string(QUILLATONE_SOURCE_DIR) + "/tests/support/check_playlists.py";
    // stderr is folded into the returned text, so a failing script explains itself.
    return runCommand("python3 " + shellQuote(script) + " " + shellQuote(pls.string()) + " " +
                      shellQuote(m3u.string()) + " " + shellQuote(extension) + " 2>&1");
}

std::vector<std::uint8_t> withoutOggSerials(std::vector<std::uint8_t> bytes) {
    for (std::size_t at = 0; at + 27 <= bytes.size();) {
        if (std::memcmp(bytes.data() + at, "OggS", 4) != 0) break;
        // Each page has a 27-byte header with its segment count at 26, followed by that many
        // lacing bytes whose sum is the body length.
        const std::size_t segments = bytes[at + 26];
        if (at + 27 + segments > bytes.size()) break;
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i) body += bytes[at + 27 + i];
        // Zeroing these lets two encodings be compared byte for byte.
        std::memset(bytes.data() + at + 14, 0, 4);  // serial
        std::memset(bytes.data() + at + 22, 0, 4);  // checksum
        // Lacing 255 and 10 give a body of 265, so the next page starts 27 + 2 + 265 = 294 bytes
        // on; the walk stops at the first non-page or truncated table.
        at += 27 + segments + body;
    }
    return bytes;
}

}  // namespace testsupport
