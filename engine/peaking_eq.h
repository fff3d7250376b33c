#pragma once

// One peaking equalizer band (the RBJ cookbook biquad) on interleaved stereo floats. Parameters
// are set from any thread; the audio thread picks them up at its next block and moves the
// coefficients there sample by sample over the ramp, so a changed band never clicks.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "engine/engine.h"

namespace engine::detail {

class PeakingEq {
public:
    explicit PeakingEq(double rate);

    void setParameters(const EqParameters& parameters);
    EqParameters parameters() const;

    // Audio thread: filters `frames` stereo frames in place.
    void process(float* stereo, std::size_t frames);

    // Frames over which new coefficients replace the old ones.
    static constexpr std::size_t kRampFrames = 256;

private:
    using Coefficients = std::array<double, 5>;  // b0, b1, b2, a1, a2 (a0 divided out)
    static Coefficients design(const EqParameters& p, double rate);

    const double rate_;
    mutable std::mutex mutex_;
    EqParameters parameters_;
    std::atomic<std::uint32_t> version_{1};

    // Audio thread only.
    std::uint32_t seenVersion_ = 0;
    Coefficients current_{1, 0, 0, 0, 0};
    Coefficients target_{1, 0, 0, 0, 0};
    std::size_t rampLeft_ = 0;
    std::array<std::array<double, 4>, 2> history_{};  // per channel: x1, x2, y1, y2
};

}  // namespace engine::detail
