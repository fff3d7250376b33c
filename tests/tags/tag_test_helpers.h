#pragma once

// Helpers shared by the tag tests: files as byte strings and an independent reader.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/binary_file.h"
#include "support/test_support.h"

namespace tagtest {

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void makeReadOnly(const std::filesystem::path& path) {
    chmod(path.c_str(), 0444);
}

// Bytes standing in for audio data: not a tag, not zero.
inline std::string audioBytes(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(0x80 + (i * 7) % 97);
    return s;
}

inline std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}
inline std::string le32(std::uint32_t v) {
    return bytes::le32Bytes(v);
}
inline std::string synchsafe(std::uint32_t v) {
    return {static_cast<char>((v >> 21) & 0x7F), static_cast<char>((v >> 14) & 0x7F),
            static_cast<char>((v >> 7) & 0x7F), static_cast<char>(v & 0x7F)};
}

// A 128-byte ID3v1 tag with a title, a 30-byte comment field and a genre byte.
inline std::string id3v1Tag(const std::string& title, const std::string& comment30 = "",
                            unsigned char genre = 0) {
    std::string tag(128, '\0');
    tag.replace(0, 3, "TAG");
    tag.replace(3, title.size(), title);
    tag.replace(97, comment30.size(), comment30);
    tag[127] = static_cast<char>(genre);
    return tag;
}

// Puts `bytes` in place of the file, read-only when asked.
inline void replaceFile(const std::filesystem::path& path, const std::string& bytes,
                        bool readOnly) {
    std::filesystem::remove(path);
    writeFile(path, bytes);
    if (readOnly) makeReadOnly(path);
}

// A copy of a fixture in `dir`, named `name`.
inline std::filesystem::path copyFixture(const testsupport::TempDir& dir,
                                         const std::string& fixture, const std::string& name) {
    std::filesystem::copy_file(testsupport::fixture(fixture), dir / name);
    return dir / name;
}

// A temporary folder, the name of the file the tests write there and the audio bytes they
// put in it.
class TagFileTest : public ::testing::Test {
protected:
    TagFileTest(const char* name, std::size_t audioSize)
        : file(dir / name), audio(audioBytes(audioSize)) {}
    testsupport::TempDir dir;
    std::filesystem::path file;
    std::string audio;
};

// Files left in a folder beside the expected ones (temporary copies that were not removed).
inline std::size_t fileCount(const std::filesystem::path& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
    return n;
}

// Runs one of the mutagen scripts beside these helpers on `file`; fails the test when mutagen is
// missing.
inline std::string mutagenScript(const char* name, const std::string& kind,
                                 const std::filesystem::path& file) {
    const std::string script = std::string(QUILLATONE_SOURCE_DIR) + "/tests/tags/" + name;
    for (const char* python : {"python3", "/usr/bin/python3"}) {
        int status = 0;
        testsupport::runCommand(std::string(python) + " -c 'import mutagen' 2>/dev/null", &status);
        if (status != 0) continue;
        std::string out = testsupport::runCommand(
            std::string(python) + " " + testsupport::shellQuote(script) + " " + kind + " " +
                testsupport::shellQuote(file.string()) + " 2>&1",
            &status);
        EXPECT_EQ(status, 0) << out;
        return out;
    }
    ADD_FAILURE() << "mutagen is not installed (scripts/setup installs python3-mutagen)";
    return {};
}

// What mutagen reads from a file: "KEY\tvalue" lines.
inline std::string mutagenDump(const std::string& kind, const std::filesystem::path& file) {
    return mutagenScript("mutagen_dump.py", kind, file);
}

// Every field with what tells it apart (item kinds, name case, vendor, attribute types,
// languages, streams), in the tag's order.
inline std::string mutagenFields(const std::string& kind, const std::filesystem::path& file) {
    return mutagenScript("mutagen_fields.py", kind, file);
}

// The lines of a text in sorted order (mutagen's order of attributes is its own).
inline std::string sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const auto& line : lines) out += line;
    return out;
}

// A hash of the compressed audio packets as FFmpeg demuxes them: equal before and after a save
// when the save touched tags only. FFmpeg's last APE packet runs on to the tag, so APE audio is
// compared decoded. `map` picks the streams (ffmpeg's -map).
inline std::string audioHash(const std::filesystem::path& path, const std::string& map = "0:a") {
    int status = 0;
    const bool decoded = path.extension() == ".ape";
    std::string out = testsupport::runCommand(
        "ffmpeg -nostdin -v error -i " + testsupport::shellQuote(path.string()) + " -map " + map +
            " " + (decoded ? "" : "-c copy ") + "-f hash - 2>&1",
        &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("SHA256="), std::string::npos) << out;
    return out;
}

// Runs a short Python program with mutagen on `path` (made-up tags on real files, written by a
// tool that is not ours).
inline void runMutagen(const std::string& program, const std::filesystem::path& path) {
    int status = 0;
    std::string out = testsupport::runCommand(
        "/usr/bin/python3 - " + testsupport::shellQuote(path.string()) + " 2>&1 <<'EOF'\n" +
            "import sys\npath = sys.argv[1]\n" + program + "\nEOF",
        &status);
    ASSERT_EQ(status, 0) << out;
}

}  // namespace tagtest
