#pragma once

// Ogg Opus (.opus) reader: the identification header of the first page and the granule position
// of the stream's last page. Opus always decodes at 48 kHz; the input rate is only a note of
// what the encoder was given.

#include <cstdint>
#include <string>

#include "readers/stream_reader.h"

class TOpusFile : public StreamInfoReader {
public:
    bool readFile(const std::filesystem::path& path) override;
    bool isValid() const override;
    double durationSeconds() const override;
    std::uint64_t fileSize() const override { return fileSize_; }
    LengthPromise promisedLength() const override {
        return {durationSeconds(), true, sampleCount_ > 0 && !endMarked_};
    }

    static constexpr std::uint32_t kDecodeRateHz = 48000;
    std::uint8_t channelCount() const { return channelCount_; }
    std::uint32_t inputRateHz() const { return inputRateHz_; }
    std::uint16_t preSkip() const { return preSkip_; }
    // Samples per channel at 48 kHz, the encoder's priming left out.
    std::uint64_t sampleCount() const { return sampleCount_; }
    std::uint32_t bitRateKbps() const;

private:
    void reset() { *this = TOpusFile(); }

    std::uint64_t fileSize_ = 0;
    std::uint8_t channelCount_ = 0;
    std::uint32_t inputRateHz_ = 0;
    std::uint16_t preSkip_ = 0;
    std::uint64_t sampleCount_ = 0;
    bool endMarked_ = false;
};
