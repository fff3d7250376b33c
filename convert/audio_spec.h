#pragma once

// What a block of PCM holds: rate, channels with their speakers, and the sample type.
// Samples are interleaved and little-endian.

#include <cstdint>

#include "convert/pcm_format.h"

enum class SampleType { U8, S16, S24, S32, F32 };

// Speaker bits as WAVE_FORMAT_EXTENSIBLE numbers them.
namespace speaker {
constexpr std::uint64_t kFrontLeft = 0x1;
constexpr std::uint64_t kFrontRight = 0x2;
constexpr std::uint64_t kFrontCentre = 0x4;
constexpr std::uint64_t kLowFrequency = 0x8;
}  // namespace speaker

struct AudioSpec {
    std::uint32_t rate = 0;
    unsigned channels = 0;
    std::uint64_t channelMask = 0;  // 0: the usual speakers for the count
    SampleType type = SampleType::S16;

    unsigned bytesPerSample() const;
    // Significant bits: 8, 16, 24, 32; a float holds 24.
    unsigned bits() const;
    unsigned frameBytes() const { return channels * bytesPerSample(); }
    // The mask, or the usual one for the channel count.
    std::uint64_t speakers() const;
    bool operator==(const AudioSpec& other) const {
        return rate == other.rate && channels == other.channels && type == other.type;
    }
};

// The integer type of a width: 8 -> U8, 16 -> S16, 24 -> S24, 32 -> S32.
SampleType integerType(unsigned bits);

AudioSpec audioSpecOf(const PcmFormat& pcm);

// The integer type that holds a source's samples whole, at most `maxBits` wide (a float source
// becomes 24-bit).
SampleType losslessType(SampleType source, unsigned maxBits);
