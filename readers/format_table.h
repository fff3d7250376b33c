#pragma once

// The audio formats the list accepts, one row each in the order the probe tests them, and one
// long-lived reader per format. The probe, collection, the icon list and the open dialog all
// read the table.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/messages.h"
#include "core/path_text.h"

#include "readers/aac_file.h"
#include "readers/flac_file.h"
#include "readers/monkey.h"
#include "readers/mp4_file.h"
#include "readers/mpeg_audio.h"
#include "readers/mpeg_plus.h"
#include "readers/optim_frog.h"
#include "readers/opus_file.h"
#include "readers/speex.h"
#include "readers/stream_reader.h"
#include "readers/wav_file.h"
#include "readers/wavpack_file.h"
#include "readers/wma_file.h"
#include "tags/tag_set.h"

class TOggVorbis;
struct ReaderSet;

enum class AudioFormat { Wav, Ofr, Wv, Ape, Mp3, Wma, Ogg, Mpc, Spx, Flac, Aac, M4a, Opus };

// Everything the program knows about one input format. Adding a format is one row here plus
// one reader class (and its icon, resources/icons/types/<typeText>.svg).
struct FormatEntry {
    AudioFormat format;
    std::string_view typeText;    // the lower-case extension without the dot
    int imageIndex;               // the list row's small image, a place in kTypeIcons
    std::string_view dialogName;  // the open dialog's name of the type ("WAV": "WAV 文件(*.wav)")
    std::string_view dialogPatterns;  // its patterns, ";" between them
    TagKind tagKind;                  // the tag the properties dialog edits; None: details only
    StreamInfoReader& (*reader)(ReaderSet& readers);
    // The technical summary of the details in `language`, from the reader after readFile.
    std::string (*infoText)(const ReaderSet& readers, Language language);
};

extern const std::array<FormatEntry, 13> kFormatTable;

// The type text, small image and dialog entry of a CUE sheet (a list of tracks, not a format).
inline constexpr std::string_view kCueTypeText = "cue";
inline constexpr int kCueImageIndex = 11;
inline constexpr std::string_view kCueDialogName = "CUE";
inline constexpr std::string_view kCueDialogPatterns = "*.cue";

// The small images by image index: the type texts of the table's rows and the CUE sheet's.
std::vector<std::string_view> typeIconNames();

// The open dialog's orders: the "all supported" entry lists every type's patterns in the first
// order, then each type has an entry in the second.
inline constexpr std::array<std::string_view, 14> kAllSupportedOrder = {
    "wav",  "ogg", "mp3", "wma", "ape", "mpc",  "spx",
    "flac", "aac", "ofr", "wv",  "m4a", "opus", "cue"};
inline constexpr std::array<std::string_view, 14> kOpenDialogOrder = {
    "wav",  "mp3", "ogg", "wma",  "ape", "mpc", "spx",
    "flac", "aac", "m4a", "opus", "ofr", "wv",  "cue"};

// Extensions read as another row's type: the MP4 family is one format.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kTypeAliases = {
    {{"mp4", "m4a"}, {"m4b", "m4a"}}};

// The open dialog's filter in the "Label|patterns|Label|patterns" form.
std::string openDialogFilter(Language language);
// A type's entry there: "WAV 文件(*.wav)", the patterns joined by ",".
std::string openDialogLabel(std::string_view name, std::string_view patterns, Language language);

// The entry for a type text, or nullptr for a type the list does not read.
const FormatEntry* findFormat(std::string_view typeText);

// The type text of a path (see pathtext::typeText).
inline std::string typeTextOf(std::string_view path) {
    return pathtext::typeText(path);
}

// The Ogg Vorbis tag class behind the common reader interface.
class OggVorbisReader : public StreamInfoReader {
public:
    explicit OggVorbisReader(TOggVorbis& ogg) : ogg_(ogg) {}
    bool readFile(const std::filesystem::path& path) override;
    bool isValid() const override;
    double durationSeconds() const override;
    std::uint64_t fileSize() const override;
    LengthPromise promisedLength() const override;

private:
    friend struct ReaderSet;
    TOggVorbis& ogg_;
};

// One instance of every reader, reused for every file of its format. The Ogg Vorbis object is
// shared with tag collection, so it is borrowed.
struct ReaderSet {
    explicit ReaderSet(TOggVorbis& oggVorbis) : ogg(oggVorbis) {}

    StreamInfoReader& reader(AudioFormat format);
    const TOggVorbis& oggVorbis() const { return ogg.ogg_; }

    TWAVfile wav;
    TOptimFrog ofr;
    TWAVPackfile wv;
    TMonkey ape;
    TMPEGaudio mp3;
    TWMAfile wma;
    OggVorbisReader ogg;
    TMPEGplus mpc;
    TSpeex spx;
    TFLACfile flac;
    TAACfile aac;
    TMP4file m4a;
    TOpusFile opus;
};
