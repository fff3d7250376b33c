#include "settings/converter_settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "core/host.h"
#include "settings/profile.h"

namespace lists = settings_lists;

namespace {

// An index outside its list would make every consumer pick past the end: take the default.
int readIndex(const Profile& p, const char* section, const char* key, int fallback, int count) {
    int value = p.readInteger(section, key, fallback);
    return value >= 0 && value < count ? value : fallback;
}

int readRange(const Profile& p, const char* section, const char* key, int fallback, int low,
              int high) {
    int value = p.readInteger(section, key, fallback);
    return value >= low && value <= high ? value : fallback;
}

std::optional<double> parseNumber(const std::string& text) {
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

int numberIn(std::string_view text) {
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

template <std::size_t N>
int count(const std::array<std::string_view, N>&) {
    return static_cast<int>(N);
}

// The WMA bit-rate list shows whole kbit/s, so an entry stands for its value cut to 1000s.
int listedBitRate(std::uint32_t offered) {
    return static_cast<int>(offered / 1000 * 1000);
}

void loadWma(ConverterSettings& s, const Profile& p, const WmaRateQuery& offered) {
    s.wmaVbr = p.readBool("wma", "vbr", false);
    s.wmaTags = p.readBool("wma", "tag", true);
    s.wmaRateIndex = readIndex(p, "wma", "rate", 1, count(lists::kWmaRate));
    s.wmaChannelsIndex = readIndex(p, "wma", "channel", 1, 2);
    int storedBitRate = p.readInteger("wma", "bit", 128000);
    int storedQuality = p.readInteger("wma", "quality", 0);
    if (!offered) {
        s.wmaBitRate = storedBitRate;
        s.wmaVbrQuality = storedQuality;
    } else {
        int rate = wmaRateHz(s.wmaRateIndex);
        int channels = s.wmaChannelsIndex + 1;
        // Choosing rate and channels refills the active list and selects its first entry; a
        // stored value the list offers is then selected, anything else leaves that choice.
        auto bitRates = offered(rate, channels, false);
        if (!s.wmaVbr && !bitRates.empty()) s.wmaBitRate = listedBitRate(bitRates.front());
        if (std::any_of(bitRates.begin(), bitRates.end(),
                        [&](std::uint32_t r) { return listedBitRate(r) == storedBitRate; }))
            s.wmaBitRate = storedBitRate;
        auto qualities = offered(rate, channels, true);
        if (s.wmaVbr && !qualities.empty()) s.wmaVbrQuality = static_cast<int>(qualities.front());
        if (std::any_of(qualities.begin(), qualities.end(),
                        [&](std::uint32_t q) { return static_cast<int>(q) == storedQuality; }))
            s.wmaVbrQuality = storedQuality;
    }
    s.commitWmaEncode();
}

}  // namespace

int wmaRateHz(int index) {
    if (index < 0 || index >= count(lists::kWmaRate)) return 0;
    return numberIn(lists::kWmaRate[static_cast<std::size_t>(index)]);
}

std::string percentText(double value) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("94");
}

void ConverterSettings::commitWmaEncode() {
    wmaEncode.rate = wmaRateHz(wmaRateIndex);
    wmaEncode.channelIndex = wmaChannelsIndex;
    wmaEncode.bitRate = wmaBitRate;
    wmaEncode.vbrQuality = wmaVbrQuality;
    wmaEncode.vbr = wmaVbr;
}

bool loadSettings(ConverterSettings& s, const std::filesystem::path& file,
                  const std::string& defaultOutputFolder, Host& host, const WmaRateQuery& offered) {
    const Profile p(file);

    s.outputFolder = p.readString("output", "outfolder", defaultOutputFolder);
    s.nameRule = readIndex(p, "output", "namerule", 0, count(lists::kNameRule));
    s.normalize = p.readBool("output", "normalize", false);
    auto percentValue = p.readString("output", "normvalue", "94");
    auto percent = parseNumber(percentValue);
    if (!percent) {
        host.showMessage(MessageKind::Error, "'" + percentValue + "' 不是有效的浮点数值");
        return false;
    }
    s.normalizePercent = std::clamp(*percent, 1.0, 100.0);
    s.openFolderWhenDone = p.readBool("output", "open", true);

    s.wavRateIndex = readIndex(p, "wav", "freq", 5, count(lists::kWavRate));
    s.wavBitsIndex = readIndex(p, "wav", "bit", 1, count(lists::kWavBits));
    s.wavChannelsIndex = readIndex(p, "wav", "channel", 1, count(lists::kChannels));

    s.mp3WriteId3v2 = p.readBool("mp3", "id3v2", false);
    if (s.mp3WriteId3v2) s.mp3WriteId3v1 = false;  // one radio group
    s.mp3Copyright = p.readBool("mp3", "Copyright", true);
    s.mp3Original = p.readBool("mp3", "Original", false);
    s.mp3Private = p.readBool("mp3", "Private", false);

    s.mp3RateIndex = readIndex(p, "option", "mp3rate", 7, count(lists::kMp3Rate));
    s.mp3BitRateIndex = readIndex(p, "option", "mp3bit", 11, count(lists::kMp3BitRate));
    s.mp3ModeIndex = readIndex(p, "option", "mp3mode", 2, count(lists::kMp3Mode));
    s.mp3PresetIndex = readIndex(p, "option", "mp3preset", 0, count(lists::kMp3Preset));
    s.mp3EncodeMode = readIndex(p, "option", "encodemode", 0, count(lists::kMp3EncodeMode));
    s.mp3VbrQuality = readRange(p, "option", "mp3vbrquality", 5, 0, 9);
    s.mp3QualityIndex = readIndex(p, "option", "mp3quality", 1, count(lists::kMp3Quality));

    loadWma(s, p, offered);

    s.oggWriteTags = p.readBool("ogg", "id3v2", false);
    s.oggRateIndex = readIndex(p, "ogg", "rate", 1, count(lists::kOggRate));
    s.oggChannelsIndex = readIndex(p, "ogg", "channel", 1, count(lists::kChannels));
    s.oggQualityIndex = readIndex(p, "ogg", "bit", 3, count(lists::kOggQuality));

    s.usePls = p.readBool("misc", "pls", true);
    s.useM3u = p.readBool("misc", "m3u", false);
    s.playlistName = p.readString("misc", "plsname", s.playlistName);
    s.mainSkinIndex = readIndex(p, "misc", "mainskin", s.mainSkinIndex, count(lists::kMainSkin));
    s.legacyCodePage = p.readString("misc", "codepage", "GB18030");
    return true;
}

bool saveSettings(const ConverterSettings& s, const std::filesystem::path& file, Host& host) {
    Profile p(file);
    try {
        p.writeString("output", "outfolder", s.outputFolder);
        p.writeInteger("output", "namerule", s.nameRule);
        p.writeBool("output", "normalize", s.normalize);
        p.writeString("output", "normvalue", percentText(s.normalizePercent));
        p.writeBool("output", "open", s.openFolderWhenDone);

        p.writeInteger("wav", "freq", s.wavRateIndex);
        p.writeInteger("wav", "bit", s.wavBitsIndex);
        p.writeInteger("wav", "channel", s.wavChannelsIndex);

        p.writeBool("mp3", "id3v2", s.mp3WriteId3v2);
        p.writeBool("mp3", "Copyright", s.mp3Copyright);
        p.writeBool("mp3", "Original", s.mp3Original);
        p.writeBool("mp3", "Private", s.mp3Private);

        p.writeInteger("option", "mp3rate", s.mp3RateIndex);
        p.writeInteger("option", "mp3bit", s.mp3BitRateIndex);
        p.writeInteger("option", "mp3mode", s.mp3ModeIndex);
        p.writeInteger("option", "mp3preset", s.mp3PresetIndex);
        p.writeInteger("option", "encodemode", s.mp3EncodeMode);
        p.writeInteger("option", "mp3vbrquality", s.mp3VbrQuality);
        p.writeInteger("option", "mp3quality", s.mp3QualityIndex);

        p.writeBool("wma", "tag", s.wmaTags);
        p.writeInteger("wma", "rate", s.wmaRateIndex);
        p.writeInteger("wma", "channel", s.wmaChannelsIndex);
        p.writeInteger("wma", "bit", s.wmaEncode.bitRate);
        p.writeInteger("wma", "quality", s.wmaEncode.vbrQuality);
        p.writeBool("wma", "vbr", s.wmaVbr);

        p.writeBool("ogg", "id3v2", s.oggWriteTags);
        p.writeInteger("ogg", "rate", s.oggRateIndex);
        p.writeInteger("ogg", "channel", s.oggChannelsIndex);
        p.writeInteger("ogg", "bit", s.oggQualityIndex);

        p.writeBool("misc", "pls", s.usePls);
        p.writeBool("misc", "m3u", s.useM3u);
        p.writeString("misc", "plsname", s.playlistName);
        p.writeInteger("misc", "mainskin", s.mainSkinIndex);
        p.writeString("misc", "codepage", s.legacyCodePage);
    } catch (const ProfileWriteError& e) {
        host.showMessage(MessageKind::Error, e.what());
        return false;
    }
    return true;
}

void loadEqualizerSettings(ConverterSettings& s, const std::filesystem::path& file) {
    const Profile p(file);
    s.eqEnabled = p.readBool("player", "eq", s.eqEnabled);
    s.eqGain = readRange(p, "player", "gain", s.eqGain, 0, 100);
    for (std::size_t i = 0; i < s.eqBands.size(); ++i) {
        auto key = "eq" + std::to_string(i + 1);
        s.eqBands[i] = readRange(p, "player", key.c_str(), s.eqBands[i], -15, 15);
    }
}

bool saveEqualizerSettings(const ConverterSettings& s, const std::filesystem::path& file,
                           Host& host) {
    Profile p(file);
    try {
        p.writeBool("player", "eq", s.eqEnabled);
        p.writeInteger("player", "gain", s.eqGain);
        for (std::size_t i = 0; i < s.eqBands.size(); ++i)
            p.writeInteger("player", "eq" + std::to_string(i + 1), s.eqBands[i]);
    } catch (const ProfileWriteError& e) {
        host.showMessage(MessageKind::Error, e.what());
        return false;
    }
    return true;
}
