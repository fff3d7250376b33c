#pragma once

// The parsers read files by path, so each fuzz input is written to a scratch file first. The
// file lives in a folder of its own per process, in memory where the system offers it.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fuzzinput {

inline const std::filesystem::path& folder() {
    static const std::filesystem::path path = [] {
        std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        auto own = base / ("quillatone-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(own);
        return own;
    }();
    return path;
}

inline void writeBytes(const std::filesystem::path& path, const std::uint8_t* data,
                       std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

// The input as a file named `name` in the scratch folder.
inline std::filesystem::path asFile(const char* name, const std::uint8_t* data, std::size_t size) {
    auto path = folder() / name;
    writeBytes(path, data, size);
    return path;
}

// The file's bytes, for the saves' before-and-after checks.
inline std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace fuzzinput

// A save's check: a failure names its line in the crash report and stops the run.
#define FUZZ_CHECK(condition)                                            \
    do {                                                                 \
        if (!(condition)) {                                              \
            std::fprintf(stderr, "check failed at line %d\n", __LINE__); \
            std::abort();                                                \
        }                                                                \
    } while (false)
