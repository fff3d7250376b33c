#pragma once

// Compresses one Monkey's Audio frame (file version 3990): every frame starts from fresh
// predictor, filter and coder state, so frames are encoded independently of each other.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "convert/ape_filters.h"

class ApeFrameEncoder {
public:
    // Frame flags, announced by bit 31 of the CRC word.
    static constexpr std::uint32_t kMonoSilence = 1;
    static constexpr std::uint32_t kStereoSilence = 3;
    static constexpr std::uint32_t kPseudoStereo = 4;

    // `compressionLevel` is 1000, 2000, 3000, 4000 or 5000.
    explicit ApeFrameEncoder(int compressionLevel, ApeSimd simd = apeBestSimd());

    // Encodes `blocks` whole blocks of interleaved little-endian PCM (8-bit unsigned, 16- or
    // 24-bit signed; one or two channels) and returns the frame's bytes in stream order. The
    // file stores the stream of all frames in 32-bit words, each byte-swapped.
    const std::vector<std::uint8_t>& encode(const std::uint8_t* pcm, std::size_t blocks,
                                            int channels, int bitsPerSample);

private:
    void unpack(const std::uint8_t* pcm, std::size_t blocks, int channels, int bitsPerSample);
    void appendWord(std::uint32_t word);

    ApePredictor predictor_;
    ApeNnCascade filters0_;
    ApeNnCascade filters1_;
    std::vector<std::int32_t> channel0_;
    std::vector<std::int32_t> channel1_;
    std::vector<std::uint8_t> out_;
};
