#pragma once

// Small helpers the stream-info readers share: a read-only file with absolute positions, and
// fixed-width integers from byte buffers.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

// The most a tag is read into memory for: texts and a few pictures take tens of MB at most, and
// a size field claiming more belongs to a damaged or hostile file.
inline constexpr std::uint32_t kMaxTagBytes = 64u << 20;

class BinaryFile {
public:
    BinaryFile() = default;
    explicit BinaryFile(const std::filesystem::path& path) { open(path); }
    ~BinaryFile() { close(); }
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;

    bool open(const std::filesystem::path& path);
    void close();
    bool isOpen() const { return file_ != nullptr; }
    // Length of the file on disk, taken when it was opened.
    std::uint64_t length() const { return length_; }

    // Reads up to `count` bytes at `offset`; returns how many came (0 past the end or on error).
    std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t count);
    // True when exactly `count` bytes could be read at `offset`.
    bool readExact(std::uint64_t offset, void* buffer, std::size_t count) {
        return readAt(offset, buffer, count) == count;
    }

private:
    std::FILE* file_ = nullptr;
    std::uint64_t length_ = 0;
};

namespace bytes {

inline std::uint16_t le16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}
inline std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
inline std::uint32_t le32(const std::string& b, std::size_t at) {
    return le32(reinterpret_cast<const std::uint8_t*>(b.data()) + at);
}
// The four bytes of a little-endian 32-bit field.
inline std::string le32Bytes(std::uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}
inline std::uint64_t le64(const std::uint8_t* p) {
    return std::uint64_t(le32(p)) | std::uint64_t(le32(p + 4)) << 32;
}
inline std::uint32_t be24(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
}
inline std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | be24(p + 1);
}

// True when the buffer starts with the characters of `tag` (without its terminator).
template <std::size_t N>
bool startsWith(const std::uint8_t* p, const char (&tag)[N]) {
    for (std::size_t i = 0; i + 1 < N; ++i)
        if (p[i] != static_cast<std::uint8_t>(tag[i])) return false;
    return true;
}

}  // namespace bytes
