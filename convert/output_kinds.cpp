#include "convert/output_kinds.h"

#include "convert/ape_writer.h"
#include "convert/mp3_writer.h"
#include "convert/ogg_writer.h"
#include "convert/wav_writer.h"
#include "convert/wma_writer.h"

namespace {

template <class Writer>
std::unique_ptr<RowWriter> make() {
    return std::make_unique<Writer>();
}

// In OutputKind order.
constexpr OutputKindRow kKinds[] = {
    {OutputKind::Wav, "转换音频文件为 WAV 文件", ".wav", "wav", make<WavWriter>, false,
     WavWriter::keepsSourceFormat},
    {OutputKind::Mp3, "转换音频文件为 MP3 文件", ".mp3", "mp3", make<Mp3Writer>, true},
    {OutputKind::Wma, "转换音频文件为 WMA 文件", ".wma", "wma", make<WmaWriter>, false},
    {OutputKind::Ogg, "转换音频文件为 OGG 文件", ".ogg", "ogg", make<OggWriter>, true},
    {OutputKind::Ape, "转换音频文件为 APE 文件", ".ape", "ape", make<ApeWriter>, true,
     ApeWriter::keepsSourceFormat},
};

}  // namespace

std::span<const OutputKindRow> outputKinds() {
    return kKinds;
}

const OutputKindRow& outputKindRow(OutputKind kind) {
    return kKinds[static_cast<int>(kind)];
}

bool outputKindFromName(const std::string& name, OutputKind& kind) {
    for (const auto& row : kKinds) {
        if (name == row.name) {
            kind = row.kind;
            return true;
        }
    }
    return false;
}
