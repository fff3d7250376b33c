#pragma once

// Helpers shared by the tag tests: files as byte strings and an independent reader.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}
inline std::string synchsafe(std::uint32_t v) {
    return {static_cast<char>((v >> 21) & 0x7F), static_cast<char>((v >> 14) & 0x7F),
            static_cast<char>((v >> 7) & 0x7F), static_cast<char>(v & 0x7F)};
}

// Files left in a folder beside the expected ones (temporary copies that were not removed).
inline std::size_t fileCount(const std::filesystem::path& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
    return n;
}

// What mutagen reads from a file: "KEY\tvalue" lines. Skips the test when mutagen is missing.
inline std::string mutagenDump(const std::string& kind, const std::filesystem::path& file) {
    const std::string script = std::string(QUILLATONE_SOURCE_DIR) + "/tests/tags/mutagen_dump.py";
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

}  // namespace tagtest
