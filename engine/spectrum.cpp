#include "engine/spectrum.h"

#include <array>
#include <cmath>
#include <complex>
#include <numbers>

extern "C" {
#include <libavutil/tx.h>
}

namespace engine::detail {

namespace {

// A Hann window keeps a tone's energy within two or three bins.
const std::array<float, Spectrum::kPoints>& hannWindow() {
    static const auto window = [] {
        std::array<float, Spectrum::kPoints> w{};
        for (std::size_t i = 0; i < w.size(); ++i)
            w[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / w.size()));
        return w;
    }();
    return window;
}

}  // namespace

Spectrum::Spectrum() {
    // The window's mean (1/2) and the one-sided spectrum (x 2) make a sine of amplitude A come
    // out at A x N / 4 in its bin.
    float scale = 4.0f / kPoints;
    av_tx_fn fn = nullptr;
    if (av_tx_init(&context_, &fn, AV_TX_FLOAT_RDFT, 0, kPoints, &scale, 0) < 0) context_ = nullptr;
    transform_ = fn;
}

Spectrum::~Spectrum() {
    av_tx_uninit(&context_);
}

bool Spectrum::magnitudes(float* samples, float* out) {
    if (!context_) return false;
    const auto& window = hannWindow();
    alignas(64) std::array<float, kPoints> in{};
    for (std::size_t i = 0; i < kPoints; ++i) in[i] = samples[i] * window[i];
    alignas(64) std::array<AVComplexFloat, kPoints / 2 + 1> spectrum{};
    transform_(context_, spectrum.data(), in.data(), sizeof(float));
    for (std::size_t k = 0; k < kPoints / 2; ++k)
        out[k] = std::hypot(spectrum[k].re, spectrum[k].im);
    return true;
}

}  // namespace engine::detail
