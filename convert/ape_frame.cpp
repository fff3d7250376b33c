/*
 * Encodes one frame of PCM as Monkey's Audio bytes. unpack splits the interleaved input into
 * per-channel integers, and encode checks for silence or equal channels. It then resets the
 * predictor and filter cascades, runs prediction and the NN filters over the channel arrays in
 * place, and hands the residuals to the range coder. Header words go into out_ ahead of the
 * coder's bytes, and the returned vector is reused by the next call.
 */
#include "convert/ape_frame.h"

#include <algorithm>

#include "convert/ape_range_coder.h"

extern "C" {
#include <libavutil/crc.h>
}

namespace {

// Standard CRC-32 (as zlib) of the frame's PCM bytes.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    static const AVCRC* table = av_crc_get_table(AV_CRC_32_IEEE_LE);
    return av_crc(table, 0xFFFFFFFFu, data, size) ^ 0xFFFFFFFFu;
}

}  // namespace

ApeFrameEncoder::ApeFrameEncoder(int compressionLevel, ApeSimd simd)
    : predictor_(compressionLevel == 5000),
      filters0_(compressionLevel, simd),
      filters1_(compressionLevel, simd) {}

// Any width other than 8 or 16 is read as packed 24-bit. channel1_ is emptied for mono, so the
// silence and equality checks see only channel 0.
void ApeFrameEncoder::unpack(const std::uint8_t* pcm, std::size_t blocks, int channels,
                             int bitsPerSample) {
    channel0_.resize(blocks);
    channel1_.resize(channels == 2 ? blocks : 0);
    std::int32_t* out[2] = {channel0_.data(), channel1_.data()};
    const std::uint8_t* p = pcm;
    for (std::size_t t = 0; t < blocks; ++t) {
        for (int c = 0; c < channels; ++c) {
            std::int32_t value;
            if (bitsPerSample == 8) {
                value = std::int32_t{*p} - 128;
                p += 1;
            } else if (bitsPerSample == 16) {
                value = static_cast<std::int16_t>(p[0] | (p[1] << 8));
                p += 2;
            } else {
                // Sign-extend from bit 23.
                std::uint32_t raw = p[0] | (p[1] << 8) | (std::uint32_t{p[2]} << 16);
                // For example, raw 0xFFFFFF becomes 0x7FFFFF - 0x800000 = -1, and raw 0x000001
                // becomes 1.
                value = static_cast<std::int32_t>(raw ^ 0x800000u) - 0x800000;
                p += 3;
            }
            out[c][t] = value;
        }
    }
}

// Words go out most significant byte first.
void ApeFrameEncoder::appendWord(std::uint32_t word) {
    out_.push_back(static_cast<std::uint8_t>(word >> 24));
    out_.push_back(static_cast<std::uint8_t>(word >> 16));
    out_.push_back(static_cast<std::uint8_t>(word >> 8));
    out_.push_back(static_cast<std::uint8_t>(word));
}

const std::vector<std::uint8_t>& ApeFrameEncoder::encode(const std::uint8_t* pcm,
                                                         std::size_t blocks, int channels,
                                                         int bitsPerSample) {
    const std::size_t pcmBytes = blocks * channels * (bitsPerSample / 8);
    // Shifted right one bit so that bit 31 is free to mark that a flags word follows.
    const std::uint32_t crc = crc32(pcm, pcmBytes) >> 1;
    unpack(pcm, blocks, channels, bitsPerSample);

    auto isZero = [](std::int32_t v) { return v == 0; };
    bool silent = std::all_of(channel0_.begin(), channel0_.end(), isZero) &&
                  std::all_of(channel1_.begin(), channel1_.end(), isZero);
    // Equal channels are coded once, as mono, under the pseudo-stereo flag.
    bool pseudoStereo = !silent && channels == 2 && channel0_ == channel1_;
    std::uint32_t flags = 0;
    if (silent)
        flags = channels == 2 ? kStereoSilence : kMonoSilence;
    else if (pseudoStereo)
        flags = kPseudoStereo;

    out_.clear();
    out_.reserve(pcmBytes + pcmBytes / 8 + 64);
    appendWord(flags ? crc | 0x80000000u : crc);
    if (flags) appendWord(flags);

    ApeRangeEncoder coder(out_);
    if (!silent) {
        predictor_.reset();
        filters0_.reset();
        ApeResidualState state0;
        if (channels == 2 && !pseudoStereo) {
            // Y = R - L is coded first, then X = L + Y/2 (rounded toward zero).
            for (std::size_t t = 0; t < blocks; ++t) {
                const std::int32_t left = channel0_[t];
                const std::int32_t y = channel1_[t] - left;
                channel0_[t] = y;
                // Example: left 3 and right 0 give Y = -3 and X = 3 + (-3 / 2) = 3 - 1 = 2.
                channel1_[t] = left + y / 2;
            }
            predictor_.encodeStereo(channel0_.data(), channel1_.data(), blocks);
            // The second cascade is reset only here, because only true stereo frames use it.
            filters1_.reset();
            filters0_.encode(channel0_.data(), blocks);
            filters1_.encode(channel1_.data(), blocks);
            ApeResidualState state1;
            coder.encode(channel0_.data(), channel1_.data(), blocks, state0, state1);
        } else {
            predictor_.encodeMono(channel0_.data(), blocks);
            filters0_.encode(channel0_.data(), blocks);
            // state0 fills the second parameter only because one is required; with no second
            // channel it is never used.
            coder.encode(channel0_.data(), nullptr, blocks, state0, state0);
        }
    }
    // Flushed even for silent frames, so every frame ends with the coder's final bytes.
    coder.flush();
    return out_;
}
