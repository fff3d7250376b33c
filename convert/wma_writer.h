#pragma once

// WMA outputs through the engine's encoder, which makes the file itself from the PCM at the wma
// settings' rate and channels; the source's tags go into the finished file as ASF attributes.

#include <optional>
#include <string>

#include "convert/row_writer.h"
#include "engine/engine.h"
#include "tags/tag_set.h"

class WmaWriter : public RowWriter {
public:
    ~WmaWriter() override;
    OpenResult open(const WriterContext& context) override;
    bool consume(std::uint8_t* block, std::size_t n) override;
    bool finish() override;
    void abandon() override;
    bool writeTags(const WriterContext& context) override;

private:
    bool failWrite();
    bool encode(AudioPipeline::Bytes pcm);

    Host* host_ = nullptr;
    std::string displayPath_;
    engine::Handle encoder_ = 0;
};

// Hands a source's tags to a WMA encoder before its first audio: title, artist, the comment as
// "Description" (where readers look for it; its trailing line break dropped), `copyright` when
// the source had one, album, genre text and year, the program as "WM/EncodedBy", then the end of
// the list. Empty texts are left out.
void setWmaEncodeTags(engine::Handle encoder, const TagSet& tags, const std::string& copyright);
