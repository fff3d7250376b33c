#include "player/spectrum.h"

#include <algorithm>
#include <cmath>

#include "player/playback.h"

namespace {

constexpr std::uint32_t kBlack = 0xff000000;
constexpr std::uint32_t kDotBlue = 0xff0000ff;

constexpr std::uint32_t rgb(int r, int g, int b) {
    return 0xff000000u | static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 |
           static_cast<std::uint32_t>(b);
}

}  // namespace

Spectrum::Spectrum() {
    buildSpectrumSurfaces();
}

void Spectrum::buildSpectrumSurfaces() {
    background_.fill(kBlack);
    // Dotted: every other pixel, starting at the corner they share.
    for (int y = 0; y < kHeight; ++y)
        if ((kHeight - 1 - y) % 2 == 0) background_[y * kWidth] = kDotBlue;
    for (int x = 0; x < kWidth; ++x)
        if (x % 2 == 0) background_[(kHeight - 1) * kWidth + x] = kDotBlue;

    // Red to yellow down to row 12, then less red: a bar turns greener as it grows.
    int red = 255, green = 0;
    for (int row = 0; row < kBarRows; ++row) {
        if (row <= 12)
            green = std::min(green + 32, 255);
        else
            red = std::max(red - 10, 0);
        gradient_[row] = rgb(red, green, 0);
    }

    picture_ = background_;
    peakMark_.fill(0);
    peakHold_.fill(0);
}

bool Spectrum::updateSpectrum(const Playback& playback) {
    Magnitudes magnitudes;
    return updateSpectrum(playback.spectrum(magnitudes) ? &magnitudes : nullptr);
}

bool Spectrum::updateSpectrum(const Magnitudes* magnitudes) {
    if (!magnitudes) {
        bandLevel_.fill(0);
        return false;
    }
    int bin = 1;
    for (int band = 0; band < kBands; ++band) {
        float peak = 0;
        for (; bin <= kBandTops[band]; ++bin) peak = std::max(peak, (*magnitudes)[bin]);
        // Higher bands are quieter in an FFT, so they are lifted more: 1x for band 0, 4.6x for
        // band 24.
        double scaled = (band * 0.15 + 1) * peak * 80;
        auto v = static_cast<std::uint16_t>(std::clamp(std::nearbyint(scaled), 0.0, 65535.0));
        std::uint16_t& level = bandLevel_[band];
        // Bars jump up at once and fall by 2 a tick.
        level = level < v ? v : static_cast<std::uint16_t>(level < 2 ? 0 : level - 2);
        level = std::max(level, v);
    }
    drawSpectrum(bandLevel_);
    return true;
}

bool Spectrum::isBlank() const {
    for (int band = 0; band < kBands; ++band)
        if (bandLevel_[band] > 0 || static_cast<int>(peakMark_[band]) > 0) return false;
    return true;
}

void Spectrum::drawSpectrum(const std::array<std::uint16_t, kBands>& levels) {
    picture_ = background_;
    for (int band = 0; band < kBands; ++band) {
        const int x = 4 * band + 2;
        const int level = std::min<int>(levels[band], kBarRows);
        for (int row = kBarRows - level; row < kBarRows; ++row)
            for (int dx = 0; dx < 3; ++dx) picture_[row * kWidth + x + dx] = gradient_[row];

        float& mark = peakMark_[band];
        int& hold = peakHold_[band];
        const int top = static_cast<int>(mark);
        if (level >= top) {
            mark = level + 0.01f;
            hold = 0;
        } else if (top > 0) {
            for (int dx = 0; dx < 3; ++dx)
                picture_[(kBarRows - top) * kWidth + x + dx] = kPeakColour;
            // Held for 8 ticks, then falling faster each tick.
            if (hold >= 8) mark -= (hold - 8) * 0.3f;
            if (mark < 0)
                mark = 0;
            else
                ++hold;
        }
    }
}
