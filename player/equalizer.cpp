/*
 * Holds the equalizer's five slider positions, gain and on flag, and passes them to the Playback.
 * switchBands() forwards the on flag at once. The setters change only memory, so apply() must
 * follow them; apply() spreads the five sliders over the ten playback bands through kBandSlider
 * and sends the gain as the volume of all streams. The state is copied to and from
 * ConverterSettings. Presets are separate INI files read and written through Profile.
 */
#include "player/equalizer.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/host.h"
#include "settings/converter_settings.h"
#include "settings/profile.h"

namespace {

constexpr const char* kPresetSection = "Preset";

std::string sliderKey(std::size_t slider) {
    // Keys are numbered from 1, so slider 0 is "Slider1".
    return "Slider" + std::to_string(slider + 1);
}

}  // namespace

Equalizer::Equalizer(Playback& playback) : playback_(playback) {}

bool Equalizer::setBand(std::size_t slider, int position) {
    // The value is clamped before the comparison, so setting 20 on a slider already at 15 returns
    // false.
    position = std::clamp(position, kMinBand, kMaxBand);
    if (bands_[slider] == position) return false;
    bands_[slider] = position;
    return true;
}

bool Equalizer::setGain(int gain) {
    gain = std::clamp(gain, 0, 100);
    if (gain_ == gain) return false;
    gain_ = gain;
    return true;
}

void Equalizer::switchBands(bool on) {
    on_ = on;
    playback_.eqSwitch(on);
}

std::array<float, Playback::kEqBands> Equalizer::bandGains(const Bands& bands) {
    std::array<float, Playback::kEqBands> gains{};
    for (std::size_t i = 0; i < gains.size(); ++i)
        gains[i] = static_cast<float>(bands[kBandSlider[i]]);
    return gains;
}

void Equalizer::apply() {
    playback_.eqSetGains(bandGains(bands_));
    playback_.setAllStreamsVolume(gain_);
}

std::array<Equalizer::Point, Equalizer::kSliders + 1> Equalizer::responseLine() const {
    const int middle = kGraphHeight / 2;
    // These are the x positions of the five sliders across the graph. With middle 15, a band of 15
    // plots at y 0 and a band of -15 plots at y 30.
    constexpr int xs[] = {15, 30, 45, 60, 72};
    std::array<Point, kSliders + 1> line{};
    line[0] = {0, middle};
    for (std::size_t i = 0; i < kSliders; ++i) line[i + 1] = {xs[i], middle - bands_[i]};
    return line;
}

int Equalizer::gainLineY() const {
    // 50 is the middle, 100 the top row, 0 one row below the bottom.
    return kGraphHeight / 2 - static_cast<int>(std::trunc(gain_ * 30.0 / 100 - 15));
}

void Equalizer::reset() {
    bands_.fill(0);
    gain_ = kStartGain;
}

void Equalizer::loadFrom(const ConverterSettings& settings) {
    // Through switchBands() the playback gets the stored on/off state at once, while the bands
    // wait for apply().
    switchBands(settings.eqEnabled);
    gain_ = std::clamp(settings.eqGain, 0, 100);
    for (std::size_t i = 0; i < kSliders; ++i)
        bands_[i] = std::clamp(settings.eqBands[i], kMinBand, kMaxBand);
}

void Equalizer::storeTo(ConverterSettings& settings) const {
    settings.eqEnabled = on_;
    settings.eqGain = gain_;
    for (std::size_t i = 0; i < kSliders; ++i) settings.eqBands[i] = bands_[i];
}

bool Equalizer::writeSettings(ConverterSettings& settings, const std::filesystem::path& file,
                              Host& host) const {
    storeTo(settings);
    return saveEqualizerSettings(settings, file, host);
}

Equalizer::Bands Equalizer::readPreset(const std::filesystem::path& file) {
    const Profile profile(file);
    Bands bands{};
    for (std::size_t i = 0; i < kSliders; ++i)
        bands[i] =
            std::clamp(profile.readInteger(kPresetSection, sliderKey(i), 0), kMinBand, kMaxBand);
    return bands;
}

std::filesystem::path Equalizer::presetFile(std::filesystem::path chosen) {
    std::string name = chosen.filename().string();
    std::size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    // The extension is compared upper-cased, so "x.Eq" is kept, while "x.eq.txt" becomes
    // "x.eq.txt.eq".
    for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (extension != ".EQ") chosen += ".eq";
    return chosen;
}

std::filesystem::path Equalizer::savePreset(std::filesystem::path file, Host& host) const {
    file = presetFile(std::move(file));
    Profile profile(file);
    try {
        for (std::size_t i = 0; i < kSliders; ++i)
            profile.writeInteger(kPresetSection, sliderKey(i), bands_[i]);
    } catch (const ProfileWriteError& e) {
        host.showMessage(MessageKind::Error, e.message());
        return {};
    }
    return file;
}

std::filesystem::path Equalizer::presetFolder(const std::string& dataFolder) {
    // Joining "eq/" leaves a trailing separator, so the result names a folder.
    return std::filesystem::path(dataFolder) / "eq/";
}
