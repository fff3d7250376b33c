#pragma once

// Ogg Vorbis outputs: the PCM brought to the ogg rate and channels, encoded by libvorbis at the
// chosen quality, with the source's tags as Vorbis comments in the stream's comment header
// (when the Ogg tag option is on).

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "convert/row_writer.h"
#include "convert/vorbis_encoder.h"

// The encoder's settings from the ogg settings: the rate combo's text, channels = index + 1,
// quality (index + 1) / 10.
VorbisSettings vorbisSettingsFor(const ConverterSettings& settings);

class OggWriter : public RowWriter {
public:
    ~OggWriter() override;
    OpenResult open(const WriterContext& context) override;
    bool consume(std::uint8_t* block, std::size_t n) override;
    bool finish() override;
    void abandon() override;

private:
    bool encoderFailed(int code);
    bool encode(AudioPipeline::Bytes pcm);
    bool store(const VorbisEncoder::Bytes& bytes);
    bool writeFailed();
    void release();

    Host* host_ = nullptr;
    std::string displayPath_;
    std::FILE* file_ = nullptr;
    std::unique_ptr<VorbisEncoder> encoder_;
    VorbisEncoder::Bytes out_;
};
