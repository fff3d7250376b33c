#pragma once

// Writes a RIFF WAVE header and the PCM behind it: the canonical 44 bytes, or 68 with
// WAVE_FORMAT_EXTENSIBLE and the channel mask above two channels or 16 bits. The sizes are
// patched in at the normal end, so a cancelled file keeps the first-written ones and 0. A tagged
// source's tags follow the data as a LIST/INFO chunk.

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "convert/row_writer.h"

#include <vector>

std::array<std::uint8_t, 44> makeWavHeader(const PcmFormat& format);
std::vector<std::uint8_t> makeWavHeader(const AudioSpec& format);

class WavWriter : public RowWriter {
public:
    ~WavWriter() override;
    OpenResult open(const WriterContext& context) override;
    bool consume(std::uint8_t* block, std::size_t n) override;
    bool finish() override;
    void abandon() override;
    bool writeTags(const WriterContext& context) override;
    // A rate, width or channel count set to the source's own.
    static bool keepsSourceFormat(const ConverterSettings& settings);

private:
    bool fail();  // a refused write, said once
    bool write(AudioPipeline::Bytes pcm);
    void close();

    Host* host_ = nullptr;
    std::string path_;
    std::FILE* file_ = nullptr;
    std::size_t headerBytes_ = 0;
};
