/*
 * Converts the engine's 16-bit little-endian PCM blocks to another rate, channel count and sample
 * width, estimates the converted size, and scales volume in place. When the layouts match,
 * convertBlock copies the bytes through. Otherwise a BlockConverter reads one source frame at a
 * time into its slots and writes zero or more target frames from them, with the count set by an
 * accumulator that steps between the two rates.
 */
#include "convert/pcm_format.h"

#include <cmath>
#include <cstring>

#include "core/host.h"

// Fills a plain PCM record: blockAlign is the bytes in one frame and bytesPerSecond is that times
// the rate, so 16-bit stereo at 44100 Hz gives 4 and 176400.
PcmFormat describeFormat(unsigned bits, std::uint32_t rate, unsigned channels) {
    PcmFormat f;
    f.formatTag = 1;
    f.channels = static_cast<std::uint16_t>(channels);
    f.sampleRate = rate;
    f.bitsPerSample = static_cast<std::uint16_t>(bits);
    f.blockAlign = static_cast<std::uint16_t>((bits * channels) >> 3);
    f.bytesPerSecond = f.blockAlign * rate;
    f.extraSize = 0;
    return f;
}

namespace {

// The current source frame: up to two channels, as 16-bit or narrowed 8-bit samples.
struct FrameSlots {
    std::int16_t wide[2] = {0, 0};
    std::uint8_t narrow[2] = {0, 0};
};

inline std::int16_t loadSample(const std::uint8_t* p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

inline void storeSample(std::uint8_t* p, std::int16_t v) {
    auto u = static_cast<std::uint16_t>(v);
    p[0] = static_cast<std::uint8_t>(u);
    p[1] = static_cast<std::uint8_t>(u >> 8);
}

// writeFrame repeats whatever readFrame last stored, so several writes after one read repeat a
// frame, and reads with no write between them drop frames.
class BlockConverter {
public:
    BlockConverter(const PcmFormat& target, std::uint8_t* out, const std::uint8_t* in,
                   const PcmFormat& source)
        : out_(out),
          in_(in),
          sourceChannels_(source.channels),
          targetChannels_(target.channels),
          narrow_((source.bitsPerSample >> 3) > 1 && (target.bitsPerSample >> 3) <= 1),
          eightBitTarget_((target.bitsPerSample >> 3) <= 1) {}

    void readFrame() {
        for (unsigned c = 0; c < sourceChannels_; ++c) {
            std::int16_t x = loadSample(in_);
            in_ += 2;
            if (narrow_) {
                // Shifts the signed sample into 0..65535, adds half a step and keeps the top byte:
                // -32768 gives 0, 0 gives 128, and 32767 gives 65663 >> 8 = 256, which the next
                // line caps at 255.
                int v = (static_cast<int>(x) + 32768 + 128) >> 8;
                slots_.narrow[c] = static_cast<std::uint8_t>(v > 255 ? 255 : v);
            } else {
                slots_.wide[c] = x;
            }
        }
    }

    void writeFrame() {
        // Equal channel counts map channel to channel, a mono source fills every target channel,
        // and stereo into mono is mixed.
        for (unsigned c = 0; c < targetChannels_; ++c) {
            if (eightBitTarget_) {
                *out_++ = narrowSample(c);
                written_ += 1;
            } else {
                storeSample(out_, wideSample(c));
                out_ += 2;
                written_ += 2;
            }
        }
    }

    std::size_t written() const { return written_; }

private:
    std::uint8_t narrowSample(unsigned c) const {
        if (sourceChannels_ == targetChannels_) return slots_.narrow[c];
        if (sourceChannels_ == 1) return slots_.narrow[0];
        // Two into one: the sum of the signed values, as on the 16-bit path, kept in range.
        int sum = (slots_.narrow[0] - 128) + (slots_.narrow[1] - 128) + 128;
        // For example, 200 and 200 give 72 + 72 + 128 = 272, clamped to 255.
        return static_cast<std::uint8_t>(clampInt(sum, 0, 255));
    }

    std::int16_t wideSample(unsigned c) const {
        if (sourceChannels_ == targetChannels_) return slots_.wide[c];
        if (sourceChannels_ == 1) return slots_.wide[0];
        return static_cast<std::int16_t>(clampInt(slots_.wide[0] + slots_.wide[1], -32768, 32765));
    }

    FrameSlots slots_;
    std::uint8_t* out_;
    const std::uint8_t* in_;
    unsigned sourceChannels_;
    unsigned targetChannels_;
    bool narrow_;
    bool eightBitTarget_;
    std::size_t written_ = 0;
};

}  // namespace

std::size_t convertBlock(const PcmFormat& target, std::uint8_t* out, std::size_t n,
                         const std::uint8_t* in, const PcmFormat& source) {
    unsigned sb = source.bitsPerSample >> 3;
    unsigned tb = target.bitsPerSample >> 3;
    if (source.channels == target.channels && source.sampleRate == target.sampleRate && sb == tb) {
        std::memcpy(out, in, n);
        return n;
    }
    // A zero width or channel count would divide by zero below; nothing is written.
    if (sb == 0 || source.channels == 0) return 0;
    std::size_t frames = n / sb / source.channels;
    BlockConverter conv(target, out, in, source);
    const std::int64_t sr = source.sampleRate;
    const std::int64_t tr = target.sampleRate;
    if (sr > tr) {
        // Each source frame takes tr from acc, and a frame is written when acc goes negative. For
        // 44100 to 22050, acc starts at 22050, reaches 0 after one frame and -22050 after the
        // second, so every second frame is kept.
        std::int64_t acc = sr / 2;
        for (std::size_t i = 0; i < frames; ++i) {
            conv.readFrame();
            acc -= tr;
            if (acc < 0) {
                conv.writeFrame();
                acc += sr;
            }
        }
    } else {
        // Each source frame is written while acc stays non-negative, costing sr per write. For
        // 22050 to 44100, writes happen at 22050 and 0, giving two target frames per source frame.
        std::int64_t acc = tr / 2;
        for (std::size_t i = 0; i < frames; ++i) {
            conv.readFrame();
            while (acc >= 0) {
                conv.writeFrame();
                acc -= sr;
            }
            acc += tr;
        }
    }
    return conv.written();
}

// The remainder rounds the quotient: 7 x 1 / 2 gives q 3 and r 1, and 2 / 2 adds 1, for 4.
std::int64_t mulDivRound(std::int64_t a, std::int64_t b, std::int64_t c) {
    std::int64_t p = a * b;
    std::int64_t q = p / c;
    std::int64_t r = p % c;
    return q + (2 * r) / c;
}

// Goes from bytes to source frames, scales the frames by the rate ratio with truncation, then
// converts to target bytes trimmed to whole frames.
std::size_t estimateOutputBytes(const PcmFormat& target, const PcmFormat& source, std::size_t n) {
    if (source.bytesPerSecond == 0 || source.sampleRate == 0 || target.sampleRate == 0) return 0;
    std::int64_t framesIn =
        mulDivRound(static_cast<std::int64_t>(n), source.sampleRate, source.bytesPerSecond);
    std::int64_t framesOut = framesIn * target.sampleRate / source.sampleRate;
    std::int64_t bytes = mulDivRound(framesOut, target.bytesPerSecond, target.sampleRate);
    if (target.blockAlign > 0) bytes -= bytes % target.blockAlign;
    return static_cast<std::size_t>(bytes);
}

namespace {

// Round to nearest with halves to even, in extended precision.
inline std::int64_t roundEven(long double x) {
    // nearbyintl follows the current rounding mode, which is ties-to-even unless changed.
    return static_cast<std::int64_t>(std::nearbyintl(x));
}

}  // namespace

void normalize16(std::uint8_t* buffer, std::size_t bytes, double factor, Host* host) {
    const long double f = factor;
    // The condition i + 1 < bytes leaves a trailing odd byte untouched.
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
        std::int64_t v = roundEven(static_cast<long double>(loadSample(buffer + i)) * f);
        storeSample(buffer + i, static_cast<std::int16_t>(clampInt(v, -32768, 32767)));
    }
    if (host) host->pumpEvents();
}

void normalize8(std::uint8_t* buffer, std::size_t bytes, double factor, Host* host) {
    const long double f = factor;
    for (std::size_t i = 0; i < bytes; ++i) {
        // 8-bit samples are unsigned around 128; for example, 200 at 0.5 gives 72 x 0.5 = 36,
        // stored as 164.
        std::int64_t v = roundEven(static_cast<long double>(buffer[i] - 128) * f) + 128;
        buffer[i] = static_cast<std::uint8_t>(clampInt(v, 0, 255));
    }
    if (host) host->pumpEvents();
}
