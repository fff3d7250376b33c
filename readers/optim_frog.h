#pragma once

// OptimFROG (.ofr) header reader.

#include <array>
#include <cstdint>
#include <string>

#include "readers/stream_reader.h"

class TOptimFrog : public StreamInfoReader {
public:
    static constexpr std::size_t kHeaderSize = 23;

    // True when the header starts with "OFR "; validity is told by isValid().
    bool readFile(const std::filesystem::path& path) override;
    bool isValid() const override;
    double durationSeconds() const override;
    std::uint64_t fileSize() const override { return fileSize_; }

    std::uint32_t sampleRateHz() const;
    std::uint8_t sampleType() const { return header_[14]; }
    std::uint8_t channelMode() const { return header_[15]; }
    std::uint16_t encoderId() const;
    std::uint8_t compressionId() const { return header_[22]; }
    // Negative for floating-point samples; 0 for a sample type this reader does not know.
    int bitsPerSample() const;
    std::uint64_t sampleCount() const;
    Caption channelText() const;

private:
    std::array<std::uint8_t, kHeaderSize> header_{};
    std::uint64_t fileSize_ = 0;
};
