#pragma once

// Speex (.spx) reader: the first packet of the Ogg stream (a Speex header, or a Vorbis
// identification header) and the granule position of the last page.

#include <cstdint>
#include <string>

#include "readers/stream_reader.h"

class TSpeex : public StreamInfoReader {
public:
    // True when the first page and its first packet were recognised.
    bool readFile(const std::filesystem::path& path) override;
    bool isValid() const override;
    double durationSeconds() const override;
    std::uint64_t fileSize() const override { return fileSize_; }
    LengthPromise promisedLength() const override {
        return {durationSeconds(), sampleCount_ >= 1, sampleCount_ >= 1 && !endMarked_};
    }

    std::uint8_t channelCount() const { return channelCount_; }
    std::uint32_t sampleRateHz() const { return sampleRateHz_; }
    // Vorbis streams only: the nominal bit rate; 0 for Speex.
    std::uint32_t nominalKbps() const { return nominalKbps_; }
    std::uint64_t sampleCount() const { return sampleCount_; }
    bool isSpeexHeader() const { return speexHeader_; }
    const std::string& versionText() const { return versionText_; }
    std::uint32_t bitRateKbps() const;
    Caption channelText() const;

    // How the last page is looked for: windows of this size, stepping back by 241 bytes, so that
    // neighbouring windows overlap by 10.
    static constexpr std::size_t kWindowSize = 251;
    static constexpr std::size_t kWindowStep = 241;
    static constexpr int kWindowCount = 50;

private:
    void reset() { *this = TSpeex(); }

    std::uint64_t fileSize_ = 0;
    std::uint8_t channelCount_ = 0;
    std::uint32_t sampleRateHz_ = 0;
    std::uint32_t nominalKbps_ = 0;
    std::uint64_t sampleCount_ = 0;
    bool endMarked_ = false;
    bool speexHeader_ = false;
    std::string versionText_;
};
