/*
 * Declares a STREAMINFO reader whose readFile fills five fields from one file. isValid needs the
 * four stream figures nonzero, and durationSeconds and channelText use isValid, so a file without
 * a readable header reports zero duration and empty text.
 */
#pragma once

// FLAC stream header reader: STREAMINFO and a walk over the other metadata block headers.

#include <cstdint>
#include <string>

#include "readers/stream_reader.h"

class TFLACfile : public StreamInfoReader {
public:
    bool readFile(const std::filesystem::path& path) override;
    bool isValid() const override;
    double durationSeconds() const override;
    std::uint64_t fileSize() const override { return fileSize_; }

    std::uint8_t channelCount() const { return channelCount_; }
    std::uint32_t sampleRateHz() const { return sampleRateHz_; }
    std::uint8_t bitsPerSample() const { return bitsPerSample_; }
    std::uint64_t sampleCount() const { return sampleCount_; }
    Caption channelText() const;

private:
    // Assigning a default-built object zeroes every field, so figures from a previously read file
    // never survive into the next.
    void reset() { *this = TFLACfile(); }

    std::uint64_t fileSize_ = 0;
    std::uint8_t channelCount_ = 0;
    std::uint32_t sampleRateHz_ = 0;
    std::uint8_t bitsPerSample_ = 0;
    std::uint64_t sampleCount_ = 0;
};
