#pragma once

// RIFF WAVE header reader.

#include <cstdint>
#include <string>

#include "readers/stream_reader.h"

class TWAVfile : public StreamInfoReader {
public:
    bool readFile(const std::filesystem::path& path) override;
    bool isValid() const override { return valid_; }
    double durationSeconds() const override;
    // The length on disk: a header's sizes may promise more than a cut file holds.
    std::uint64_t fileSize() const override { return fileSize_; }
    // The data chunk's size as its header gives it (the duration counts the bytes present).
    LengthPromise promisedLength() const override;

    std::uint32_t formatSize() const { return formatSize_; }
    std::uint16_t formatTag() const { return formatTag_; }
    std::uint8_t channelCount() const { return channelCount_; }
    std::uint32_t sampleRateHz() const { return sampleRateHz_; }
    std::uint32_t bytesPerSecond() const { return bytesPerSecond_; }
    std::uint16_t blockAlign() const { return blockAlign_; }
    std::uint8_t bitsPerSample() const { return bitsPerSample_; }
    std::uint32_t sampleCount() const { return sampleCount_; }
    std::uint32_t headerSize() const { return headerSize_; }
    const std::filesystem::path& fileName() const { return fileName_; }
    Caption channelText() const;

private:
    void reset() { *this = TWAVfile(); }

    bool valid_ = false;
    std::uint32_t formatSize_ = 0;
    std::uint16_t formatTag_ = 0;
    std::uint8_t channelCount_ = 0;
    std::uint32_t sampleRateHz_ = 0;
    std::uint32_t bytesPerSecond_ = 0;
    std::uint16_t blockAlign_ = 0;
    std::uint8_t bitsPerSample_ = 0;
    std::uint32_t sampleCount_ = 0;
    std::uint32_t promisedSamples_ = 0;
    std::uint32_t headerSize_ = 0;
    std::uint64_t fileSize_ = 0;
    std::filesystem::path fileName_;
};
