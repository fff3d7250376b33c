#include "convert/output_kinds.h"

#include <algorithm>

#include "convert/ape_writer.h"
#include "convert/flac_writer.h"
#include "convert/m4a_writer.h"
#include "convert/mp3_writer.h"
#include "convert/ogg_writer.h"
#include "convert/opus_writer.h"
#include "convert/wav_writer.h"
#include "convert/wma_writer.h"

namespace {

template <class Writer>
std::unique_ptr<RowWriter> make() {
    return std::make_unique<Writer>();
}

// In OutputKind order.
constexpr OutputKindRow kKinds[] = {
    {OutputKind::Wav,
     "转换音频文件为 WAV 文件",
     "转换为 WA&V",
     "转换为 WAV",
     "WAV 格式",
     true,
     ".wav",
     "wav",
     "wav",
     "WAV",
     "RIFF INFO",
     make<WavWriter>,
     false,
     WavWriter::keepsSourceFormat,
     {8, 32}},
    {OutputKind::Mp3, "转换音频文件为 MP3 文件", "转换为 MP&3", "转换为 MP3", "MP3 格式", false,
     ".mp3", "mp3", "mp3", "MP3", "ID3v2 or ID3v1", make<Mp3Writer>, true},
    {OutputKind::Wma, "转换音频文件为 WMA 文件", "转换为 WM&A", "转换为 WMA", "WMA 格式", false,
     ".wma", "wma", "wma", "WMA", "ASF attributes", make<WmaWriter>, false},
    {OutputKind::Ogg, "转换音频文件为 OGG 文件", "转换为 &OGG", "转换为 OGG", "OGG 格式", false,
     ".ogg", "ogg", "ogg", "OGG", "Vorbis comments", make<OggWriter>, true},
    {OutputKind::Ape,
     "转换音频文件为 APE 文件",
     "转换为 A&PE",
     "转换为 APE",
     "APE 格式",
     false,
     ".ape",
     "ape",
     "ape",
     "APE",
     "APEv2",
     make<ApeWriter>,
     true,
     alwaysSourceFormat,
     {2, 24}},
    {OutputKind::Flac,
     "转换音频文件为 FLAC 文件",
     "转换为 &FLAC",
     "转换为 FLAC",
     "FLAC 格式",
     false,
     ".flac",
     "flac",
     "flac",
     "FLAC",
     "Vorbis comments and PICTURE blocks",
     make<FlacWriter>,
     true,
     alwaysSourceFormat,
     {8, 24}},
    {OutputKind::Opus, "转换音频文件为 OPUS 文件", "转换为 OP&US", "转换为 OPUS", "OPUS 格式",
     false, ".opus", "opus", "opus", "OPUS", "OpusTags", make<OpusWriter>, true},
    {OutputKind::M4a, "转换音频文件为 M4A 文件", "转换为 &M4A", "转换为 M4A", "M4A 格式", false,
     ".m4a", "m4a", "m4a", "M4A", "MP4 atoms", make<M4aWriter>, true},
};

constexpr bool rowsInEnumOrder() {
    for (std::size_t i = 0; i < std::size(kKinds); ++i)
        if (static_cast<std::size_t>(kKinds[i].kind) != i) return false;
    return true;
}
static_assert(std::size(kKinds) == kOutputKindCount, "one row per output kind");
static_assert(rowsInEnumOrder(), "the rows follow the OutputKind order");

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

std::string outputKindNames() {
    std::string names;
    for (const auto& row : kKinds) names += (names.empty() ? "" : "|") + std::string(row.name);
    return names;
}

AudioSpec keptSourceFormat(const AudioSpec& source, const OutputKindRow& row) {
    AudioSpec target = source;
    target.channels = std::min(source.channels, row.accepts.maxChannels);
    if (target.channels != source.channels) target.channelMask = 0;
    target.type = losslessType(source.type, row.accepts.maxBits);
    return target;
}
