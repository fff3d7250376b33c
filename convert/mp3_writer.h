#pragma once

// MP3 outputs: the PCM brought to the mp3 settings' rate and channels, encoded by LAME, the
// VBR/Info frame put over the first frame at the end, then the source's tags as ID3v1 or ID3v2.

#include <cstdio>
#include <optional>
#include <string>

#include "convert/lame_encoder.h"
#include "convert/row_writer.h"

struct ConverterSettings;

// The encoder's configuration from the mp3 settings.
LameSettings lameSettingsFrom(const ConverterSettings& settings);

class Mp3Writer : public RowWriter {
public:
    ~Mp3Writer() override;
    OpenResult open(const WriterContext& context) override;
    bool consume(std::uint8_t* block, std::size_t n) override;
    bool finish() override;
    void abandon() override;
    bool writeTags(const WriterContext& context) override;

private:
    bool writeOutput();
    bool encoderFailed(int status);
    bool writeFailed();
    void close();
    bool encode(AudioPipeline::Bytes pcm);

    Host* host_ = nullptr;
    std::string shownPath_;
    std::FILE* file_ = nullptr;
    LameEncoder encoder_;
};
