#include "convert/ape_filters.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The decoder keeps these in 32-bit registers that wrap; doing the same keeps every decoder in
// agreement even where a sum leaves the 32-bit range (only reachable with 24-bit audio).
inline std::int32_t wrap32(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

inline int sign(std::int32_t value) {
    return (value > 0) - (value < 0);
}

inline std::int16_t clip16(std::int32_t value) {
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(value, -32768, 32767));
}

// Sum of a[i] * b[i] modulo 2^32; n is a multiple of 16.
inline std::int32_t dotProduct(const std::int16_t* a, const std::int16_t* b, int n) {
#if defined(__SSE2__)
    __m128i acc0 = _mm_setzero_si128();
    __m128i acc1 = _mm_setzero_si128();
    for (int i = 0; i < n; i += 16) {
        auto a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        auto b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        auto a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i + 8));
        auto b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + 8));
        acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(a0, b0));
        acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(a1, b1));
    }
    __m128i acc = _mm_add_epi32(acc0, acc1);
    acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(1, 0, 3, 2)));
    acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(acc);
#else
    std::uint32_t sum = 0;
    for (int i = 0; i < n; ++i) sum += static_cast<std::uint32_t>(std::int32_t{a[i]} * b[i]);
    return static_cast<std::int32_t>(sum);
#endif
}

// coeffs[i] += step[i] (subtract when `negate`), wrapping at 16 bits; n is a multiple of 16.
inline void adaptCoefficients(std::int16_t* coeffs, const std::int16_t* step, int n, bool negate) {
#if defined(__SSE2__)
    for (int i = 0; i < n; i += 8) {
        auto* c = reinterpret_cast<__m128i*>(coeffs + i);
        auto s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(step + i));
        auto v = _mm_loadu_si128(c);
        _mm_storeu_si128(c, negate ? _mm_sub_epi16(v, s) : _mm_add_epi16(v, s));
    }
#else
    for (int i = 0; i < n; ++i) {
        std::uint16_t v = static_cast<std::uint16_t>(coeffs[i]);
        std::uint16_t s = static_cast<std::uint16_t>(step[i]);
        coeffs[i] = static_cast<std::int16_t>(negate ? v - s : v + s);
    }
#endif
}

}  // namespace

void ApePredictor::Channel::reset() {
    last = 0;
    std::fill(std::begin(a), std::end(a), 0);
    std::fill(std::begin(b), std::end(b), 0);
    const std::int32_t initialAlpha[4] = {360, 317, -109, 98};
    std::copy(std::begin(initialAlpha), std::end(initialAlpha), alpha);
    std::fill(std::begin(beta), std::end(beta), 0);
}

std::int32_t ApePredictor::Channel::firstOrder(std::int32_t value) {
    std::int32_t difference = wrap32(value - ((31 * std::int64_t{last}) >> 5));
    last = value;
    return difference;
}

std::int32_t ApePredictor::Channel::predict(std::int32_t stage1, std::int32_t cross, bool stereo,
                                            bool wide) {
    std::int64_t sumA = 0;
    for (int k = 0; k < 4; ++k) sumA += std::int64_t{alpha[k]} * a[k];
    std::int64_t prediction;
    if (stereo) {
        b[4] = b[3];
        b[3] = b[2];
        b[2] = b[1];
        b[1] = wrap32(std::int64_t{cross} - b[0]);
        b[0] = cross;
        std::int64_t sumB = 0;
        for (int k = 0; k < 5; ++k) sumB += std::int64_t{beta[k]} * b[k];
        prediction = wide ? (sumA + (sumB >> 1)) >> 10
                          : wrap32(std::int64_t{wrap32(sumA)} + (wrap32(sumB) >> 1)) >> 10;
    } else {
        prediction = wrap32(sumA) >> 10;
    }
    const std::int32_t residual = wrap32(stage1 - prediction);

    // Sign-sign adaptation against the histories the prediction used.
    if (residual != 0) {
        const int s = residual > 0 ? 1 : -1;
        for (int k = 0; k < 4; ++k) alpha[k] += s * sign(a[k]);
        if (stereo)
            for (int k = 0; k < 5; ++k) beta[k] += s * sign(b[k]);
    }
    a[3] = a[2];
    a[2] = a[1];
    a[1] = wrap32(std::int64_t{stage1} - a[0]);
    a[0] = stage1;
    return residual;
}

void ApePredictor::reset() {
    y_.reset();
    x_.reset();
}

void ApePredictor::encodeStereo(std::int32_t* y, std::int32_t* x, std::size_t count) {
    // Local copies: the compiler can keep them in registers, as the sample stores cannot
    // touch them.
    Channel cy = y_, cx = x_;
    for (std::size_t t = 0; t < count; ++t) {
        // a[0] holds a channel's latest stage-1 value: X's of the previous block for Y, and
        // Y's of this block for X.
        const std::int32_t stageY = cy.firstOrder(y[t]);
        y[t] = cy.predict(stageY, cx.a[0], true, wideStereo_);
        const std::int32_t stageX = cx.firstOrder(x[t]);
        x[t] = cx.predict(stageX, cy.a[0], true, wideStereo_);
    }
    y_ = cy;
    x_ = cx;
}

void ApePredictor::encodeMono(std::int32_t* samples, std::size_t count) {
    Channel c = y_;
    for (std::size_t t = 0; t < count; ++t)
        samples[t] = c.predict(c.firstOrder(samples[t]), 0, false, false);
    y_ = c;
}

ApeNnFilter::ApeNnFilter(int order, int shift)
    : order_(order),
      shift_(shift),
      coeffs_(order),
      history_(order + kWindow),
      adapt_(order + kWindow) {
    reset();
}

void ApeNnFilter::reset() {
    avg_ = 0;
    pos_ = order_;
    std::fill(coeffs_.begin(), coeffs_.end(), 0);
    std::fill(history_.begin(), history_.end(), 0);
    std::fill(adapt_.begin(), adapt_.end(), 0);
}

void ApeNnFilter::encode(std::int32_t* samples, std::size_t count) {
    const std::int64_t round = std::int64_t{1} << (shift_ - 1);
    std::int16_t* coeffs = coeffs_.data();
    for (std::size_t i = 0; i < count; ++i) {
        if (pos_ == history_.size()) {
            std::memmove(history_.data(), history_.data() + pos_ - order_,
                         order_ * sizeof(std::int16_t));
            std::memmove(adapt_.data(), adapt_.data() + pos_ - order_,
                         order_ * sizeof(std::int16_t));
            pos_ = order_;
        }
        std::int16_t* history = history_.data() + pos_;
        std::int16_t* adapt = adapt_.data() + pos_;

        // Coefficient j weighs the input order - j samples back.
        const std::int32_t dot = dotProduct(coeffs, history - order_, order_);
        const std::int32_t input = samples[i];
        const std::int32_t output = wrap32(input - ((std::int64_t{dot} + round) >> shift_));
        samples[i] = output;
        if (output != 0) adaptCoefficients(coeffs, adapt - order_, order_, output < 0);

        // Step size of this input for later updates: larger when it stands out of the average.
        const std::int64_t magnitude = input < 0 ? -std::int64_t{input} : input;
        std::int16_t step = 0;
        if (magnitude > 3 * std::int64_t{avg_})
            step = 32;
        else if (magnitude > avg_ + avg_ / 3)
            step = 16;
        else if (magnitude != 0)
            step = 8;
        avg_ = static_cast<std::int32_t>(avg_ + (magnitude - avg_) / 16);
        *history = clip16(input);
        *adapt = static_cast<std::int16_t>(input < 0 ? -step : step);
        // Steps shrink as the input ages: full at lag 1, half at 2, a quarter at 3..8, an
        // eighth from 9 on.
        adapt[-1] >>= 1;
        adapt[-2] >>= 1;
        adapt[-8] >>= 1;
        ++pos_;
    }
}

ApeNnCascade::ApeNnCascade(int compressionLevel) {
    switch (compressionLevel) {
        case 2000:
            filters_.emplace_back(16, 11);
            break;
        case 3000:
            filters_.emplace_back(64, 11);
            break;
        case 4000:
            filters_.emplace_back(256, 13);
            filters_.emplace_back(32, 10);
            break;
        case 5000:
            filters_.emplace_back(1280, 15);
            filters_.emplace_back(256, 13);
            filters_.emplace_back(16, 11);
            break;
        default:
            break;
    }
}

void ApeNnCascade::reset() {
    for (auto& filter : filters_) filter.reset();
}

void ApeNnCascade::encode(std::int32_t* samples, std::size_t count) {
    for (auto& filter : filters_) filter.encode(samples, count);
}
