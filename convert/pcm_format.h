#pragma once

// PCM layouts and the block converter that brings the engine's 16-bit PCM to an output's layout:
// rate by nearest-sample stepping, one or two channels, 16 or 8 bits; and volume scaling.

#include <cstddef>
#include <cstdint>

class Host;

// Field for field the 18-byte Windows WAVEFORMATEX record.
#pragma pack(push, 1)
struct PcmFormat {
    std::uint16_t formatTag = 1;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t bytesPerSecond = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint16_t extraSize = 0;
};
#pragma pack(pop)
static_assert(sizeof(PcmFormat) == 18);

PcmFormat describeFormat(unsigned bits, std::uint32_t rate, unsigned channels);

// Converts `n` bytes of `in` (layout `source`) into `out` (layout `target`) and returns the bytes
// written. `out` must hold estimateOutputBytes(target, source, n) plus one target frame.
std::size_t convertBlock(const PcmFormat& target, std::uint8_t* out, std::size_t n,
                         const std::uint8_t* in, const PcmFormat& source);

std::size_t estimateOutputBytes(const PcmFormat& target, const PcmFormat& source, std::size_t n);

// a x b / c rounded to nearest (halves away from zero for positive operands), in 64 bits.
std::int64_t mulDivRound(std::int64_t a, std::int64_t b, std::int64_t c);

constexpr std::int64_t clampInt(std::int64_t v, std::int64_t lo, std::int64_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// Scale samples in place by `factor` (0.01 .. 1.00), rounding halves to even; each lets the
// host's message loop run once afterwards.
void normalize16(std::uint8_t* buffer, std::size_t bytes, double factor, Host* host = nullptr);
void normalize8(std::uint8_t* buffer, std::size_t bytes, double factor, Host* host = nullptr);
