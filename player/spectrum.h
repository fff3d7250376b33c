#pragma once

// The player's bar spectrum: 25 bands of the playback stream's FFT shown as falling bars with
// peak marks on a 102 x 25 picture, one picture per display tick. The picture is composed here
// as plain pixels; the spectrum widget only shows it.

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/engine.h"

class Playback;

class Spectrum {
public:
    static constexpr int kBands = 25;
    static constexpr int kWidth = 102;
    static constexpr int kHeight = 25;
    // Bars are at most this high: the rows of the gradient.
    static constexpr int kBarRows = 24;
    // Upper FFT bin of each band, inclusive; band 0 starts at bin 1.
    static constexpr std::array<int, kBands> kBandTops = {1,  2,   3,   6,   12,  18,  24, 30, 36,
                                                          42, 48,  54,  60,  66,  72,  78, 84, 90,
                                                          96, 102, 108, 120, 132, 156, 180};
    // Pixels are 0xAARRGGBB, opaque.
    using Picture = std::array<std::uint32_t, kWidth * kHeight>;
    using Magnitudes = std::array<float, engine::kFftBins>;

    Spectrum();

    // Every time the player is shown: the background (black, dotted blue lines along the left and
    // the bottom edge) and the gradient are made again, the picture is blanked to the background
    // and the peak marks go back to 0.
    void buildSpectrumSurfaces();
    // One display tick on what plays. False when the engine refuses the spectrum: every level
    // goes to 0 and the picture stays as it was.
    bool updateSpectrum(const Playback& playback);
    // The same on given magnitudes (nullptr: refused).
    bool updateSpectrum(const Magnitudes* magnitudes);
    // Composes one picture from `levels` (above 24 drawn as 24), raising, holding and lowering
    // the peak marks.
    void drawSpectrum(const std::array<std::uint16_t, kBands>& levels);

    // True when no bar and no peak mark shows.
    bool isBlank() const;

    const Picture& picture() const { return picture_; }
    std::uint32_t pixel(int x, int y) const { return picture_[y * kWidth + x]; }
    const std::array<std::uint16_t, kBands>& bandLevels() const { return bandLevel_; }
    float peakMark(int band) const { return peakMark_[band]; }
    // Row r of the bar gradient (0 at the top).
    std::uint32_t gradient(int row) const { return gradient_[row]; }
    static constexpr std::uint32_t kPeakColour = 0xffc0c0c0;

private:
    Picture background_{};
    Picture picture_{};
    std::array<std::uint32_t, kBarRows> gradient_{};
    std::array<std::uint16_t, kBands> bandLevel_{};
    std::array<float, kBands> peakMark_{};
    std::array<int, kBands> peakHold_{};
};
