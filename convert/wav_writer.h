#pragma once

// Writes a canonical 44-byte RIFF WAVE header and the PCM behind it; the sizes are patched in
// at the normal end, so a cancelled file keeps the first-written 36 and 0. A tagged source's
// tags follow the data as a LIST/INFO chunk.

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "convert/row_writer.h"

std::array<std::uint8_t, 44> makeWavHeader(const PcmFormat& format);

class WavWriter : public RowWriter {
public:
    ~WavWriter() override;
    OpenResult open(const WriterContext& context) override;
    bool consume(std::uint8_t* block, std::size_t n) override;
    bool finish() override;
    void abandon() override;
    bool writeTags(const WriterContext& context) override;

private:
    bool fail(const std::string& what);
    void close();

    Host* host_ = nullptr;
    std::string path_;
    std::FILE* file_ = nullptr;
    std::optional<PcmPipeline> pipeline_;
};
