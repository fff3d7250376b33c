#include "convert/ape_range_coder.h"

#include <bit>

namespace {

// Cumulative frequencies (out of 65536) of the overflow symbols 0..21; symbols 21..63 all have
// width 1 and sit at 65472 + symbol.
constexpr std::uint32_t kOverflowCumulative[22] = {
    0,     19578, 36160, 48417, 56323, 60899, 63265, 64435, 64971, 65232, 65351,
    65416, 65447, 65466, 65476, 65482, 65485, 65488, 65490, 65491, 65492, 65493};
constexpr std::uint32_t kLastTabledOverflow = 20;
constexpr std::uint32_t kEscape = 63;

// Division by a divisor used twice: a multiply by its reciprocal, exact for every 32-bit
// dividend and divisor.
class Divisor {
public:
    explicit Divisor(std::uint32_t d) : d_(d) {
#if defined(__SIZEOF_INT128__)
        reciprocal_ = ~std::uint64_t{0} / d + 1;
#endif
    }
    std::uint32_t divide(std::uint32_t n) const {
#if defined(__SIZEOF_INT128__)
        if (d_ == 1) return n;
        return static_cast<std::uint32_t>((static_cast<unsigned __int128>(reciprocal_) * n) >> 64);
#else
        return n / d_;
#endif
    }

private:
    std::uint32_t d_;
#if defined(__SIZEOF_INT128__)
    std::uint64_t reciprocal_ = 0;
#endif
};

}  // namespace

std::uint32_t apeDivide(std::uint32_t n, std::uint32_t d) {
    return Divisor(d).divide(n);
}

void ApeRangeEncoder::flush() {
    // The decoder normalises once more at the end of a frame and takes the next frame from
    // where that leaves it, so the bytes of that step belong to this frame.
    normalize();
    std::uint32_t value = low_;
    if (value & kTop) {
        put(static_cast<std::uint8_t>(pending_ + 1));
        for (; pendingFF_ > 0; --pendingFF_) put(0x00);
        value -= kTop;
    } else {
        put(pending_);
        for (; pendingFF_ > 0; --pendingFF_) put(0xFF);
    }
    // The decoder's window is 31 bits wide and sees the stream one bit to the right.
    put(static_cast<std::uint8_t>(value >> 23));
    put(static_cast<std::uint8_t>(value >> 15));
    put(static_cast<std::uint8_t>(value >> 7));
    put(static_cast<std::uint8_t>(value << 1));
}

void ApeRangeEncoder::encodeResidual(std::int32_t residual, ApeResidualState& state) {
    // Sign folding: 1 -> 1, -1 -> 2, 2 -> 3, ...; 0 -> 0.
    const std::uint32_t u = static_cast<std::uint32_t>(residual);
    const std::uint32_t x = residual > 0 ? (u << 1) - 1 : (0u - u) << 1;

    std::uint32_t pivot = state.ksum >> 5;
    if (pivot == 0) pivot = 1;
    const Divisor byPivot(pivot);
    const std::uint32_t overflow = byPivot.divide(x);
    const std::uint32_t base = x - overflow * pivot;

    if (overflow <= kLastTabledOverflow) {
        normalize();
        std::uint32_t r = range_ >> 16;
        low_ += r * kOverflowCumulative[overflow];
        range_ = r * (kOverflowCumulative[overflow + 1] - kOverflowCumulative[overflow]);
    } else if (overflow < kEscape) {
        encodeBits(65472 + overflow, 16);
    } else {
        encodeBits(65472 + kEscape, 16);
        encodeBits(overflow >> 16, 16);
        encodeBits(overflow & 0xFFFF, 16);
    }

    if (pivot < 0x10000) {
        normalize();
        const std::uint32_t r = byPivot.divide(range_);
        low_ += r * base;
        range_ = r;
    } else {
        // Pivots above 16 bits are sent as a high part and the low `shift` bits.
        const int shift = std::bit_width(pivot) - 16;
        encodeUniform(base >> shift, (pivot >> shift) + 1);
        encodeBits(base & ((1u << shift) - 1), shift);
    }

    state.ksum += ((x >> 1) + (x & 1)) - ((state.ksum + 16) >> 5);
}
