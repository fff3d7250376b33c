#pragma once

// Entropy coding of Monkey's Audio residuals (file version 3990): a byte-oriented range coder
// with 32-bit code values and an adaptive split of each value into an "overflow" symbol from a
// fixed table and a uniformly coded base.

#include <cstddef>
#include <cstdint>
#include <vector>

// n / d, as the coder divides (exposed for tests).
std::uint32_t apeDivide(std::uint32_t n, std::uint32_t d);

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
    void put(std::uint8_t byte) { out_.push_back(byte); }

    std::vector<std::uint8_t>& out_;
    std::uint32_t low_ = 0;
    std::uint32_t range_ = kTop;
    std::uint8_t pending_ = 0;
    std::size_t pendingFF_ = 0;
};

// Moves the top byte of `low` out of the window. A byte that may still receive a carry is held
// back (`pending_`, then any run of 0xFF bytes) until the carry is settled.
[[gnu::always_inline]] inline void ApeRangeEncoder::shiftLow() {
    if (low_ < (0xFFu << 23)) {
        put(pending_);
        for (; pendingFF_ > 0; --pendingFF_) put(0xFF);
        pending_ = static_cast<std::uint8_t>(low_ >> 23);
    } else if (low_ & kTop) {
        put(static_cast<std::uint8_t>(pending_ + 1));
        for (; pendingFF_ > 0; --pendingFF_) put(0x00);
        pending_ = static_cast<std::uint8_t>(low_ >> 23);
    } else {
        ++pendingFF_;
    }
    range_ <<= 8;
    low_ = (low_ << 8) & (kTop - 1);
}
