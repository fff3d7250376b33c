#pragma once

// Builds the byte images of crafted headers for the reader tests.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

class Bytes {
public:
    Bytes& u8(std::uint8_t v) {
        data_.push_back(v);
        return *this;
    }
    Bytes& le16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    Bytes& le32(std::uint32_t v) { return le16(v & 0xFFFF).le16(v >> 16); }
    Bytes& le64(std::uint64_t v) { return le32(std::uint32_t(v)).le32(std::uint32_t(v >> 32)); }
    Bytes& be16(std::uint16_t v) { return u8(v >> 8).u8(v & 0xFF); }
    Bytes& be24(std::uint32_t v) { return u8((v >> 16) & 0xFF).be16(v & 0xFFFF); }
    Bytes& be32(std::uint32_t v) { return be16(v >> 16).be16(v & 0xFFFF); }
    Bytes& text(const std::string& s) {
        data_.insert(data_.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& raw(const std::vector<std::uint8_t>& v) {
        data_.insert(data_.end(), v.begin(), v.end());
        return *this;
    }
    Bytes& zeros(std::size_t n) { return fill(n, 0); }
    Bytes& fill(std::size_t n, std::uint8_t v) {
        data_.insert(data_.end(), n, v);
        return *this;
    }
    // Overwrites bytes at `at` (the buffer must already hold them).
    Bytes& patchLe32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) data_.at(at + i) = std::uint8_t(v >> (8 * i));
        return *this;
    }
    std::size_t size() const { return data_.size(); }
    std::vector<std::uint8_t>& data() { return data_; }

    // Writes the bytes to `name` in `dir` and returns the path.
    std::filesystem::path writeTo(const testsupport::TempDir& dir, const std::string& name) const {
        auto path = dir / name;
        testsupport::writeBytes(path, data_);
        return path;
    }

private:
    std::vector<std::uint8_t> data_;
};

// A minimal ID3v2.3 tag of `size` bytes in all (header included), padding only.
inline Bytes id3v2Tag(std::uint32_t size) {
    std::uint32_t body = size - 10;
    Bytes b;
    b.text("ID3").u8(3).u8(0).u8(0);
    b.u8((body >> 21) & 0x7F).u8((body >> 14) & 0x7F).u8((body >> 7) & 0x7F).u8(body & 0x7F);
    b.zeros(body);
    return b;
}
