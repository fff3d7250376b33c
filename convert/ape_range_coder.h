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

    // Codes `count` residuals of one channel, or of two taken in turn (first[0], second[0],
    // first[1], ...) when `second` is given.
    void encode(const std::int32_t* first, const std::int32_t* second, std::size_t count,
                ApeResidualState& firstState, ApeResidualState& secondState);
    // Writes the bytes still held in the coder; call once after the last residual.
    void flush();

private:
    // The coder's registers. The loops work on a local copy writing through a plain pointer, so
    // that the compiler keeps them in registers (stores of bytes may alias any member).
    struct Core {
        std::uint32_t low = 0;
        std::uint32_t range = 1u << 31;
        std::uint8_t pending = 0;
        std::size_t pendingFF = 0;
        std::uint8_t* out = nullptr;

        void shiftLow();
        void normalize();
        void encodeBits(std::uint32_t value, int bits);
        void encodeResidual(std::int32_t residual, ApeResidualState& state);
    };

    std::vector<std::uint8_t>& out_;
    Core core_;
};
