#pragma once

// Monkey's Audio outputs: the source's own rate, width (8, 16 or 24 bits) and channels (the
// format holds one or two: more are mixed to stereo), compressed at level 3000, then the
// source's tags as an APE tag.

#include <memory>

#include "convert/ape_encoder.h"
#include "convert/row_writer.h"

class ApeWriter : public RowWriter {
public:
    static constexpr int kCompressionLevel = 3000;

    OpenResult open(const WriterContext& context) override;
    bool consume(std::uint8_t* block, std::size_t n) override;
    bool finish() override;
    void abandon() override;
    bool writeTags(const WriterContext& context) override;

private:
    bool fail();

    Host* host_ = nullptr;
    std::string path_;                     // the output's final name, for messages
    std::unique_ptr<ApeEncoder> encoder_;
};
