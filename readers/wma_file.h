#pragma once

// Windows Media Audio (ASF) header reader: walks the header objects, never the data packets.

#include <cstdint>
#include <string>

#include "readers/stream_reader.h"

class TWMAfile : public StreamInfoReader {
public:
    bool readFile(const std::filesystem::path& path) override;
    bool isValid() const override { return valid_; }
    double durationSeconds() const override { return durationSeconds_; }
    std::uint64_t fileSize() const override { return fileSize_; }
    LengthPromise promisedLength() const override { return {durationSeconds_, exactLength_}; }

    std::uint8_t channelCount() const { return channelCount_; }
    std::uint32_t sampleRateHz() const { return sampleRateHz_; }
    std::uint32_t bitRateKbps() const { return bitRateKbps_; }
    Caption channelText() const;

private:
    void reset() { *this = TWMAfile(); }

    bool valid_ = false;
    std::uint64_t fileSize_ = 0;
    std::uint8_t channelCount_ = 0;
    std::uint32_t sampleRateHz_ = 0;
    double durationSeconds_ = 0;
    bool exactLength_ = false;  // from the play duration, not the bit rate
    std::uint32_t bitRateKbps_ = 0;
};
