#pragma once

// MP4 audio (.m4a, .mp4, .m4b) reader: the first sound track's sample entry (AAC or ALAC), its
// media duration and the presentation's edit, walked with the shared box bounds; the media data
// itself is never read.

#include <cstdint>
#include <string>

#include "readers/stream_reader.h"

class TMP4file : public StreamInfoReader {
public:
    enum class Codec : std::uint8_t { Unknown, Aac, Alac };

    bool readFile(const std::filesystem::path& path) override;
    bool isValid() const override;
    double durationSeconds() const override;
    std::uint64_t fileSize() const override { return fileSize_; }

    Codec codec() const { return codec_; }
    // "AAC LC", "HE-AAC", "HE-AAC v2", "AAC" or "ALAC".
    std::string codecText() const;
    std::uint32_t sampleRateHz() const { return sampleRateHz_; }
    std::uint16_t channelCount() const { return channelCount_; }
    // ALAC: the source's width; AAC: 0 (it has none).
    std::uint16_t bitsPerSample() const { return bitsPerSample_; }
    // Bits per second: the stream's own average (AAC), else its samples' bytes (or the media
    // data) over the duration.
    std::uint32_t bitRate() const;

private:
    void reset() { *this = TMP4file(); }
    void readSampleEntry(class BinaryFile& file, std::uint64_t stsdBody, std::uint64_t stsdEnd);

    std::uint64_t fileSize_ = 0;
    Codec codec_ = Codec::Unknown;
    std::uint8_t aacObjectType_ = 0;
    std::uint32_t sampleRateHz_ = 0;
    std::uint16_t channelCount_ = 0;
    std::uint16_t bitsPerSample_ = 0;
    std::uint32_t averageBitRate_ = 0;
    std::uint64_t mediaBytes_ = 0;
    std::uint64_t sampleBytes_ = 0;  // the sound track's, from its sample sizes
    double seconds_ = 0;
};
