/*
 * Runs one peaking equalizer band. setParameters stores the parameters under the mutex and bumps
 * an atomic version. process, on the audio thread, compares that version with the last one it saw,
 * designs new target coefficients when they differ, and moves the current coefficients toward them
 * over kRampFrames frames while filtering each channel.
 */
#include "engine/peaking_eq.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine::detail {

PeakingEq::PeakingEq(double rate) : rate_(rate) {}

void PeakingEq::setParameters(const EqParameters& parameters) {
    std::lock_guard lock(mutex_);
    parameters_ = parameters;
    version_.fetch_add(1, std::memory_order_release);
}

EqParameters PeakingEq::parameters() const {
    std::lock_guard lock(mutex_);
    return parameters_;
}

// Bandwidth is in twelfths of an octave, so 12 gives one octave. At 48 kHz with centre 1000 Hz and
// gain 6 dB, w0 ≈ 0.131 and a = 10^0.15 ≈ 1.41.
PeakingEq::Coefficients PeakingEq::design(const EqParameters& p, double rate) {
    double gain = std::clamp(static_cast<double>(p.gain), -15.0, 15.0);
    double octaves = std::max(static_cast<double>(p.bandwidth), 0.1) / 12.0;
    // A band at or above Nyquist (or a broken one) passes the sound unchanged.
    if (!(p.centre > 0) || p.centre >= rate * 0.49 || gain == 0) return {1, 0, 0, 0, 0};
    double a = std::pow(10.0, gain / 40.0);
    double w0 = 2 * std::numbers::pi * p.centre / rate;
    double alpha = std::sin(w0) * std::sinh(std::numbers::ln2 / 2 * octaves * w0 / std::sin(w0));
    // b1 and a1 are both -2·cos(w0)/a0, so they are equal.
    double a0 = 1 + alpha / a;
    double cosw = std::cos(w0);
    return {(1 + alpha * a) / a0, -2 * cosw / a0, (1 - alpha * a) / a0, -2 * cosw / a0,
            (1 - alpha / a) / a0};
}

void PeakingEq::process(float* stereo, std::size_t frames) {
    // version_ starts at 1 and seenVersion_ at 0, so the first block always designs, even if no
    // parameters were ever set.
    std::uint32_t version = version_.load(std::memory_order_acquire);
    if (version != seenVersion_) {
        seenVersion_ = version;
        target_ = design(parameters(), rate_);
        // The ramp restarts from the current coefficients, so a change arriving mid-ramp carries
        // on smoothly.
        rampLeft_ = kRampFrames;
    }
    for (std::size_t i = 0; i < frames; ++i) {
        if (rampLeft_ > 0) {
            // Move each coefficient by an equal share of what is left.
            for (std::size_t k = 0; k < current_.size(); ++k)
                current_[k] += (target_[k] - current_[k]) / static_cast<double>(rampLeft_);
            // On the last ramp step the division is by 1, so current lands exactly on target.
            --rampLeft_;
        }
        const auto& c = current_;
        for (std::size_t ch = 0; ch < 2; ++ch) {
            auto& h = history_[ch];
            double x = stereo[2 * i + ch];
            // Direct form I: y = b0·x + b1·x1 + b2·x2 − a1·y1 − a2·y2, with separate history for
            // each channel.
            double y = c[0] * x + c[1] * h[0] + c[2] * h[1] - c[3] * h[2] - c[4] * h[3];
            h[1] = h[0];
            h[0] = x;
            h[3] = h[2];
            h[2] = y;
            stereo[2 * i + ch] = static_cast<float>(y);
        }
    }
}

}  // namespace engine::detail
