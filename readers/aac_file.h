#pragma once

// Raw AAC reader for the ADIF (one header at the start) and ADTS (a header on every frame)
// transport forms.

#include <cstdint>
#include <string>

#include "readers/stream_reader.h"
#include "tags/ape_tag.h"
#include "tags/id3v1.h"
#include "tags/id3v2.h"

class TAACfile : public StreamInfoReader {
public:
    enum HeaderType : std::uint8_t { kUnknown = 0, kAdif = 1, kAdts = 2 };

    // False when a tag reader fails or the file cannot be read.
    bool readFile(const std::filesystem::path& path) override;
    bool isValid() const override;
    double durationSeconds() const override;
    std::uint64_t fileSize() const override { return fileSize_; }
    // ADTS and ADIF count no samples: the length comes from the bit rate.
    LengthPromise promisedLength() const override { return {durationSeconds(), false}; }

    std::uint8_t headerType() const { return headerType_; }
    // ADIF: 2; ADTS: 1 when the ID bit is 1 (MPEG-2), 2 when it is 0 (MPEG-4).
    std::uint8_t mpegVersionId() const { return mpegVersionId_; }
    std::uint8_t profileId() const { return profileId_; }
    std::uint8_t channelCount() const { return channelCount_; }
    std::uint32_t sampleRateHz() const { return sampleRateHz_; }
    // Bits per second.
    std::uint32_t bitRate() const { return bitRate_; }
    // 1 constant, 2 variable.
    std::uint8_t bitRateTypeId() const { return bitRateTypeId_; }
    std::uint32_t frameCount() const { return frameCount_; }
    Caption channelText() const;

private:
    void reset();
    void readAdif(const std::uint8_t* header);
    bool readAdts(class BinaryFile& file, std::uint64_t start);

    TID3v1 id3v1_;
    TID3v2 id3v2_;
    TAPEtag apeTag_;
    std::uint64_t fileSize_ = 0;
    std::uint8_t headerType_ = kUnknown;
    std::uint8_t mpegVersionId_ = 0;
    std::uint8_t profileId_ = 0;
    std::uint8_t channelCount_ = 0;
    std::uint32_t sampleRateHz_ = 0;
    std::uint32_t bitRate_ = 0;
    std::uint8_t bitRateTypeId_ = 0;
    std::uint32_t frameCount_ = 0;
};
