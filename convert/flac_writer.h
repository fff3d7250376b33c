#pragma once

// FLAC outputs through libFLAC: the source's own width (up to 24 bits), channels and rate, at
// the settings' compression level, with the stream's MD5 and the encoder's verification on. The
// source's tags go into the stream's metadata as a Vorbis comment and PICTURE blocks.

#include <FLAC/format.h>
#include <FLAC/stream_encoder.h>

#include <cstdint>
#include <string>
#include <vector>

#include "convert/row_writer.h"

class FlacWriter : public RowWriter {
public:
    ~FlacWriter() override;
    OpenResult open(const WriterContext& context) override;
    bool consume(std::uint8_t* block, std::size_t n) override;
    bool finish() override;
    void abandon() override;

private:
    bool encode(AudioPipeline::Bytes pcm);
    bool encoderFailed();
    void release();

    Host* host_ = nullptr;
    std::string displayPath_;
    FLAC__StreamEncoder* encoder_ = nullptr;
    std::vector<FLAC__StreamMetadata*> metadata_;
    std::vector<std::int32_t> samples_;
};
