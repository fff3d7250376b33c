#pragma once

// The audio formats the list accepts, in the order the probe tests them, and one long-lived
// reader per format.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "readers/aac_file.h"
#include "readers/flac_file.h"
#include "readers/monkey.h"
#include "readers/mpeg_audio.h"
#include "readers/mpeg_plus.h"
#include "readers/optim_frog.h"
#include "readers/speex.h"
#include "readers/stream_reader.h"
#include "readers/wav_file.h"
#include "readers/wavpack_file.h"
#include "readers/wma_file.h"

class TOggVorbis;

enum class AudioFormat { Wav, Ofr, Wv, Ape, Mp3, Wma, Ogg, Mpc, Spx, Flac, Aac };

struct FormatEntry {
    AudioFormat format;
    std::string_view typeText;  // the lower-case extension without the dot
    int imageIndex;             // the list row's small image
};

inline constexpr std::array<FormatEntry, 11> kFormatTable = {{
    {AudioFormat::Wav, "wav", 0},
    {AudioFormat::Ofr, "ofr", 9},
    {AudioFormat::Wv, "wv", 10},
    {AudioFormat::Ape, "ape", 4},
    {AudioFormat::Mp3, "mp3", 1},
    {AudioFormat::Wma, "wma", 2},
    {AudioFormat::Ogg, "ogg", 3},
    {AudioFormat::Mpc, "mpc", 5},
    {AudioFormat::Spx, "spx", 6},
    {AudioFormat::Flac, "flac", 7},
    {AudioFormat::Aac, "aac", 8},
}};

// The type text and small image of a CUE track row.
inline constexpr std::string_view kCueTypeText = "cue";
inline constexpr int kCueImageIndex = 11;

// The entry for a type text, or nullptr for a type the list does not read.
const FormatEntry* findFormat(std::string_view typeText);

// The type text of a path: its file name's extension after the last dot, at most 5 characters,
// in lower case; empty without an extension.
std::string typeTextOf(std::string_view path);

// The Ogg Vorbis tag class behind the common reader interface.
class OggVorbisReader : public StreamInfoReader {
public:
    explicit OggVorbisReader(TOggVorbis& ogg) : ogg_(ogg) {}
    bool readFile(const std::filesystem::path& path) override;
    bool isValid() const override;
    double durationSeconds() const override;
    std::uint64_t fileSize() const override;

private:
    TOggVorbis& ogg_;
};

// One instance of every reader, reused for every file of its format. The Ogg Vorbis object is
// shared with tag collection, so it is borrowed.
struct ReaderSet {
    explicit ReaderSet(TOggVorbis& oggVorbis) : ogg(oggVorbis) {}

    StreamInfoReader& reader(AudioFormat format);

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
};
