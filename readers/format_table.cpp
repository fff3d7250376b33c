/*
 * Builds the table of input formats. Each row pairs a format with its extension, icon index,
 * open-dialog name and patterns, and tag kind. It also holds an accessor that picks that format's
 * reader out of a ReaderSet, and a function that formats the reader's figures into one summary
 * line once readFile has run. findFormat, typeIconNames and openDialogFilter all derive their
 * answers from the same rows plus the CUE constants. OggVorbisReader adapts the shared Ogg Vorbis
 * object to the common reader interface, and ReaderSet::reader dispatches through the table.
 */
#include "readers/format_table.h"

#include <algorithm>

#include "tags/ogg_vorbis.h"

namespace {

std::string num(long long value) {
    return std::to_string(value);
}

// rate " Hz " middle " " channels
std::string summary(long long rate, const std::string& middle, const std::string& channels) {
    // For example, summary(44100, "16 bit", channels) gives "44100 Hz 16 bit " followed by the
    // channel text.
    return num(rate) + " Hz " + middle + " " + channels;
}

// Beyond the tables' mono and stereo, the channel count.
std::string channelName(unsigned count, Caption mono, Caption stereo, Language language) {
    // Count 0 uses the catalog's unknown text and 1 or 2 use the caller's captions, so rows can
    // pass different mono wording; any larger count, such as 6, becomes "6CH".
    switch (count) {
        case 0:
            return std::string(catalogText(MessageId::ChannelUnknown, language));
        case 1:
            return std::string(mono.text(language));
        case 2:
            return std::string(stereo.text(language));
        default:
            return std::to_string(count) + "CH";
    }
}

std::string text(Caption caption, Language language) {
    return std::string(caption.text(language));
}

}  // namespace

// The image indices 0 to 13 are each used once, except 11, which is left for the CUE sheet;
// typeIconNames relies on every index staying below the table size plus one.
const std::array<FormatEntry, 13> kFormatTable = {{
    {AudioFormat::Wav, "wav", 0, "WAV", "*.wav", TagKind::RiffInfo,
     [](ReaderSet& r) -> StreamInfoReader& { return r.wav; },
     [](const ReaderSet& r, Language language) {
         return summary(r.wav.sampleRateHz(), num(r.wav.bitsPerSample()) + " bit",
                        text(r.wav.channelText(), language));
     }},
    {AudioFormat::Ofr, "ofr", 9, "OptimFROG", "*.ofr", TagKind::None,
     [](ReaderSet& r) -> StreamInfoReader& { return r.ofr; },
     [](const ReaderSet& r, Language language) {
         return summary(r.ofr.sampleRateHz(), num(r.ofr.bitsPerSample()) + " bps",
                        text(r.ofr.channelText(), language));
     }},
    {AudioFormat::Wv, "wv", 10, "WavPack", "*.wv", TagKind::ApeTag,
     [](ReaderSet& r) -> StreamInfoReader& { return r.wv; },
     [](const ReaderSet& r, Language language) {
         return summary(r.wv.sampleRateHz(), num(r.wv.bitsPerSample()) + " bps",
                        text(r.wv.channelText(), language));
     }},
    {AudioFormat::Ape, "ape", 4, "APE", "*.ape", TagKind::ApeTag,
     [](ReaderSet& r) -> StreamInfoReader& { return r.ape; },
     [](const ReaderSet& r, Language language) {
         // The APE row passes its channel count through channelName, so 0 reads as unknown and
         // more than two as "<n>CH".
         return summary(r.ape.sampleRateHz(), num(r.ape.bitsPerSample()) + " bps",
                        channelName(r.ape.channelCount(), MessageId::ChannelMono,
                                    MessageId::ChannelStereo, language));
     }},
    // An untagged MP3 gets an ID3v2 tag when the dialog applies.
    {AudioFormat::Mp3, "mp3", 1, "MP3", "*.mp3", TagKind::Id3v2,
     [](ReaderSet& r) -> StreamInfoReader& { return r.mp3; },
     [](const ReaderSet& r, Language language) {
         return summary(r.mp3.sampleRateHz(), num(r.mp3.bitRateKbps()) + " kbps",
                        text(r.mp3.channelModeText(), language));
     }},
    {AudioFormat::Wma, "wma", 2, "WMA", "*.wma", TagKind::WmaAttributes,
     [](ReaderSet& r) -> StreamInfoReader& { return r.wma; },
     [](const ReaderSet& r, Language language) {
         return summary(r.wma.sampleRateHz(), num(r.wma.bitRateKbps()) + " kbps",
                        text(r.wma.channelText(), language));
     }},
    {AudioFormat::Ogg, "ogg", 3, "OGG", "*.ogg", TagKind::VorbisComment,
     [](ReaderSet& r) -> StreamInfoReader& { return r.ogg; },
     [](const ReaderSet& r, Language language) {
         // The figures come from the borrowed TOggVorbis object, because the r.ogg adapter only
         // forwards the reader interface and has no sample rate or bit rate of its own.
         const TOggVorbis& ogg = r.oggVorbis();
         return summary(ogg.sampleRateHz(), num(ogg.bitRateKbps()) + " kbps",
                        renderMessage(ogg.channelModeName(), language));
     }},
    {AudioFormat::Mpc, "mpc", 5, "MPC", "*.mpc", TagKind::ApeTag,
     [](ReaderSet& r) -> StreamInfoReader& { return r.mpc; },
     [](const ReaderSet& r, Language language) {
         // This is the only row that does not use summary: it has no sample rate and reads "<rate>
         // kbit <profile> <mode>".
         return num(r.mpc.bitRateKbps()) + " kbit " + text(r.mpc.profileText(), language) + " " +
                text(r.mpc.channelModeText(), language);
     }},
    {AudioFormat::Spx, "spx", 6, "Speex", "*.spx", TagKind::VorbisComment,
     [](ReaderSet& r) -> StreamInfoReader& { return r.spx; },
     [](const ReaderSet& r, Language language) {
         return summary(r.spx.sampleRateHz(), num(r.spx.bitRateKbps()) + " kbps",
                        text(r.spx.channelText(), language));
     }},
    {AudioFormat::Flac, "flac", 7, "Flac", "*.flac", TagKind::VorbisComment,
     [](ReaderSet& r) -> StreamInfoReader& { return r.flac; },
     [](const ReaderSet& r, Language language) {
         return summary(r.flac.sampleRateHz(), num(r.flac.bitsPerSample()) + " bit",
                        text(r.flac.channelText(), language));
     }},
    {AudioFormat::Aac, "aac", 8, "AAC", "*.aac;*.mp4", TagKind::Id3v2,
     [](ReaderSet& r) -> StreamInfoReader& { return r.aac; },
     [](const ReaderSet& r, Language language) {
         // bitRate is in bits per second, and integer division truncates it, so 127999 shows as
         // 127 kbps; mono and stereo are passed here as plain strings.
         return summary(r.aac.sampleRateHz(), num(r.aac.bitRate() / 1000) + " kbps",
                        channelName(r.aac.channelCount(), "MONO", "STEREO", language));
     }},
    {AudioFormat::M4a, "m4a", 12, "M4A", "*.m4a;*.mp4;*.m4b", TagKind::Mp4Atoms,
     [](ReaderSet& r) -> StreamInfoReader& { return r.m4a; },
     [](const ReaderSet& r, Language language) {
         // The width appears only when nonzero, which is ALAC's case, so AAC reads like "AAC LC
         // 128 kbps" while ALAC reads like "ALAC 16 bit 900 kbps".
         const std::string bits =
             r.m4a.bitsPerSample() ? " " + num(r.m4a.bitsPerSample()) + " bit" : std::string();
         return summary(r.m4a.sampleRateHz(),
                        r.m4a.codecText() + bits + " " + num(r.m4a.bitRate() / 1000) + " kbps",
                        channelName(r.m4a.channelCount(), MessageId::ChannelMonoFull,
                                    MessageId::ChannelStereo, language));
     }},
    {AudioFormat::Opus, "opus", 13, "Opus", "*.opus", TagKind::VorbisComment,
     [](ReaderSet& r) -> StreamInfoReader& { return r.opus; },
     [](const ReaderSet& r, Language language) {
         // The rate shown is the fixed decode rate constant, not a rate read from the file.
         return summary(TOpusFile::kDecodeRateHz, "Opus " + num(r.opus.bitRateKbps()) + " kbps",
                        channelName(r.opus.channelCount(), MessageId::ChannelMonoFull,
                                    MessageId::ChannelStereo, language));
     }},
}};

// Aliases are mapped first, so "mp4" and "m4b" find the M4A row even though the AAC row also lists
// *.mp4 in its patterns. The match is exact, so the caller must pass lower case.
const FormatEntry* findFormat(std::string_view typeText) {
    for (const auto& [alias, type] : kTypeAliases)
        if (typeText == alias) typeText = type;
    auto it = std::find_if(kFormatTable.begin(), kFormatTable.end(),
                           [&](const FormatEntry& e) { return e.typeText == typeText; });
    return it == kFormatTable.end() ? nullptr : &*it;
}

std::vector<std::string_view> typeIconNames() {
    // There is one slot per row plus one for CUE; at() throws if any index falls outside the 14
    // slots, and an unused slot would keep an empty name.
    std::vector<std::string_view> names(kFormatTable.size() + 1);
    for (const auto& entry : kFormatTable)
        names.at(static_cast<std::size_t>(entry.imageIndex)) = entry.typeText;
    names.at(static_cast<std::size_t>(kCueImageIndex)) = kCueTypeText;
    return names;
}

std::string openDialogLabel(std::string_view name, std::string_view patterns, Language language) {
    std::string shown(patterns);
    // For example, "*.m4a;*.mp4;*.m4b" is shown as "*.m4a,*.mp4,*.m4b"; the filter itself keeps
    // the ";" form.
    std::replace(shown.begin(), shown.end(), ';', ',');
    return renderMessage(
        Message(MessageId::OpenDialogLabel, {{"format", std::string(name)}, {"patterns", shown}}),
        language);
}

std::string openDialogFilter(Language language) {
    // Any type without a row, which in the order arrays is only "cue", falls back to the CUE
    // constants.
    auto patterns = [](std::string_view type) {
        const FormatEntry* entry = findFormat(type);
        return entry ? entry->dialogPatterns : kCueDialogPatterns;
    };
    auto label = [&](std::string_view type) {
        const FormatEntry* entry = findFormat(type);
        return openDialogLabel(entry ? entry->dialogName : kCueDialogName, patterns(type),
                               language);
    };
    // Every pattern of every type once, so that no file the list reads is hidden there.
    std::vector<std::string_view> all;
    for (std::string_view type : kAllSupportedOrder) {
        std::string_view rest = patterns(type);
        while (!rest.empty()) {
            // find returns npos for the last piece, so substr takes the rest; the min in
            // remove_prefix keeps the final step from stepping past the end.
            const std::string_view one = rest.substr(0, rest.find(';'));
            rest.remove_prefix(std::min(rest.size(), one.size() + 1));
            // The duplicate check keeps "*.mp4" once, although both the AAC and M4A rows list it.
            if (std::find(all.begin(), all.end(), one) == all.end()) all.push_back(one);
        }
    }
    // The result reads "<all text>|*.wav;*.ogg;...|<WAV label>|*.wav|..."; the list of all
    // patterns follows the first order and the single entries follow the second.
    std::string filter = std::string(catalogText(MessageId::AllSupportedFiles, language)) + "|";
    for (std::size_t i = 0; i < all.size(); ++i) filter += (i ? ";" : "") + std::string(all[i]);
    for (std::string_view type : kOpenDialogOrder)
        filter += "|" + label(type) + "|" + std::string(patterns(type));
    return filter;
}

bool OggVorbisReader::readFile(const std::filesystem::path& path) {
    return ogg_.readFromFile(path);
}
bool OggVorbisReader::isValid() const {
    return ogg_.isValid();
}
double OggVorbisReader::durationSeconds() const {
    return ogg_.durationSeconds();
}
std::uint64_t OggVorbisReader::fileSize() const {
    // A size that is not above zero is reported as 0.
    return ogg_.fileSize() > 0 ? static_cast<std::uint64_t>(ogg_.fileSize()) : 0;
}
LengthPromise OggVorbisReader::promisedLength() const {
    // The last page's granule counts samples; without one the length is the bit rate's.
    const bool counted = ogg_.sampleCount() > 0;
    // The third value holds only when a sample count exists and the stream is not end-marked.
    return {ogg_.durationSeconds(), counted, counted && !ogg_.endMarked()};
}

// This is a linear search over the rows; every AudioFormat value has a row, so the fall back to
// wav is only reached for a value outside the enum.
StreamInfoReader& ReaderSet::reader(AudioFormat format) {
    for (const auto& entry : kFormatTable)
        if (entry.format == format) return entry.reader(*this);
    return wav;
}
