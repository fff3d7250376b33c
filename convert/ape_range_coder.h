#pragma once

// Entropy coding of Monkey's Audio residuals (file version 3990): a byte-oriented range coder
// with 32-bit code values and an adaptive split of each value into an "overflow" symbol from a
// fixed table and a uniformly coded base.

#include <cstddef>
#include <cstdint>
#include <vector>

// Per-channel adaptive state of the residual model.
struct ApeResidualState {
    std::uint32_t ksum = 16384;
};

class ApeRangeEncoder {
public:
    // Appends the coded bytes to `out`, starting with the pending byte the decoder skips.
    explicit ApeRangeEncoder(std::vector<std::uint8_t>& out) : out_(out) {}

    void encodeResidual(std::int32_t residual, ApeResidualState& state);
    // Writes the bytes still held in the coder; call once after the last residual.
    void flush();

private:
    static constexpr std::uint32_t kTop = 1u << 31;
    static constexpr std::uint32_t kBottom = 1u << 23;

    void normalize() {
        while (range_ <= kBottom) shiftLow();
    }
    void shiftLow();
    // A symbol of width 1 at `value` out of 2^bits.
    void encodeBits(std::uint32_t value, int bits) {
        normalize();
        std::uint32_t r = range_ >> bits;
        low_ += r * value;
        range_ = r;
    }
    // A symbol of width 1 at `value` out of `total` (total <= 65536).
    void encodeUniform(std::uint32_t value, std::uint32_t total) {
        normalize();
        std::uint32_t r = range_ / total;
        low_ += r * value;
        range_ = r;
    }
    void put(std::uint8_t byte);

    std::vector<std::uint8_t>& out_;
    std::uint32_t low_ = 0;
    std::uint32_t range_ = kTop;
    std::uint8_t pending_ = 0;
    std::size_t pendingFF_ = 0;
};
