#include "convert/row_writer.h"

PcmPipeline::PcmPipeline(const PcmFormat& source, const PcmFormat& target, bool normalize,
                         double percent, Host* host)
    : source_(source),
      target_(target),
      converting_(source.channels != target.channels || source.sampleRate != target.sampleRate ||
                  source.bitsPerSample != target.bitsPerSample),
      normalize_(normalize),
      factor_(percent / 100.0),
      host_(host) {
    if (converting_)
        buffer_.resize(estimateOutputBytes(target_, source_, kBlockBytes) + target_.blockAlign);
}

std::pair<const std::uint8_t*, std::size_t> PcmPipeline::normalizeThenConvert(std::uint8_t* block,
                                                                              std::size_t n) {
    if (normalize_) normalize16(block, n, factor_, host_);
    if (!converting_) return {block, n};
    std::size_t m = convertBlock(target_, buffer_.data(), n, block, source_);
    return {buffer_.data(), m};
}

std::pair<const std::uint8_t*, std::size_t> PcmPipeline::convertThenNormalize(std::uint8_t* block,
                                                                              std::size_t n) {
    std::uint8_t* out = block;
    std::size_t m = n;
    if (converting_) {
        out = buffer_.data();
        m = convertBlock(target_, out, n, block, source_);
    }
    if (normalize_) {
        if (target_.bitsPerSample == 16)
            normalize16(out, m, factor_, host_);
        else
            normalize8(out, m, factor_, host_);
    }
    return {out, m};
}
