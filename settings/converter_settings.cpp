/*
 * Loads and saves the converter settings through one table: each SettingKey ties a section and key
 * of the settings file to a ConverterSettings field by member pointer, together with its kind,
 * default, range or choices and its dialog control. loadSettings walks kSections in order and
 * reads each key through loadKey; after the output section it makes the output folder absolute,
 * and after the wma section it checks the WMA values against the encoder and commits them.
 * saveSettings writes every key back through saveKey. Small helpers turn list indices into the
 * numbers their entries show, and the equalizer is loaded and saved on its own.
 */
#include "settings/converter_settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>

#include "core/host.h"
#include "settings/profile.h"

namespace lists = settings_lists;

namespace {

// An index outside its list would make every consumer pick past the end: take the default.
int readIndex(const Profile& p, const char* section, const char* key, int fallback, int count) {
    // count is the size of the choice list, so a stored 12 in a 10-entry list gives the fallback;
    // the fallback itself is not checked.
    int value = p.readInteger(section, key, fallback);
    return value >= 0 && value < count ? value : fallback;
}

int readRange(const Profile& p, const char* section, const char* key, int fallback, int low,
              int high) {
    // Both bounds are inclusive, and a value outside them takes the fallback rather than the
    // nearest bound, e.g. a FLAC level of 9 in 0..8 gives 5.
    int value = p.readInteger(section, key, fallback);
    return value >= low && value <= high ? value : fallback;
}

std::optional<double> parseNumber(const std::string& text) {
    double value = 0;
    // The whole text must be one finite number: "94 ", "94%" and "inf" all give nothing.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

int numberIn(std::string_view text) {
    int value = 0;
    // Reads only the leading digits and ignores the rest; a text that does not begin with a number
    // leaves 0.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

template <std::size_t N>
int count(const std::array<Caption, N>&) {
    return static_cast<int>(N);
}

// The WMA bit-rate list shows whole kbit/s, so an entry stands for its value cut to 1000s.
int listedBitRate(std::uint32_t offered) {
    // Integer division does the cut, e.g. 64040 gives 64000.
    return static_cast<int>(offered / 1000 * 1000);
}

using CS = ConverterSettings;

}  // namespace

int defaultJobCount() {
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency gives 0 when the count is unknown; the clamp turns that into 1 and caps
    // larger counts at kMaxJobCount.
    return static_cast<int>(std::clamp(cores, 1u, static_cast<unsigned>(kMaxJobCount)));
}

namespace {

constexpr SettingKey textKey(const char* section, const char* key, std::string CS::*field,
                             const char* fallback, const char* control,
                             SettingDefault from = SettingDefault::Fixed) {
    // Each builder sets only the members its kind uses; loadKey and saveKey read the members by
    // that kind.
    SettingKey k{section, key, SettingKind::Text, control};
    k.text = field;
    k.fallbackText = fallback;
    k.defaultFrom = from;
    return k;
}

template <std::size_t N>
constexpr SettingKey indexKey(const char* section, const char* key, int CS::*field, int fallback,
                              const std::array<Caption, N>& choices, const char* control,
                              SettingDefault from = SettingDefault::Fixed) {
    SettingKey k{section, key, SettingKind::Index, control};
    k.integer = field;
    k.fallback = fallback;
    // On loading, only the number of choices is used, as the bound for readIndex.
    k.choices = choices;
    k.defaultFrom = from;
    return k;
}

template <std::size_t N>
constexpr SettingKey wordKey(const char* section, const char* key, std::string CS::*field,
                             const char* fallback, const std::array<Caption, N>& choices,
                             const std::array<std::string_view, N>& words, const char* control) {
    SettingKey k{section, key, SettingKind::Word, control};
    k.text = field;
    k.fallbackText = fallback;
    k.choices = choices;
    // words gives the stored word for each choice, in the same order; a loaded word that is not
    // among them falls back.
    k.words = words;
    return k;
}

constexpr SettingKey flagKey(const char* section, const char* key, bool CS::*field, bool fallback,
                             const char* control, bool CS::*clears = nullptr) {
    SettingKey k{section, key, SettingKind::Flag, control};
    k.flag = field;
    k.fallback = fallback ? 1 : 0;
    // clears names a flag that is turned off when this one loads as true, so the two mp3 ID3 flags
    // never end up both set.
    k.clears = clears;
    return k;
}

constexpr SettingKey integerKey(const char* section, const char* key, int CS::*field, int fallback,
                                int low, int high, const char* control,
                                int WmaEncodeValues::*committed = nullptr,
                                SettingDefault from = SettingDefault::Fixed) {
    SettingKey k{section, key, SettingKind::Integer, control};
    k.defaultFrom = from;
    k.integer = field;
    k.fallback = fallback;
    k.low = low;
    k.high = high;
    // committed names the wmaEncode field that saveKey writes instead of this field, so what is
    // saved is the value last committed.
    k.committed = committed;
    return k;
}

constexpr SettingKey percentKey(const char* section, const char* key, double CS::*field,
                                const char* fallback, const char* control) {
    SettingKey k{section, key, SettingKind::Percent, control};
    k.number = field;
    k.fallbackText = fallback;
    return k;
}

// Together these bounds accept every int, which leaves the WMA bit rate and quality to
// checkWmaOffers.
constexpr int kLowestInteger = std::numeric_limits<int>::min();
constexpr int kAnyInteger = std::numeric_limits<int>::max();

// The output folder's default is the one passed to loadSettings, not the empty fallback text.
const SettingKey kOutputKeys[] = {
    textKey("output", "outfolder", &CS::outputFolder, "", "Efolder", SettingDefault::OutputFolder),
    indexKey("output", "namerule", &CS::nameRule, 0, lists::kNameRule, "namerulecom"),
    flagKey("output", "normalize", &CS::normalize, false, "anormcheck"),
    percentKey("output", "normvalue", &CS::normalizePercent, "94", "cnormvalue"),
    flagKey("output", "open", &CS::openFolderWhenDone, true, "opencheck"),
    flagKey("output", "besidesource", &CS::outputBesideSource, false, "besidecheck"),
};
const SettingKey kWavKeys[] = {
    indexKey("wav", "freq", &CS::wavRateIndex, 5, lists::kWavRate, "wavecombo"),
    indexKey("wav", "bit", &CS::wavBitsIndex, 1, lists::kWavBits, "wavebitcombo"),
    indexKey("wav", "channel", &CS::wavChannelsIndex, 1, lists::kWavChannels,
             "wavechannelcombo"),
};
const SettingKey kMp3Keys[] = {
    flagKey("mp3", "id3v2", &CS::mp3WriteId3v2, true, "mp3id3v2check", &CS::mp3WriteId3v1),
    // After "id3v2": a stored ID3v1 choice wins over the ID3v2 default of a file without it.
    flagKey("mp3", "id3v1", &CS::mp3WriteId3v1, false, nullptr, &CS::mp3WriteId3v2),
    flagKey("mp3", "Copyright", &CS::mp3Copyright, true, "mp3copycheck"),
    flagKey("mp3", "Original", &CS::mp3Original, false, "mp3origcheck"),
    flagKey("mp3", "Private", &CS::mp3Private, false, "mp3privcheck"),
};
const SettingKey kOptionKeys[] = {
    indexKey("option", "mp3rate", &CS::mp3RateIndex, 7, lists::kMp3Rate, "mp3ratecom"),
    indexKey("option", "mp3bit", &CS::mp3BitRateIndex, 11, lists::kMp3BitRate, "mp3bitcom"),
    indexKey("option", "mp3mode", &CS::mp3ModeIndex, 2, lists::kMp3Mode, "mp3modecom"),
    indexKey("option", "mp3preset", &CS::mp3PresetIndex, 0, lists::kMp3Preset, "cpreset"),
    indexKey("option", "encodemode", &CS::mp3EncodeMode, 0, lists::kMp3EncodeMode, "cmode"),
    integerKey("option", "mp3vbrquality", &CS::mp3VbrQuality, 5, 0, 9, "mp3vbrqualitycom"),
    indexKey("option", "mp3quality", &CS::mp3QualityIndex, 1, lists::kMp3Quality, "CQuality"),
};
// The two lists of the encoder's offers are filled by the dialog, not from a fixed list.
const SettingKey kWmaKeys[] = {
    flagKey("wma", "tag", &CS::wmaTags, true, "wmatagcheck"),
    indexKey("wma", "rate", &CS::wmaRateIndex, 1, lists::kWmaRate, "wmaratecom"),
    indexKey("wma", "channel", &CS::wmaChannelsIndex, 1, lists::kChannels, "wmachannelcom"),
    integerKey("wma", "bit", &CS::wmaBitRate, 128000, kLowestInteger, kAnyInteger, "wmabitcom",
               &WmaEncodeValues::bitRate),
    integerKey("wma", "quality", &CS::wmaVbrQuality, 0, kLowestInteger, kAnyInteger,
               "wmavbrquality", &WmaEncodeValues::vbrQuality),
    flagKey("wma", "vbr", &CS::wmaVbr, false, "wmavbr"),
};
const SettingKey kOggKeys[] = {
    flagKey("ogg", "id3v2", &CS::oggWriteTags, true, "oggid3check"),
    indexKey("ogg", "rate", &CS::oggRateIndex, 1, lists::kOggRate, "oggratecom"),
    indexKey("ogg", "channel", &CS::oggChannelsIndex, 1, lists::kChannels, "oggchannelcom"),
    indexKey("ogg", "bit", &CS::oggQualityIndex, 3, lists::kOggQuality, "oggqualitycom"),
};
const SettingKey kFlacKeys[] = {
    integerKey("flac", "level", &CS::flacLevel, 5, 0, 8, "flaclevelspin"),
};
const SettingKey kOpusKeys[] = {
    integerKey("opus", "bitrate", &CS::opusBitRate, 160, 6, 510, "opusbitratespin"),
};
const SettingKey kM4aKeys[] = {
    integerKey("m4a", "bitrate", &CS::m4aBitRate, 192, 16, 320, "m4abitratespin"),
};
// plsname and mainskin default to the record's current value, so a missing key keeps what was
// there before loading; jobs defaults to the core count.
const SettingKey kMiscKeys[] = {
    flagKey("misc", "pls", &CS::usePls, true, "plscheck"),
    flagKey("misc", "m3u", &CS::useM3u, false, "m3ucheck"),
    textKey("misc", "plsname", &CS::playlistName, "", "editplaylist", SettingDefault::Current),
    indexKey("misc", "mainskin", &CS::mainSkinIndex, 0, lists::kMainSkin, "mainskincom",
             SettingDefault::Current),
    textKey("misc", "codepage", &CS::legacyCodePage, "GB18030", nullptr),
    wordKey("misc", "resampler", &CS::resampler, "quality", lists::kResampler,
            lists::kResamplerWords, "resamplercombo"),
    textKey("misc", "columns", &CS::listColumnWidths, "", nullptr),
    integerKey("misc", "jobs", &CS::jobs, 1, 1, kMaxJobCount, "jobsspin", nullptr,
               SettingDefault::Cores),
    textKey("misc", "language", &CS::language, "auto", nullptr),  // the dialog shows it
};
// Both loading and saving walk the sections in this order; loadSettings recognises the output and
// wma sections by the addresses of their key arrays.
const SettingSection kSections[] = {
    {"output", kOutputKeys}, {"wav", kWavKeys},   {"mp3", kMp3Keys},   {"option", kOptionKeys},
    {"wma", kWmaKeys},       {"ogg", kOggKeys},   {"flac", kFlacKeys}, {"opus", kOpusKeys},
    {"m4a", kM4aKeys},       {"misc", kMiscKeys},
};

// The stored WMA bit rate and quality (already in the record) checked against what the encoder
// offers; `before` holds the values the lists showed before the loading.
void checkWmaOffers(ConverterSettings& s, const WmaRateQuery& offered, const int before[2]) {
    // Without an encoder query the stored values stand unchecked.
    if (!offered) return;
    const int storedBitRate = s.wmaBitRate;
    const int storedQuality = s.wmaVbrQuality;
    // The values start from what the lists showed and are then replaced as the dialog would
    // replace them, e.g. with CBR, stored 128000 and offers 160320 and 128500, the front sets
    // 160000 and the stored 128000 is kept, since 128500 cuts to 128000; with only 96000 offered,
    // 96000 is taken.
    s.wmaBitRate = before[0];
    s.wmaVbrQuality = before[1];
    int rate = wmaRateHz(s.wmaRateIndex);
    // The channel count is the list index plus one.
    int channels = s.wmaChannelsIndex + 1;
    // Choosing rate and channels refills the active list and selects its first entry; a
    // stored value the list offers is then selected, anything else leaves that choice.
    auto bitRates = offered(rate, channels, false);
    if (!s.wmaVbr && !bitRates.empty()) s.wmaBitRate = listedBitRate(bitRates.front());
    if (std::any_of(bitRates.begin(), bitRates.end(),
                    [&](std::uint32_t r) { return listedBitRate(r) == storedBitRate; }))
        s.wmaBitRate = storedBitRate;
    auto qualities = offered(rate, channels, true);
    // Qualities are compared exactly, without the cut to thousands.
    if (s.wmaVbr && !qualities.empty()) s.wmaVbrQuality = static_cast<int>(qualities.front());
    if (std::any_of(qualities.begin(), qualities.end(),
                    [&](std::uint32_t q) { return static_cast<int>(q) == storedQuality; }))
        s.wmaVbrQuality = storedQuality;
}

// Reads one key into the record; false when a "normvalue" is no number (reported, and the
// default kept).
bool loadKey(ConverterSettings& s, const Profile& p, const SettingKey& k,
             const std::string& defaultOutputFolder, Host& host) {
    switch (k.kind) {
        case SettingKind::Text: {
            // The text fallback is the output folder passed in, the field's current value, or the
            // fixed text.
            std::string fallback = k.defaultFrom == SettingDefault::OutputFolder
                                       ? defaultOutputFolder
                                   : k.defaultFrom == SettingDefault::Current ? s.*k.text
                                                                              : k.fallbackText;
            s.*k.text = p.readString(k.section, k.key, fallback);
            return true;
        }
        case SettingKind::Index: {
            // A stored index outside the list falls back to the current value or the fixed
            // default.
            int fallback = k.defaultFrom == SettingDefault::Current ? s.*k.integer : k.fallback;
            s.*k.integer =
                readIndex(p, k.section, k.key, fallback, static_cast<int>(k.choices.size()));
            return true;
        }
        case SettingKind::Flag:
            s.*k.flag = p.readBool(k.section, k.key, k.fallback != 0);
            if (k.clears && s.*k.flag) s.*k.clears = false;
            return true;
        case SettingKind::Integer:
            // The jobs default is the core count, worked out again at each load.
            s.*k.integer = readRange(
                p, k.section, k.key,
                k.defaultFrom == SettingDefault::Cores ? defaultJobCount() : k.fallback, k.low,
                k.high);
            return true;
        case SettingKind::Word: {
            std::string word = p.readString(k.section, k.key, k.fallbackText);
            bool known = std::find(k.words.begin(), k.words.end(), word) != k.words.end();
            // An unknown word is replaced by the fallback, which is what the next save stores.
            s.*k.text = known ? word : k.fallbackText;
            return true;
        }
        case SettingKind::Percent: {
            auto text = p.readString(k.section, k.key, k.fallbackText);
            auto value = parseNumber(text);
            if (!value) {
                host.showMessage(MessageKind::Error,
                                 Message(MessageId::NotAFloatValue, {{"text", text}}));
                // The fallback text is parsed the same way, and 94 stands when even that fails.
                s.*k.number = parseNumber(k.fallbackText).value_or(94.0);
                return false;
            }
            // A number is limited to 1..100, so 0 gives 1 and 150 gives 100.
            s.*k.number = std::clamp(*value, 1.0, 100.0);
            return true;
        }
    }
    return true;
}

void saveKey(const ConverterSettings& s, Profile& p, const SettingKey& k) {
    switch (k.kind) {
        case SettingKind::Text:
        case SettingKind::Word:
            p.set(k.section, k.key, s.*k.text);
            break;
        case SettingKind::Index:
        case SettingKind::Integer:
            // The WMA bit rate and quality save their committed values from wmaEncode, not the
            // edited fields.
            p.setInteger(k.section, k.key, k.committed ? s.wmaEncode.*k.committed : s.*k.integer);
            break;
        case SettingKind::Flag:
            p.setBool(k.section, k.key, s.*k.flag);
            break;
        case SettingKind::Percent:
            p.set(k.section, k.key, percentText(s.*k.number));
            break;
    }
}

// A file too large to be a settings file is refused, as oversized sheets are.
bool refuseOversized(const Profile& p, Host& host) {
    if (!p.oversized()) return false;
    host.showMessage(MessageKind::Error, Message(MessageId::SettingsFileTooLargeNotRead,
                                                 {{"file", p.path().string()}}));
    return true;
}

// The number an entry's text begins with ("44100 Hz" gives 44100).
template <std::size_t N>
int entryNumber(const std::array<Caption, N>& list, int index, std::size_t fallback) {
    // An entry that isCatalog gives 0; any other entry gives the leading number of its Chinese
    // text. The fallback indices passed below match the keys' defaults.
    const Caption& entry = lists::entryOr(list, index, fallback);
    return entry.isCatalog() ? 0 : numberIn(entry.text(Language::Chinese));
}

}  // namespace

int wmaRateHz(int index) {
    if (index < 0 || index >= count(lists::kWmaRate)) return 0;
    // Unlike entryNumber, an index outside kWmaRate gives 0 instead of a default entry.
    return numberIn(lists::kWmaRate[static_cast<std::size_t>(index)].text(Language::Chinese));
}

std::string percentText(double value) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    // Gives the shortest text that reads back as the same value, e.g. 94.5 gives "94.5" and 94.0
    // gives "94"; "94" is used if the text does not fit.
    return ec == std::errc() ? std::string(buffer, end) : std::string("94");
}

// Copies the edited WMA choices into wmaEncode, turning the rate index into Hz; loadSettings calls
// it after the offer check, and saveKey saves the bit rate and quality from what it copied.
void ConverterSettings::commitWmaEncode() {
    wmaEncode.rate = wmaRateHz(wmaRateIndex);
    wmaEncode.channelIndex = wmaChannelsIndex;
    wmaEncode.bitRate = wmaBitRate;
    wmaEncode.vbrQuality = wmaVbrQuality;
    wmaEncode.vbr = wmaVbr;
}

std::span<const SettingSection> settingSections() {
    return kSections;
}

// A linear search over every key; keys without a control never match.
const SettingKey* settingForControl(std::string_view control) {
    for (const auto& section : kSections)
        for (const auto& key : section.keys)
            if (key.control && control == key.control) return &key;
    return nullptr;
}

int ConverterSettings::wavRateHz() const {
    return entryNumber(lists::kWavRate, wavRateIndex, 5);
}
int ConverterSettings::wavBits() const {
    return entryNumber(lists::kWavBits, wavBitsIndex, 1);
}
int ConverterSettings::wavChannels() const {
    // Index 0 gives 1, index 2 gives 0, and any other index gives 2.
    return wavChannelsIndex == 0 ? 1 : wavChannelsIndex == 2 ? 0 : 2;
}
int ConverterSettings::mp3RateHz() const {
    return entryNumber(lists::kMp3Rate, mp3RateIndex, 7);
}
int ConverterSettings::mp3BitRateKbps() const {
    return entryNumber(lists::kMp3BitRate, mp3BitRateIndex, 11);
}
int ConverterSettings::oggRateHz() const {
    return entryNumber(lists::kOggRate, oggRateIndex, 1);
}
int ConverterSettings::oggChannels() const {
    // Index 0 gives 1 channel, and any other index gives 2.
    return oggChannelsIndex == 0 ? 1 : 2;
}

bool loadSettings(ConverterSettings& s, const std::filesystem::path& file,
                  const std::string& defaultOutputFolder, Host& host, const WmaRateQuery& offered) {
    const Profile p(file);
    // An oversized file is reported, and nothing is read, so the record stays as it was.
    if (refuseOversized(p, host)) return false;
    bool clean = true;
    for (const auto& section : kSections) {
        // before is taken at the start of each section, so at the wma section it holds the WMA
        // values as they stood before that section loaded.
        const int before[2] = {s.wmaBitRate, s.wmaVbrQuality};
        // &= keeps reading the remaining keys after a failure, and the result is false when any
        // key failed.
        for (const auto& key : section.keys) clean &= loadKey(s, p, key, defaultOutputFolder, host);
        // A relative folder would mean another place for every working folder (and make
        // playlist lines that are no paths): it is taken from the settings file's folder.
        if (section.keys.data() == kOutputKeys && !s.outputFolder.empty() &&
            std::filesystem::path(s.outputFolder).is_relative())
            s.outputFolder = (std::filesystem::absolute(file).parent_path() / s.outputFolder)
                                 .lexically_normal()
                                 .string();
        // The check comes after the whole wma section because it needs the rate, channel and vbr
        // keys already read.
        if (section.keys.data() == kWmaKeys) {
            checkWmaOffers(s, offered, before);
            s.commitWmaEncode();
        }
    }
    return clean;
}

bool saveSettings(const ConverterSettings& s, const std::filesystem::path& file, Host& host) {
    Profile p(file);
    // A write error from any key or from the save is reported and gives false.
    try {
        for (const auto& section : kSections)
            for (const auto& key : section.keys) saveKey(s, p, key);
        p.save();
    } catch (const ProfileWriteError& e) {
        host.showMessage(MessageKind::Error, e.message());
        return false;
    }
    return true;
}

bool saveListColumns(const ConverterSettings& s, const std::filesystem::path& file) {
    try {
        // Writes this one key only, so the column widths are kept without saving the rest; a write
        // error gives false without a message.
        Profile(file).writeString("misc", "columns", s.listColumnWidths);
    } catch (const ProfileWriteError&) {
        return false;
    }
    return true;
}

std::string loadLanguageSetting(const std::filesystem::path& file) {
    // Read without the size check and not checked against any list of languages.
    return Profile(file).readString("misc", "language", "auto");
}

void loadEqualizerSettings(ConverterSettings& s, const std::filesystem::path& file) {
    const Profile p(file);
    if (p.oversized()) return;  // the main settings' loading has said so
    s.eqEnabled = p.readBool("player", "eq", s.eqEnabled);
    // Values beyond the sliders' ranges are limited by the sliders, as a preset's are.
    s.eqGain = std::clamp(p.readInteger("player", "gain", s.eqGain), 0, 100);
    for (std::size_t i = 0; i < s.eqBands.size(); ++i) {
        auto key = "eq" + std::to_string(i + 1);
        // The keys are eq1, eq2 and so on, one per band; a missing key keeps the band's value.
        s.eqBands[i] = std::clamp(p.readInteger("player", key, s.eqBands[i]), -15, 15);
    }
}

bool saveEqualizerSettings(const ConverterSettings& s, const std::filesystem::path& file,
                           Host& host) {
    Profile p(file);
    try {
        // Only the player section's keys are written.
        p.setBool("player", "eq", s.eqEnabled);
        p.setInteger("player", "gain", s.eqGain);
        for (std::size_t i = 0; i < s.eqBands.size(); ++i)
            p.setInteger("player", "eq" + std::to_string(i + 1), s.eqBands[i]);
        p.save();
    } catch (const ProfileWriteError& e) {
        host.showMessage(MessageKind::Error, e.message());
        return false;
    }
    return true;
}
