#pragma once

// Ogg Opus outputs through libopusenc: the PCM brought to 48 kHz by the quality resampler
// (mono stays mono, more channels become stereo), encoded at the settings' bit rate with the
// highest complexity. The stream's pre-skip and its last granule position trim the encoder's
// delay and padding, so a decoder gives back as many samples as went in. The source's tags go
// into OpusTags, pictures as METADATA_BLOCK_PICTURE.

#include <string>

#include "convert/row_writer.h"

struct OggOpusEnc;

class OpusWriter : public RowWriter {
public:
    ~OpusWriter() override;
    OpenResult open(const WriterContext& context) override;
    bool consume(std::uint8_t* block, std::size_t n) override;
    bool finish() override;
    void abandon() override;

private:
    bool encode(AudioPipeline::Bytes pcm);
    bool encoderFailed(int code);
    void release();

    Host* host_ = nullptr;
    std::string displayPath_;
    OggOpusEnc* encoder_ = nullptr;
};
