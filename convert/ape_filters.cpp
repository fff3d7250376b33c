#include "convert/ape_filters.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define APE_X86_SIMD 1
#include <immintrin.h>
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

using NnState = ApeNnFilter::State;

// Moves the last `order` entries of the history to its front.
void slideBack(NnState& f) {
    const std::size_t keep = static_cast<std::size_t>(f.order);
    std::memmove(f.history, f.history + f.pos - keep, keep * sizeof(std::int16_t));
    std::memmove(f.adapt, f.adapt + f.pos - keep, keep * sizeof(std::int16_t));
    f.pos = keep;
}

// The residual of `input` given the filter's dot product (modulo 2^32, as decoders compute it).
inline std::int32_t filterOutput(const NnState& f, std::int32_t input, std::int32_t dot) {
    const std::int64_t round = std::int64_t{1} << (f.shift - 1);
    return wrap32(input - ((std::int64_t{dot} + round) >> f.shift));
}

// The step size `input` gets for later updates, signed as the input: larger when it stands out
// of the running average.
inline std::int16_t nextStep(NnState& f, std::int32_t input) {
    const std::int64_t magnitude = input < 0 ? -std::int64_t{input} : input;
    std::int16_t step = 0;
    if (magnitude > 3 * std::int64_t{f.avg})
        step = 32;
    else if (magnitude > f.avg + f.avg / 3)
        step = 16;
    else if (magnitude != 0)
        step = 8;
    f.avg = static_cast<std::int32_t>(f.avg + (magnitude - f.avg) / 16);
    return static_cast<std::int16_t>(input < 0 ? -step : step);
}

// Plain C++, for processors without a vector set of ours.
void runPortable(NnState& f, std::int32_t* samples, std::size_t count) {
    const int order = f.order;
    for (std::size_t i = 0; i < count; ++i) {
        if (f.pos == f.end) slideBack(f);
        const std::int16_t* history = f.history + f.pos - order;
        const std::int16_t* adapt = f.adapt + f.pos - order;
        // Coefficient j weighs the input order - j samples back.
        std::uint32_t dot = 0;
        for (int j = 0; j < order; ++j)
            dot += static_cast<std::uint32_t>(std::int32_t{f.coeffs[j]} * history[j]);
        const std::int32_t input = samples[i];
        const std::int32_t output = filterOutput(f, input, static_cast<std::int32_t>(dot));
        samples[i] = output;
        if (output != 0) {
            // Coefficients wrap at 16 bits.
            for (int j = 0; j < order; ++j) {
                const auto c = static_cast<std::uint16_t>(f.coeffs[j]);
                const auto s = static_cast<std::uint16_t>(adapt[j]);
                f.coeffs[j] = static_cast<std::int16_t>(output < 0 ? c - s : c + s);
            }
        }
        std::int16_t* newest = f.adapt + f.pos;
        *newest = nextStep(f, input);
        f.history[f.pos] = clip16(input);
        // Steps shrink as the input ages: full at lag 1, half at 2, a quarter at 3..8, an
        // eighth from 9 on.
        newest[-1] >>= 1;
        newest[-2] >>= 1;
        newest[-8] >>= 1;
        ++f.pos;
    }
}

#if APE_X86_SIMD

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("sse2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("sse2")
#endif
namespace sse2 {
using V = __m128i;
constexpr int kLanes = 8;
inline V vzero() {
    return _mm_setzero_si128();
}
inline V vload(const std::int16_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const V*>(p));
}
inline void vstore(std::int16_t* p, V v) {
    _mm_storeu_si128(reinterpret_cast<V*>(p), v);
}
inline V vmadd(V a, V b) {
    return _mm_madd_epi16(a, b);
}
inline V vadd32(V a, V b) {
    return _mm_add_epi32(a, b);
}
inline V vadd16(V a, V b) {
    return _mm_add_epi16(a, b);
}
inline V vsub16(V a, V b) {
    return _mm_sub_epi16(a, b);
}
inline V vand(V a, V b) {
    return _mm_and_si128(a, b);
}
inline V vxor(V a, V b) {
    return _mm_xor_si128(a, b);
}
inline V vset16(std::int16_t v) {
    return _mm_set1_epi16(v);
}
inline V vsrai1(V v) {
    return _mm_srai_epi16(v, 1);
}
inline V vblend(V a, V b, V mask) {
    return _mm_or_si128(_mm_and_si128(mask, b), _mm_andnot_si128(mask, a));
}
// Lanes 1.. of `v`, then lane 0 of `next`.
inline V vshiftIn(V v, V next) {
    return _mm_or_si128(_mm_srli_si128(v, 2), _mm_slli_si128(next, 14));
}
inline std::int32_t vhsum(V v) {
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(v);
}
#include "convert/ape_filter_loops.inc"
}  // namespace sse2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {
using V = __m256i;
constexpr int kLanes = 16;
inline V vzero() {
    return _mm256_setzero_si256();
}
inline V vload(const std::int16_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const V*>(p));
}
inline void vstore(std::int16_t* p, V v) {
    _mm256_storeu_si256(reinterpret_cast<V*>(p), v);
}
inline V vmadd(V a, V b) {
    return _mm256_madd_epi16(a, b);
}
inline V vadd32(V a, V b) {
    return _mm256_add_epi32(a, b);
}
inline V vadd16(V a, V b) {
    return _mm256_add_epi16(a, b);
}
inline V vsub16(V a, V b) {
    return _mm256_sub_epi16(a, b);
}
inline V vand(V a, V b) {
    return _mm256_and_si256(a, b);
}
inline V vxor(V a, V b) {
    return _mm256_xor_si256(a, b);
}
inline V vset16(std::int16_t v) {
    return _mm256_set1_epi16(v);
}
inline V vsrai1(V v) {
    return _mm256_srai_epi16(v, 1);
}
inline V vblend(V a, V b, V mask) {
    return _mm256_blendv_epi8(a, b, mask);
}
inline V vshiftIn(V v, V next) {
    return _mm256_alignr_epi8(_mm256_permute2x128_si256(v, next, 0x21), v, 2);
}
inline std::int32_t vhsum(V v) {
    __m128i h = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    h = _mm_add_epi32(h, _mm_shuffle_epi32(h, _MM_SHUFFLE(1, 0, 3, 2)));
    h = _mm_add_epi32(h, _mm_shuffle_epi32(h, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(h);
}
#include "convert/ape_filter_loops.inc"
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif  // APE_X86_SIMD

ApeNnFilter::Run pickRun(int order, ApeSimd simd) {
#if APE_X86_SIMD
    // The vector loops take whole registers of taps.
    if (order % 16 != 0) return runPortable;
    if (simd == ApeSimd::Avx2 && apeSimdSupported(simd)) return avx2::pickRun(order);
    if (simd != ApeSimd::Portable) return sse2::pickRun(order);
#else
    (void)order;
    (void)simd;
#endif
    return runPortable;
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

template <bool Stereo, bool Wide>
[[gnu::always_inline]] inline std::int32_t ApePredictor::Channel::predict(std::int32_t stage1,
                                                                          std::int32_t cross) {
    std::int64_t sumA = 0;
    for (int k = 0; k < 4; ++k) sumA += std::int64_t{alpha[k]} * a[k];
    std::int64_t prediction;
    if constexpr (Stereo) {
        b[4] = b[3];
        b[3] = b[2];
        b[2] = b[1];
        b[1] = wrap32(std::int64_t{cross} - b[0]);
        b[0] = cross;
        std::int64_t sumB = 0;
        for (int k = 0; k < 5; ++k) sumB += std::int64_t{beta[k]} * b[k];
        if constexpr (Wide)
            prediction = (sumA + (sumB >> 1)) >> 10;
        else
            prediction = wrap32(std::int64_t{wrap32(sumA)} + (wrap32(sumB) >> 1)) >> 10;
    } else {
        prediction = wrap32(sumA) >> 10;
    }
    const std::int32_t residual = wrap32(stage1 - prediction);

    // Sign-sign adaptation against the histories the prediction used; without a branch, as the
    // residual's sign is close to random (zero leaves the weights alone).
    const int s = sign(residual);
    for (int k = 0; k < 4; ++k) alpha[k] += s * sign(a[k]);
    if constexpr (Stereo)
        for (int k = 0; k < 5; ++k) beta[k] += s * sign(b[k]);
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
    if (count == 0) return;
    // The channels meet only through their first-stage values, which depend on the input
    // alone: with those worked out first, each channel runs on its own, its state in registers
    // (local copies: the sample stores cannot touch them).
    Channel cy = y_, cx = x_;
    const std::int32_t lastX = cx.a[0];  // X's latest first-stage value, Y's first cross term
    stageY_.resize(count);
    for (std::size_t t = 0; t < count; ++t) y[t] = stageY_[t] = cy.firstOrder(y[t]);
    for (std::size_t t = 0; t < count; ++t) x[t] = cx.firstOrder(x[t]);
    auto run = [&](auto wide) {
        constexpr bool kWide = decltype(wide)::value;
        // Y of a block is predicted before its X, with X's cross term taken from that Y and
        // Y's from the previous X.
        y[0] = cy.predict<true, kWide>(y[0], lastX);
        for (std::size_t t = 1; t < count; ++t) y[t] = cy.predict<true, kWide>(y[t], x[t - 1]);
        for (std::size_t t = 0; t < count; ++t) x[t] = cx.predict<true, kWide>(x[t], stageY_[t]);
    };
    if (wideStereo_)
        run(std::true_type{});
    else
        run(std::false_type{});
    y_ = cy;
    x_ = cx;
}

void ApePredictor::encodeMono(std::int32_t* samples, std::size_t count) {
    Channel c = y_;
    for (std::size_t t = 0; t < count; ++t)
        samples[t] = c.predict<false, false>(c.firstOrder(samples[t]), 0);
    y_ = c;
}

ApeSimd apeBestSimd() {
#if APE_X86_SIMD
    static const ApeSimd best = __builtin_cpu_supports("avx2") ? ApeSimd::Avx2 : ApeSimd::Sse2;
    return best;
#else
    return ApeSimd::Portable;
#endif
}

bool apeSimdSupported(ApeSimd simd) {
    return simd == ApeSimd::Portable ||
           (simd == ApeSimd::Sse2 && apeBestSimd() != ApeSimd::Portable) || apeBestSimd() == simd;
}

ApeNnFilter::ApeNnFilter(int order, int shift, ApeSimd simd)
    : order_(order),
      shift_(shift),
      run_(pickRun(order, simd)),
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
    State state{order_,         shift_,          avg_,         pos_, history_.size(),
                coeffs_.data(), history_.data(), adapt_.data()};
    run_(state, samples, count);
    avg_ = state.avg;
    pos_ = state.pos;
}

ApeNnCascade::ApeNnCascade(int compressionLevel, ApeSimd simd) {
    switch (compressionLevel) {
        case 2000:
            filters_.emplace_back(16, 11, simd);
            break;
        case 3000:
            filters_.emplace_back(64, 11, simd);
            break;
        case 4000:
            filters_.emplace_back(256, 13, simd);
            filters_.emplace_back(32, 10, simd);
            break;
        case 5000:
            filters_.emplace_back(1280, 15, simd);
            filters_.emplace_back(256, 13, simd);
            filters_.emplace_back(16, 11, simd);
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
