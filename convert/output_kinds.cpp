/*
 * Holds a static table with one row per output kind, checked at compile time to follow the enum's
 * order. Because of that check, a kind indexes its row directly, while a CLI name is found by
 * scanning. Rows that leave out keepsSourceFormat and accepts take the defaults of nullptr and {2,
 * 16}. keptSourceFormat bounds a source's layout by a row's accepts.
 */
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

// A template function gives each row's create a plain function pointer, which is usable in a
// constexpr table.
template <class Writer>
std::unique_ptr<RowWriter> make() {
    return std::make_unique<Writer>();
}

// In OutputKind order.
constexpr OutputKindRow kKinds[] = {
    {.kind = OutputKind::Wav,
     .caption = MessageId::ConvertToWavCaption,
     .menuCaption = MessageId::ConvertToWavMenu,
     .dropDownCaption = MessageId::ConvertToWavDropDown,
     .popupCaption = MessageId::ConvertToWavPopup,
     .separatorAfter = true,
     .extension = ".wav",
     .name = "wav",
     .settingsSection = "wav",
     .optionsPage = "WAV",
     .tagFormat = "RIFF INFO",
     .create = make<WavWriter>,
     .stopsBeforeProgress = false,
     .keepsSourceFormat = WavWriter::keepsSourceFormat,
     .accepts = {8, 32}},
    {.kind = OutputKind::Mp3,
     .caption = MessageId::ConvertToMp3Caption,
     .menuCaption = MessageId::ConvertToMp3Menu,
     .dropDownCaption = MessageId::ConvertToMp3DropDown,
     .popupCaption = MessageId::ConvertToMp3Popup,
     .separatorAfter = false,
     .extension = ".mp3",
     .name = "mp3",
     .settingsSection = "mp3",
     .optionsPage = "MP3",
     .tagFormat = "ID3v2 or ID3v1",
     .create = make<Mp3Writer>,
     .stopsBeforeProgress = true},
    {.kind = OutputKind::Wma,
     .caption = MessageId::ConvertToWmaCaption,
     .menuCaption = MessageId::ConvertToWmaMenu,
     .dropDownCaption = MessageId::ConvertToWmaDropDown,
     .popupCaption = MessageId::ConvertToWmaPopup,
     .separatorAfter = false,
     .extension = ".wma",
     .name = "wma",
     .settingsSection = "wma",
     .optionsPage = "WMA",
     .tagFormat = "ASF attributes",
     .create = make<WmaWriter>,
     .stopsBeforeProgress = false},
    {.kind = OutputKind::Ogg,
     .caption = MessageId::ConvertToOggCaption,
     .menuCaption = MessageId::ConvertToOggMenu,
     .dropDownCaption = MessageId::ConvertToOggDropDown,
     .popupCaption = MessageId::ConvertToOggPopup,
     .separatorAfter = false,
     .extension = ".ogg",
     .name = "ogg",
     .settingsSection = "ogg",
     .optionsPage = "OGG",
     .tagFormat = "Vorbis comments",
     .create = make<OggWriter>,
     .stopsBeforeProgress = true},
    // The encoder's level is fixed: no options.
    {.kind = OutputKind::Ape,
     .caption = MessageId::ConvertToApeCaption,
     .menuCaption = MessageId::ConvertToApeMenu,
     .dropDownCaption = MessageId::ConvertToApeDropDown,
     .popupCaption = MessageId::ConvertToApePopup,
     .separatorAfter = false,
     .extension = ".ape",
     .name = "ape",
     .settingsSection = nullptr,
     .optionsPage = nullptr,
     .tagFormat = "APEv2",
     .create = make<ApeWriter>,
     .stopsBeforeProgress = true,
     .keepsSourceFormat = alwaysSourceFormat,
     .accepts = {2, 24}},
    {.kind = OutputKind::Flac,
     .caption = MessageId::ConvertToFlacCaption,
     .menuCaption = MessageId::ConvertToFlacMenu,
     .dropDownCaption = MessageId::ConvertToFlacDropDown,
     .popupCaption = MessageId::ConvertToFlacPopup,
     .separatorAfter = false,
     .extension = ".flac",
     .name = "flac",
     .settingsSection = "flac",
     .optionsPage = "FLAC",
     .tagFormat = "Vorbis comments and PICTURE blocks",
     .create = make<FlacWriter>,
     .stopsBeforeProgress = true,
     .keepsSourceFormat = alwaysSourceFormat,
     .accepts = {8, 24}},
    {.kind = OutputKind::Opus,
     .caption = MessageId::ConvertToOpusCaption,
     .menuCaption = MessageId::ConvertToOpusMenu,
     .dropDownCaption = MessageId::ConvertToOpusDropDown,
     .popupCaption = MessageId::ConvertToOpusPopup,
     .separatorAfter = false,
     .extension = ".opus",
     .name = "opus",
     .settingsSection = "opus",
     .optionsPage = "OPUS",
     .tagFormat = "OpusTags",
     .create = make<OpusWriter>,
     .stopsBeforeProgress = true},
    {.kind = OutputKind::M4a,
     .caption = MessageId::ConvertToM4aCaption,
     .menuCaption = MessageId::ConvertToM4aMenu,
     .dropDownCaption = MessageId::ConvertToM4aDropDown,
     .popupCaption = MessageId::ConvertToM4aPopup,
     .separatorAfter = false,
     .extension = ".m4a",
     .name = "m4a",
     .settingsSection = "m4a",
     .optionsPage = "M4A",
     .tagFormat = "MP4 atoms",
     .create = make<M4aWriter>,
     .stopsBeforeProgress = true},
};

// Each row's enum value must equal its position; for example, the Ogg row, fourth, must have value
// 3.
constexpr bool rowsInEnumOrder() {
    for (std::size_t i = 0; i < std::size(kKinds); ++i)
        if (static_cast<std::size_t>(kKinds[i].kind) != i) return false;
    return true;
}
// A missing row fails the count check and a misplaced row fails the order check. Together they
// make outputKindRow's direct indexing valid.
static_assert(std::size(kKinds) == kOutputKindCount, "one row per output kind");
static_assert(rowsInEnumOrder(), "the rows follow the OutputKind order");

}  // namespace

std::span<const OutputKindRow> outputKinds() {
    return kKinds;
}

const OutputKindRow& outputKindRow(OutputKind kind) {
    // There is no bounds check; this relies on the asserts and on a value of the enum.
    return kKinds[static_cast<int>(kind)];
}

// Matching is exact and case-sensitive, so "MP3" gives false. kind is left untouched when nothing
// matches.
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
    // With the rows above this gives "wav|mp3|wma|ogg|ape|flac|opus|m4a".
    for (const auto& row : kKinds) names += (names.empty() ? "" : "|") + std::string(row.name);
    return names;
}

AudioSpec keptSourceFormat(const AudioSpec& source, const OutputKindRow& row) {
    // The copy keeps the source's rate as it is.
    AudioSpec target = source;
    target.channels = std::min(source.channels, row.accepts.maxChannels);
    // The mask described the source's speakers, so it no longer fits a different count. For
    // example, a 6-channel source under the Ape row's 2 channels gets mask 0, while a count kept
    // as it is keeps its mask.
    if (target.channels != source.channels) target.channelMask = 0;
    target.type = losslessType(source.type, row.accepts.maxBits);
    return target;
}
