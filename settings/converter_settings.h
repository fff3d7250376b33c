#pragma once

// Every persistent setting of the program in one record, and its INI file. The options dialog
// edits this record directly and every consumer reads it at the moment it needs a value, so
// a change takes effect at once, saved or not.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/messages.h"

class Host;

// The entries of the drop-down lists that "index" settings point into.
namespace settings_lists {
inline constexpr std::array<Caption, 2> kNameRule = {MessageId::NameRuleOriginal,
                                                     MessageId::NameRuleTrack};
// The WAV lists end in the source's own value, added after the older entries so that stored
// indexes keep their meaning.
inline constexpr Caption kSameAsSource = MessageId::SameAsSource;
inline constexpr std::array<Caption, 8> kWavRate = {"8000",  "11025", "22050", "24000",
                                                    "32000", "44100", "48000", kSameAsSource};
inline constexpr std::array<Caption, 3> kWavBits = {"8", "16", kSameAsSource};
inline constexpr std::array<Caption, 2> kChannels = {MessageId::ChoiceMono,
                                                     MessageId::ChoiceStereo};
inline constexpr std::array<Caption, 3> kWavChannels = {MessageId::ChoiceMono,
                                                        MessageId::ChoiceStereo, kSameAsSource};
// The resampler: shown texts and the words stored for them.
inline constexpr std::array<Caption, 2> kResampler = {MessageId::ResamplerQuality,
                                                      MessageId::ResamplerFast};
inline constexpr std::array<std::string_view, 2> kResamplerWords = {"quality", "fast"};
inline constexpr std::array<Caption, 9> kMp3Rate = {"8000 Hz",  "11025 Hz", "12000 Hz",
                                                    "16000 Hz", "22050 Hz", "24000 Hz",
                                                    "32000 Hz", "44100 Hz", "48000 Hz"};
inline constexpr std::array<Caption, 18> kMp3BitRate = {
    "8 kbps",   "16 kbps",  "24 kbps",  "32 kbps",  "40 kbps",  "48 kbps",
    "56 kbps",  "64 kbps",  "80 kbps",  "96 kbps",  "112 kbps", "128 kbps",
    "144 kbps", "160 kbps", "192 kbps", "224 kbps", "256 kbps", "320 kbps"};
inline constexpr std::array<Caption, 4> kMp3Mode = {MessageId::ChoiceMono, MessageId::ChoiceStereo,
                                                    MessageId::ChoiceJointStereo,
                                                    MessageId::ChoiceDualChannel};
inline constexpr std::array<Caption, 25> kMp3Preset = {"LQP_NORMAL_QUALITY",
                                                       "LQP_LOW_QUALITY",
                                                       "LQP_HIGH_QUALITY",
                                                       "LQP_VOICE_QUALITY",
                                                       "LQP_R3MIX",
                                                       "LQP_VERYHIGH_QUALITY",
                                                       "LQP_STANDARD",
                                                       "LQP_FAST_STANDARD",
                                                       "LQP_EXTREME",
                                                       "LQP_FAST_EXTREME",
                                                       "LQP_INSANE",
                                                       "LQP_ABR",
                                                       "LQP_CBR",
                                                       "LQP_MEDIUM",
                                                       "LQP_FAST_MEDIUM",
                                                       "LQP_PHONE",
                                                       "LQP_SW",
                                                       "LQP_AM",
                                                       "LQP_FM",
                                                       "LQP_VOICE",
                                                       "LQP_RADIO",
                                                       "LQP_TAPE",
                                                       "LQP_HIFI",
                                                       "LQP_CD",
                                                       "LQP_STUDIO"};
inline constexpr std::array<Caption, 4> kMp3EncodeMode = {"CBR", "ABR", "VBR", "PRESET"};
inline constexpr std::array<Caption, 3> kMp3Quality = {
    MessageId::QualityLow, MessageId::QualityMedium, MessageId::QualityHigh};
inline constexpr std::array<Caption, 7> kWmaRate = {"48000", "44100", "32000", "22050",
                                                    "16000", "11025", "8000"};
inline constexpr std::array<Caption, 3> kOggRate = {"48000", "44100", "32000"};
inline constexpr std::array<Caption, 10> kOggQuality = {"80",  "96",  "112", "128", "160",
                                                        "196", "224", "256", "320", "498"};
inline constexpr std::array<Caption, 9> kMainSkin = {
    "default", "default1", "dream", "feature", "mac", "flash", "techno", "Sport", "win9x"};
// The entry at `index`, or at `fallback` (the setting's default) when a stored index lies
// outside the list.
template <class List>
const auto& entryOr(const List& list, int index, std::size_t fallback) {
    const auto n = static_cast<std::size_t>(std::size(list));
    return list[index >= 0 && static_cast<std::size_t>(index) < n ? static_cast<std::size_t>(index)
                                                                  : fallback];
}

}  // namespace settings_lists

// The WMA encoder values last committed from the options dialog; the WMA conversion reads these.
struct WmaEncodeValues {
    int rate = 44100;  // Hz
    int channelIndex = 1;
    int bitRate = 128000;  // bit/s
    int vbrQuality = 0;
    bool vbr = false;
};

// Rows a batch converts at once unless told otherwise: the machine's cores.
int defaultJobCount();
inline constexpr int kMaxJobCount = 64;

struct ConverterSettings {
    // [output]
    std::string outputFolder;
    int nameRule = 0;
    bool normalize = false;
    double normalizePercent = 94;  // 1..100
    bool openFolderWhenDone = true;
    bool outputBesideSource = false;  // each output in its source's folder
    // [wav]
    int wavRateIndex = 5;
    int wavBitsIndex = 1;
    int wavChannelsIndex = 1;
    // [mp3]; the two ID3 choices are one radio group
    bool mp3WriteId3v1 = false;
    bool mp3WriteId3v2 = true;
    bool mp3Copyright = true;
    bool mp3Original = false;
    bool mp3Private = false;
    // [option]
    int mp3RateIndex = 7;
    int mp3BitRateIndex = 11;
    int mp3ModeIndex = 2;
    int mp3PresetIndex = 0;
    int mp3EncodeMode = 0;
    int mp3VbrQuality = 5;  // 0..9
    int mp3QualityIndex = 1;
    // [wma]; the two lists' shown values, in bit/s and as the encoder's quality number
    bool wmaTags = true;
    int wmaRateIndex = 1;
    int wmaChannelsIndex = 1;
    int wmaBitRate = 128000;
    int wmaVbrQuality = 50;
    bool wmaVbr = false;
    // [ogg]
    bool oggWriteTags = true;
    int oggRateIndex = 1;
    int oggChannelsIndex = 1;
    int oggQualityIndex = 3;
    // [flac]
    int flacLevel = 5;  // 0..8
    // [opus]
    int opusBitRate = 160;  // kbit/s
    // [m4a]
    int m4aBitRate = 192;  // kbit/s
    // [misc]
    bool usePls = true;
    bool useM3u = false;
    std::string playlistName = "输出";
    int mainSkinIndex = 0;
    std::string legacyCodePage = "GB18030";  // for 8-bit texts that are not UTF-8
    std::string resampler = "quality";       // or "fast": the older stepping, sums and scaling
    std::string listColumnWidths;            // the audio list's, "150,80,80,60"; empty: defaults
    int jobs = defaultJobCount();            // rows converted at once, 1..kMaxJobCount
    std::string language = "auto";           // the windows' language: "auto", "zh_CN" or "en"
    // [player], read and written by the equalizer window
    bool eqEnabled = false;
    int eqGain = 50;                  // 0..100
    std::array<int, 5> eqBands = {};  // -15..15

    WmaEncodeValues wmaEncode;

    // Copies the WMA values of this record into `wmaEncode`.
    void commitWmaEncode();

    // The chosen list entries as the numbers they stand for; an index outside its list gives
    // the setting's default entry. The WAV values are 0 for "the source's own".
    int wavRateHz() const;
    int wavBits() const;
    int wavChannels() const;
    int mp3RateHz() const;
    int mp3BitRateKbps() const;
    int oggRateHz() const;
    int oggChannels() const;
};

// One stored setting: where it lives in the file, the field it fills, its default and the
// options dialog's control that edits it. Loading, saving and the dialog walk these tables.
enum class SettingKind {
    Text,     // `text`
    Index,    // `integer`, a position in `choices`
    Flag,     // `flag`, stored as 1 or 0
    Integer,  // `integer` in low..high
    Percent,  // `number`, stored as its shortest text; a value that is no number stops loading
    Word,     // `text`, one of `words`, shown as the same entry of `choices`
};
enum class SettingDefault {
    Fixed,         // `fallback` / `fallbackText`
    OutputFolder,  // the default output folder given to loadSettings
    Current,       // the field's current value
    Cores,         // the machine's number of cores
};

struct SettingKey {
    const char* section;
    const char* key;
    SettingKind kind;
    const char* control;  // nullptr: no control shows it
    std::string ConverterSettings::*text = nullptr;
    int ConverterSettings::*integer = nullptr;
    bool ConverterSettings::*flag = nullptr;
    double ConverterSettings::*number = nullptr;
    int fallback = 0;
    const char* fallbackText = "";
    SettingDefault defaultFrom = SettingDefault::Fixed;
    std::span<const Caption> choices = {};
    std::span<const std::string_view> words = {};
    int low = 0, high = 0;
    // Saved from the committed WMA values instead of the field.
    int WmaEncodeValues::*committed = nullptr;
    // A flag of one radio group: loading it on turns this one off.
    bool ConverterSettings::*clears = nullptr;
};

struct SettingSection {
    const char* name;
    std::span<const SettingKey> keys;  // in the order they are saved
};

// The sections loadSettings and saveSettings handle, in the file's order.
std::span<const SettingSection> settingSections();
// The key a control of the options dialog edits, or nullptr.
const SettingKey* settingForControl(std::string_view control);

// What the WMA encoder offers for a rate and channel count: bit rates in bit/s, or VBR
// qualities when `vbr` is set. Empty when it offers nothing.
using WmaRateQuery = std::function<std::vector<std::uint32_t>(int rate, int channels, bool vbr)>;

// Reads the sections output, wav, mp3, option, wma, ogg and misc into `s` and commits the WMA
// values. Missing or malformed keys give their defaults ("outfolder": `defaultOutputFolder`;
// "plsname" and "mainskin": the values `s` holds now), and index values outside their list too.
// With `offered`, the stored WMA bit rate and quality are checked against what the encoder
// offers. A "normvalue" that is not a number is reported through `host` and gets its default;
// the later keys load as usual and the result is false. A file over 1 MB is reported and not
// read (false).
bool loadSettings(ConverterSettings& s, const std::filesystem::path& file,
                  const std::string& defaultOutputFolder, Host& host,
                  const WmaRateQuery& offered = {});

// Writes the same sections in the record's order (in "wma": tag, rate, channel, then the
// committed bit rate and quality, then vbr), replacing the file once. A refused write is
// reported through `host` and leaves the old file whole; the result is then false.
bool saveSettings(const ConverterSettings& s, const std::filesystem::path& file, Host& host);

// The audio list's column widths alone, as the main window closes; false when not written.
bool saveListColumns(const ConverterSettings& s, const std::filesystem::path& file);

// The "language" of the "misc" section alone ("auto" when absent), read before any window
// exists: the windows are made in that language.
std::string loadLanguageSetting(const std::filesystem::path& file);

// The "player" section.
void loadEqualizerSettings(ConverterSettings& s, const std::filesystem::path& file);
bool saveEqualizerSettings(const ConverterSettings& s, const std::filesystem::path& file,
                           Host& host);

// The rate in Hz that a WMA rate index stands for.
int wmaRateHz(int index);
// The number text for a normalisation percentage: 94 gives "94", 94.5 gives "94.5".
std::string percentText(double value);
