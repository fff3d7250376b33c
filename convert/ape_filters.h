#pragma once

// The prediction stages of the Monkey's Audio encoder (file version 3990), in encoder direction:
// a fixed first-order "31/32" difference and a sign-sign adaptive predictor per channel, then
// the level's cascade of sign-sign adaptive FIR ("NN") filters. Each turns a signal into the
// residual the decoder's inverse stage reconstructs it from.

#include <cstddef>
#include <cstdint>
#include <vector>

// Instruction sets the adaptive filters have code for. Every one gives the same numbers; the
// encoder takes the best the processor runs unless told otherwise (comparisons, tests).
enum class ApeSimd { Portable, Sse2, Avx2 };

// The widest set this processor runs.
ApeSimd apeBestSimd();
// Whether this build and processor can run `simd`.
bool apeSimdSupported(ApeSimd simd);

class ApePredictor {
public:
    // Decoders wrap the stereo prediction sums to 32 bits, except at level 5000 where they
    // keep 64 bits (`wideStereo`). 16-bit audio never leaves 32 bits, 24-bit audio does.
    explicit ApePredictor(bool wideStereo = false) : wideStereo_(wideStereo) { reset(); }
    void reset();

    // Stereo: Y and X of the same blocks, in place. Y of a block is predicted before its X, with
    // X's cross term taken from that Y and Y's from the previous X.
    void encodeStereo(std::int32_t* y, std::int32_t* x, std::size_t count);
    // Mono (and frames whose channels are equal): one channel, no cross term.
    void encodeMono(std::int32_t* samples, std::size_t count);

private:
    struct Channel {
        std::int32_t last = 0;  // previous input, for the 31/32 difference
        std::int32_t a[4];      // A(t-1), A(t-1)-A(t-2), A(t-2)-A(t-3), A(t-3)-A(t-4)
        std::int32_t b[5];      // B(t), B(t)-B(t-1), ... B(t-3)-B(t-4)
        std::int32_t alpha[4];
        std::int32_t beta[5];
        void reset();
        std::int32_t firstOrder(std::int32_t value);
        template <bool Stereo, bool Wide>
        std::int32_t predict(std::int32_t stage1, std::int32_t cross);
    };
    bool wideStereo_;
    Channel y_;
    Channel x_;
    std::vector<std::int32_t> stageY_;  // Y's first-stage values of a block run
};

// One adaptive FIR of `order` taps (a multiple of 16) with `shift` fraction bits; state per
// channel.
class ApeNnFilter {
public:
    // The fields the filter loops work on.
    struct State {
        int order;
        int shift;
        std::int32_t avg;
        std::size_t pos;  // where the next input goes in `history` and `adapt`
        std::size_t end;  // their length: at `end` they slide back
        std::int16_t* coeffs;
        std::int16_t* history;  // clip16 of past inputs
        std::int16_t* adapt;    // sign(input) * step, halved with age
    };
    using Run = void (*)(State&, std::int32_t*, std::size_t);

    ApeNnFilter(int order, int shift, ApeSimd simd = apeBestSimd());
    void reset();
    void encode(std::int32_t* samples, std::size_t count);

private:
    // History slides back every this many samples; any length gives the same output.
    static constexpr int kWindow = 4096;

    int order_;
    int shift_;
    Run run_;
    std::int32_t avg_ = 0;
    std::size_t pos_ = 0;
    std::vector<std::int16_t> coeffs_;
    std::vector<std::int16_t> history_;
    std::vector<std::int16_t> adapt_;
};

// The filter cascade of a compression level (1000..5000), in encoder order.
class ApeNnCascade {
public:
    explicit ApeNnCascade(int compressionLevel, ApeSimd simd = apeBestSimd());
    void reset();
    void encode(std::int32_t* samples, std::size_t count);

private:
    std::vector<ApeNnFilter> filters_;
};
