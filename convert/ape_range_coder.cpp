#include "convert/ape_range_coder.h"

#include <algorithm>
#include <bit>

namespace {

constexpr std::uint32_t kTop = 1u << 31;
constexpr std::uint32_t kBottom = 1u << 23;

// Cumulative frequencies (out of 65536) of the overflow symbols 0..21; symbols 21..63 all have
// width 1 and sit at 65472 + symbol.
constexpr std::uint32_t kOverflowCumulative[22] = {
    0,     19578, 36160, 48417, 56323, 60899, 63265, 64435, 64971, 65232, 65351,
    65416, 65447, 65466, 65476, 65482, 65485, 65488, 65490, 65491, 65492, 65493};
constexpr std::uint32_t kLastTabledOverflow = 20;
constexpr std::uint32_t kEscape = 63;

// Residuals coded between two checks of the output room. One residual narrows the range by at
// most 80 bits (an escaped overflow and a 32-bit base): a chunk moves out at most 10 bytes a
// residual, plus the bytes held back and one byte of the range left over.
constexpr std::size_t kChunk = 4096;
constexpr std::size_t kMaxBytesPerResidual = 12;

// Division by a divisor used twice: a multiply by its reciprocal, exact for every 32-bit
// dividend and divisor. The reciprocals of the usual (16-bit) divisors come from a table made
// once, which saves a division per residual.
class Divisor {
public:
    explicit Divisor(std::uint32_t d) : d_(d) {
#if defined(__SIZEOF_INT128__)
        static const std::vector<std::uint64_t> table = [] {
            std::vector<std::uint64_t> t(1 << 16);
            for (std::uint32_t k = 2; k < t.size(); ++k) t[k] = ~std::uint64_t{0} / k + 1;
            return t;
        }();
        reciprocal_ = d < table.size() ? table[d] : ~std::uint64_t{0} / d + 1;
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

// Moves the top byte of `low` out of the window. A byte that may still receive a carry is held
// back (`pending`, then any run of 0xFF bytes) until the carry is settled.
[[gnu::always_inline]] inline void ApeRangeEncoder::Core::shiftLow() {
    if (low < (0xFFu << 23)) {
        *out++ = pending;
        for (; pendingFF > 0; --pendingFF) *out++ = 0xFF;
        pending = static_cast<std::uint8_t>(low >> 23);
    } else if (low & kTop) {
        *out++ = static_cast<std::uint8_t>(pending + 1);
        for (; pendingFF > 0; --pendingFF) *out++ = 0x00;
        pending = static_cast<std::uint8_t>(low >> 23);
    } else {
        ++pendingFF;
    }
    range <<= 8;
    low = (low << 8) & (kTop - 1);
}

[[gnu::always_inline]] inline void ApeRangeEncoder::Core::normalize() {
    while (range <= kBottom) shiftLow();
}

// A symbol of width 1 at `value` out of 2^bits.
[[gnu::always_inline]] inline void ApeRangeEncoder::Core::encodeBits(std::uint32_t value,
                                                                     int bits) {
    normalize();
    const std::uint32_t r = range >> bits;
    low += r * value;
    range = r;
}

[[gnu::always_inline]] inline void ApeRangeEncoder::Core::encodeResidual(std::int32_t residual,
                                                                         ApeResidualState& state) {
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
        const std::uint32_t r = range >> 16;
        low += r * kOverflowCumulative[overflow];
        range = r * (kOverflowCumulative[overflow + 1] - kOverflowCumulative[overflow]);
    } else if (overflow < kEscape) {
        encodeBits(65472 + overflow, 16);
    } else {
        encodeBits(65472 + kEscape, 16);
        encodeBits(overflow >> 16, 16);
        encodeBits(overflow & 0xFFFF, 16);
    }

    normalize();
    if (pivot < 0x10000) {
        // A symbol of width 1 at `base` out of `pivot`.
        const std::uint32_t r = byPivot.divide(range);
        low += r * base;
        range = r;
    } else {
        // Pivots above 16 bits are sent as a high part and the low `shift` bits.
        const int shift = std::bit_width(pivot) - 16;
        const std::uint32_t r = range / ((pivot >> shift) + 1);
        low += r * (base >> shift);
        range = r;
        encodeBits(base & ((1u << shift) - 1), shift);
    }

    state.ksum += ((x >> 1) + (x & 1)) - ((state.ksum + 16) >> 5);
}

void ApeRangeEncoder::encode(const std::int32_t* first, const std::int32_t* second,
                             std::size_t count, ApeResidualState& firstState,
                             ApeResidualState& secondState) {
    const std::size_t perBlock = second ? 2 : 1;
    for (std::size_t start = 0; start < count; start += kChunk) {
        const std::size_t n = std::min(kChunk, count - start);
        // Room for the chunk's bytes and the 0xFF run still held back.
        const std::size_t used = out_.size();
        out_.resize(used + core_.pendingFF + 1 + n * perBlock * kMaxBytesPerResidual);
        Core c = core_;
        c.out = out_.data() + used;
        if (second) {
            for (std::size_t t = start; t < start + n; ++t) {
                c.encodeResidual(first[t], firstState);
                c.encodeResidual(second[t], secondState);
            }
        } else {
            for (std::size_t t = start; t < start + n; ++t) c.encodeResidual(first[t], firstState);
        }
        out_.resize(static_cast<std::size_t>(c.out - out_.data()));
        core_ = c;
        core_.out = nullptr;
    }
}

void ApeRangeEncoder::flush() {
    // The decoder normalises once more at the end of a frame and takes the next frame from
    // where that leaves it, so the bytes of that step belong to this frame.
    const std::size_t used = out_.size();
    out_.resize(used + core_.pendingFF + 16);
    Core c = core_;
    c.out = out_.data() + used;
    c.normalize();
    std::uint32_t value = c.low;
    if (value & kTop) {
        *c.out++ = static_cast<std::uint8_t>(c.pending + 1);
        for (; c.pendingFF > 0; --c.pendingFF) *c.out++ = 0x00;
        value -= kTop;
    } else {
        *c.out++ = c.pending;
        for (; c.pendingFF > 0; --c.pendingFF) *c.out++ = 0xFF;
    }
    // The decoder's window is 31 bits wide and sees the stream one bit to the right.
    *c.out++ = static_cast<std::uint8_t>(value >> 23);
    *c.out++ = static_cast<std::uint8_t>(value >> 15);
    *c.out++ = static_cast<std::uint8_t>(value >> 7);
    *c.out++ = static_cast<std::uint8_t>(value << 1);
    out_.resize(static_cast<std::size_t>(c.out - out_.data()));
    core_ = c;
    core_.out = nullptr;
}
