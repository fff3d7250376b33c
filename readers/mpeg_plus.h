#pragma once

// Musepack (.mpc) header reader: stream versions 4 to 7 from the fixed header, version 8 from
// its stream-header packet.

#include <cstdint>
#include <string>

#include "readers/stream_reader.h"
#include "tags/ape_tag.h"
#include "tags/id3v1.h"

class TMPEGplus : public StreamInfoReader {
public:
    // True when the header bytes could be read; validity is told by isValid().
    bool readFile(const std::filesystem::path& path) override;
    bool isValid() const override { return valid_; }
    double durationSeconds() const override;
    std::uint64_t fileSize() const override { return fileSize_; }

    // 4, 5, 6, 7, 71 or 8; 0 when unknown.
    int streamVersion() const { return streamVersion_; }
    std::uint32_t sampleRateHz() const { return sampleRateHz_; }
    std::uint8_t channelModeId() const { return channelModeId_; }
    std::uint32_t frameCount() const { return frameCount_; }
    std::uint64_t sampleCount() const;
    std::uint8_t profileId() const { return profileId_; }
    std::uint32_t bitRateKbps() const;
    Caption channelModeText() const;
    Caption profileText() const;

private:
    void reset();
    bool readVersion8(const std::filesystem::path& path, std::uint64_t start);

    TID3v1 id3v1_;
    TAPEtag apeTag_;
    bool valid_ = false;
    int streamVersion_ = 0;
    std::uint32_t sampleRateHz_ = 0;
    std::uint8_t channelModeId_ = 0;
    std::uint64_t fileSize_ = 0;
    std::int64_t id3v2Size_ = 0;  // the stream starts after it
    std::uint32_t frameCount_ = 0;
    std::uint64_t sampleCount8_ = 0;  // version 8 counts samples, not frames
    std::uint32_t headerBitRate_ = 0;
    std::uint8_t profileId_ = 0;
};
