#pragma once

// The equalizer window's state without the window: five band sliders that drive the playback
// stream's ten bands, the gain slider that is the volume of all streams, the on/off button, the
// response graph's lines, presets (".eq" INI files) and the "player" settings.

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>

#include "player/playback.h"

class Host;
struct ConverterSettings;

class Equalizer {
public:
    static constexpr std::size_t kSliders = 5;
    static constexpr int kMinBand = -15;
    static constexpr int kMaxBand = 15;
    static constexpr int kStartGain = 50;
    // Which slider drives each of the ten bands (80 and 170 Hz by the first, and so on).
    static constexpr std::array<std::size_t, Playback::kEqBands> kBandSlider = {0, 0, 1, 2, 2,
                                                                                3, 3, 4, 4, 4};
    // The response graph.
    static constexpr int kGraphWidth = 70;
    static constexpr int kGraphHeight = 30;

    using Bands = std::array<int, kSliders>;
    struct Point {
        int x;
        int y;
        bool operator==(const Point&) const = default;
    };

    explicit Equalizer(Playback& playback);

    // Slider positions; the setters limit the value and return false when it did not change
    // (a slider set to where it is runs no update).
    bool setBand(std::size_t slider, int position);
    bool setGain(int gain);
    int band(std::size_t slider) const { return bands_[slider]; }
    const Bands& bands() const { return bands_; }
    int gain() const { return gain_; }

    // The on/off button: attaches or removes the bands.
    void switchBands(bool on);
    bool isOn() const { return on_; }

    // Sends the sliders to the playback: the ten band gains and the volume of all streams.
    void apply();
    static std::array<float, Playback::kEqBands> bandGains(const Bands& bands);

    // The graph: the response line's six points (from the middle on the left through one point
    // per slider) and the height of the gain line.
    std::array<Point, kSliders + 1> responseLine() const;
    int gainLineY() const;

    // Bands 0 and gain 50 (the caller applies them).
    void reset();

    // Settings: the button's state and the six positions. A stored "on" equalizes from the
    // first stream played.
    void loadFrom(const ConverterSettings& settings);
    void storeTo(ConverterSettings& settings) const;
    // Stores the state into `settings` and writes "eq", "gain", "eq1" .. "eq5" of section
    // "player" to `file`; a refused write is told through `host`.
    bool writeSettings(ConverterSettings& settings, const std::filesystem::path& file,
                       Host& host) const;

    // Presets: section "Preset", keys "Slider1" .. "Slider5". Reading gives 0 for missing or
    // non-numeric keys and limits the rest to -15..15.
    static Bands readPreset(const std::filesystem::path& file);
    // Writes the five positions into `file`, with ".eq" added unless its name ends in ".eq" in
    // any letter case; other contents of the file stay. Returns the file written, or an empty
    // path after telling the user why it could not be.
    std::filesystem::path savePreset(std::filesystem::path file, Host& host) const;
    static std::filesystem::path presetFile(std::filesystem::path chosen);
    // dataFolder + "eq/".
    static std::filesystem::path presetFolder(const std::string& dataFolder);

private:
    Playback& playback_;
    Bands bands_{};
    int gain_ = kStartGain;
    bool on_ = false;
};
