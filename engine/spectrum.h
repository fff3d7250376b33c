#pragma once

// The 512-point FFT behind channelGetData's spectrum, on libavutil's real transform.

#include <cstddef>

struct AVTXContext;

namespace engine::detail {

class Spectrum {
public:
    static constexpr std::size_t kPoints = 512;

    Spectrum();
    ~Spectrum();
    Spectrum(const Spectrum&) = delete;
    Spectrum& operator=(const Spectrum&) = delete;

    // `samples` (kPoints mono values, overwritten) to kPoints / 2 magnitudes, scaled so that a
    // full-scale sine centred on a bin gives 1 there. False when the transform is missing.
    bool magnitudes(float* samples, float* out);

private:
    AVTXContext* context_ = nullptr;
    void (*transform_)(AVTXContext*, void*, void*, std::ptrdiff_t) = nullptr;
};

}  // namespace engine::detail
