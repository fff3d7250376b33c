/*
 * Declares the WavPack reader: readFile picks a layout from the file's first four bytes and fills
 * the fields, which the getters then only return. reset() clears every field first, so each read
 * starts again from the defaults.
 */
#pragma once

// WavPack (.wv) header reader: the "wvpk" block layout of version 4 and later, and the older
// RIFF-wrapped layout.

#include <cstdint>
#include <string>

#include "readers/stream_reader.h"

class BinaryFile;

class TWAVPackfile : public StreamInfoReader {
public:
    // The validity, as isValid() tells it.
    bool readFile(const std::filesystem::path& path) override;
    bool isValid() const override { return valid_; }
    double durationSeconds() const override { return durationSeconds_; }
    std::uint64_t fileSize() const override { return fileSize_; }

    int version() const { return version_; }
    std::uint16_t channelCount() const { return channelCount_; }
    std::uint32_t sampleRateHz() const { return sampleRateHz_; }
    std::uint16_t bitsPerSample() const { return bitsPerSample_; }
    std::uint64_t sampleCount() const { return sampleCount_; }
    Caption channelText() const;

private:
    void reset() { *this = TWAVPackfile(); }
    // Each layout reader returns early on a short read or an unexpected header, leaving the fields
    // it has not reached at their defaults.
    void readBlockLayout(BinaryFile& file);
    void readRiffLayout(BinaryFile& file);

    bool valid_ = false;
    std::uint64_t fileSize_ = 0;
    int version_ = 0;
    std::uint16_t channelCount_ = 0;
    std::uint32_t sampleRateHz_ = 0;
    std::uint16_t bitsPerSample_ = 0;
    std::uint64_t sampleCount_ = 0;
    double durationSeconds_ = 0;
};
