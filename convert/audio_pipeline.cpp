/*
 * Converts PCM blocks between sample types, channel counts and rates, with optional normalising.
 * AudioPipeline unpacks interleaved bytes to floats and runs them through a Chain of stages
 * (channel mix, resample, gain), each configured with the format the previous one produced. It
 * then quantises back to the output type, with dither where integers are narrowed. A fast mode for
 * 16-bit sources of one or two channels hands bytes to convertBlock and normalize16/normalize8
 * instead. Quality-mode normalising needs two passes: scan and finishScan measure the peak before
 * the gain, then rebuild the chain with it.
 */
#include "convert/audio_pipeline.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "convert/pcm_format.h"

namespace {

// Sums of more than two channels into stereo: the side each speaker feeds and how strongly.
struct SpeakerFeed {
    float left;
    float right;
};

// Maps one speaker bit to left and right weights. Front left and right go fully to their side and
// front centre goes at 1/sqrt(2) to both sides. Side-group speakers go at 1/sqrt(2) to their side,
// the two low-frequency bits are dropped, and centre-group or unknown bits go half to each side. A
// zero bit falls through to the half-and-half default.
SpeakerFeed feedOf(std::uint64_t bit) {
    constexpr float kSide = 0.70710678f;
    constexpr std::uint64_t kLeft = 0x10 | 0x40 | 0x200 | 0x1000 | 0x8000;      // BL FLC SL TFL TBL
    constexpr std::uint64_t kRight = 0x20 | 0x80 | 0x400 | 0x4000 | 0x20000;    // BR FRC SR TFR TBR
    constexpr std::uint64_t kCentre = 0x100 | 0x800 | 0x2000 | 0x10000;         // BC TC TFC TBC
    constexpr std::uint64_t kLowFrequency2 = std::uint64_t{1} << 35;
    if (bit == speaker::kFrontLeft) return {1, 0};
    if (bit == speaker::kFrontRight) return {0, 1};
    if (bit == speaker::kFrontCentre) return {kSide, kSide};
    if (bit == speaker::kLowFrequency || bit == kLowFrequency2) return {0, 0};
    if (bit & kLeft) return {kSide, 0};
    if (bit & kRight) return {0, kSide};
    if (bit & kCentre) return {0.5f, 0.5f};
    return {0.5f, 0.5f};  // a speaker without a side
}

// Mixes channels with a fixed matrix of weights, built in configure from the input channel count
// and, for downmixes of more than two channels, the speaker mask.
class ChannelStage : public AudioStage {
public:
    explicit ChannelStage(unsigned channels) : out_(channels) {}

    AudioSpec configure(const AudioSpec& in) override {
        in_ = in.channels;
        matrix_.assign(static_cast<std::size_t>(out_) * in_, 0.0f);
        if (out_ <= 2 && in_ > 2) {
            // Each channel to the side of its speaker, in the source's order of speakers.
            std::uint64_t mask = in.speakers();
            std::vector<SpeakerFeed> feeds;
            for (unsigned c = 0; c < in_; ++c) {
                // Takes the lowest set bit and clears it, so channels are matched to speakers in
                // ascending bit order. Once the mask runs out, the remaining channels get bit 0
                // and the half-and-half feed.
                std::uint64_t bit = mask ? (mask & (~mask + 1)) : 0;
                mask &= mask - 1;
                feeds.push_back(feedOf(bit));
            }
            float left = 0, right = 0;
            for (const SpeakerFeed& f : feeds) {
                left += f.left;
                right += f.right;
            }
            // Scaled so that full scale on every channel at once stays within full scale.
            const float scale = 1.0f / std::max({left, right, 1.0f});
            for (unsigned c = 0; c < in_; ++c) {
                if (out_ == 2) {
                    at(0, c) = feeds[c].left * scale;
                    at(1, c) = feeds[c].right * scale;
                } else {
                    // A mono downmix takes the mean of the two side weights.
                    at(0, c) = (feeds[c].left + feeds[c].right) * scale / 2;
                }
            }
        } else if (out_ == 1) {
            // One or two inputs to mono: an equal average.
            for (unsigned c = 0; c < in_; ++c) at(0, c) = 1.0f / static_cast<float>(in_);
        } else if (in_ == 1) {
            // A mono input is copied to every output.
            for (unsigned o = 0; o < out_; ++o) at(o, 0) = 1.0f;
        } else {
            // Otherwise channels with the same index pass straight through, and outputs beyond the
            // input count stay silent.
            for (unsigned o = 0; o < out_ && o < in_; ++o) at(o, o) = 1.0f;
        }
        AudioSpec out = in;
        out.channels = out_;
        // The speaker mask is kept only when the channel count is unchanged.
        out.channelMask = out_ == in.channels ? in.channelMask : 0;
        return out;
    }

    // Each output sample is the dot product of one matrix row with the input frame. Results are
    // appended to `out`, not written over it.
    void process(const float* in, std::size_t frames, std::vector<float>& out) override {
        std::size_t at0 = out.size();
        out.resize(at0 + frames * out_);
        float* o = out.data() + at0;
        for (std::size_t i = 0; i < frames; ++i, in += in_) {
            for (unsigned r = 0; r < out_; ++r) {
                const float* row = matrix_.data() + static_cast<std::size_t>(r) * in_;
                float sum = 0;
                for (unsigned c = 0; c < in_; ++c) sum += row[c] * in[c];
                *o++ = sum;
            }
        }
    }

private:
    float& at(unsigned row, unsigned column) {
        return matrix_[static_cast<std::size_t>(row) * in_ + column];
    }

    unsigned out_;
    unsigned in_ = 0;
    std::vector<float> matrix_;  // out_ rows of in_ weights
};

// Resamples interleaved float with libswresample, using the soxr engine at a precision of bits_.
// Both sides use the default layout for the channel count. If allocation or initialisation fails,
// swr_ stays null and convert yields nothing, but flush still pads the output to the expected
// length with silence.
class ResampleStage : public AudioStage {
public:
    ResampleStage(std::uint32_t rate, int bits) : outRate_(rate), bits_(bits) {}
    ~ResampleStage() override { swr_free(&swr_); }

    AudioSpec configure(const AudioSpec& in) override {
        inRate_ = in.rate;
        channels_ = in.channels;
        AVChannelLayout layout{};
        av_channel_layout_default(&layout, static_cast<int>(channels_));
        swr_alloc_set_opts2(&swr_, &layout, AV_SAMPLE_FMT_FLT, static_cast<int>(outRate_), &layout,
                            AV_SAMPLE_FMT_FLT, static_cast<int>(inRate_), 0, nullptr);
        av_channel_layout_uninit(&layout);
        if (swr_) {
            av_opt_set_int(swr_, "resampler", SWR_ENGINE_SOXR, 0);
            av_opt_set_double(swr_, "precision", bits_, 0);
            if (swr_init(swr_) < 0) swr_free(&swr_);
        }
        AudioSpec out = in;
        out.rate = outRate_;
        return out;
    }

    void process(const float* in, std::size_t frames, std::vector<float>& out) override {
        // Counted so that flush can fix the total output length.
        consumed_ += frames;
        convert(reinterpret_cast<const std::uint8_t*>(in), static_cast<int>(frames), out);
    }

    void flush(std::vector<float>& out) override {
        const std::size_t start = out.size();
        while (convert(nullptr, 0, out) > 0) {
        }
        // Exactly round(n x out / in) frames: the end trimmed or padded with silence.
        const auto expected = static_cast<std::uint64_t>(
            (static_cast<unsigned __int128>(consumed_) * outRate_ + inRate_ / 2) / inRate_);
        if (produced_ > expected) {
            std::size_t extra = static_cast<std::size_t>(produced_ - expected) * channels_;
            // Trims only samples appended by this flush, never output already returned.
            out.resize(std::max(start, out.size() - std::min(extra, out.size() - start)));
        } else if (produced_ < expected) {
            out.resize(out.size() + static_cast<std::size_t>(expected - produced_) * channels_,
                       0.0f);
        }
        // Recorded as reached, so a second flush adds and trims nothing.
        produced_ = expected;
    }

private:
    int convert(const std::uint8_t* in, int frames, std::vector<float>& out) {
        if (!swr_) return 0;
        // Room for what swr_get_out_samples predicts plus 16 frames. A null input drains the
        // resampler's buffered frames, and a negative result counts as zero frames.
        int room = swr_get_out_samples(swr_, frames) + 16;
        std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(room) * channels_);
        auto* o = reinterpret_cast<std::uint8_t*>(out.data() + at);
        // Interleaved float is a single plane.
        const std::uint8_t* inPlanes[1] = {in};
        int done = swr_convert(swr_, &o, room, in ? inPlanes : nullptr, frames);
        done = std::max(done, 0);
        out.resize(at + static_cast<std::size_t>(done) * channels_);
        produced_ += static_cast<std::uint64_t>(done);
        return done;
    }

    std::uint32_t outRate_;
    int bits_;
    std::uint32_t inRate_ = 0;
    unsigned channels_ = 0;
    SwrContext* swr_ = nullptr;
    std::uint64_t consumed_ = 0;
    std::uint64_t produced_ = 0;
};

// Multiplies every sample by a fixed gain. Nothing is clipped here; quantise clamps afterwards.
class GainStage : public AudioStage {
public:
    explicit GainStage(double gain) : gain_(static_cast<float>(gain)) {}
    AudioSpec configure(const AudioSpec& in) override {
        channels_ = in.channels;
        return in;
    }
    void process(const float* in, std::size_t frames, std::vector<float>& out) override {
        const std::size_t n = frames * channels_;
        const std::size_t at = out.size();
        out.resize(at + n);
        for (std::size_t i = 0; i < n; ++i) out[at + i] = in[i] * gain_;
    }

private:
    float gain_;
    unsigned channels_ = 0;
};

// Full scale of a sample type: the float 1.0 in integer steps.
double fullScale(SampleType type) {
    switch (type) {
        case SampleType::U8:
            return 128.0;
        case SampleType::S16:
            return 32768.0;
        case SampleType::S24:
            return 8388608.0;
        case SampleType::S32:
            return 2147483648.0;
        case SampleType::F32:
            return 1.0;
    }
    return 1.0;
}

std::int32_t readInt(const std::uint8_t* p, unsigned bytes) {
    switch (bytes) {
        case 2:
            return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | p[1] << 8));
        // Three bytes are placed in the top of a 32-bit word and shifted right arithmetically by 8
        // to sign-extend. For example, FF FF FF becomes -1.
        case 3:
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0] << 8 | p[1] << 16 |
                                                                        p[2] << 24)) >>
                   8;
        // Four bytes are little-endian two's complement.
        default: {
            std::uint32_t u = p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
            return static_cast<std::int32_t>(u);
        }
    }
}

}  // namespace

std::unique_ptr<AudioStage> makeChannelStage(unsigned channels) {
    return std::make_unique<ChannelStage>(channels);
}

std::unique_ptr<AudioStage> makeResampleStage(std::uint32_t rate, int bits) {
    return std::make_unique<ResampleStage>(rate, bits);
}

std::unique_ptr<AudioStage> makeGainStage(double gain) {
    return std::make_unique<GainStage>(gain);
}

ResampleMode resampleModeFrom(const std::string& text) {
    return text == "fast" ? ResampleMode::Fast : ResampleMode::Quality;
}

// Two float buffers swapped between stages. channelsOut holds each stage's output channel count,
// so the next stage's frame count can be worked out from the buffer size.
struct AudioPipeline::Chain {
    std::vector<std::unique_ptr<AudioStage>> stages;
    std::vector<unsigned> channelsOut;  // after each stage
    std::vector<float> a, b;

    void add(std::unique_ptr<AudioStage> stage, AudioSpec& format) {
        format = stage->configure(format);
        channelsOut.push_back(format.channels);
        stages.push_back(std::move(stage));
    }

    // Runs `samples` (frames of `channels`) through every stage; the result is in `samples`.
    void run(std::vector<float>& samples, unsigned channels) {
        for (std::size_t i = 0; i < stages.size(); ++i) {
            b.clear();
            stages[i]->process(samples.data(), samples.size() / channels, b);
            // The stage's output becomes the samples, and the old sample buffer is cleared and
            // reused as the next stage's output.
            samples.swap(b);
            channels = channelsOut[i];
        }
    }

    // The stages' remains, each run through the stages after it.
    void drain(std::vector<float>& samples) {
        // Each stage first processes the remainder flushed by the stage before it, then flushes
        // its own. The first stage sees an empty buffer, so the starting count of 1 only guards
        // the division.
        samples.clear();
        unsigned channels = 1;
        for (std::size_t i = 0; i < stages.size(); ++i) {
            b.clear();
            if (!samples.empty()) stages[i]->process(samples.data(), samples.size() / channels, b);
            stages[i]->flush(b);
            samples.swap(b);
            channels = channelsOut[i];
        }
    }
};

AudioPipeline::AudioPipeline(const AudioSpec& in, const AudioSpec& out,
                             const PipelineOptions& options, Host* host)
    : in_(in), out_(out), options_(options), host_(host) {
    // The fast mode applies only to 16-bit sources with at most two channels that go to 16- or
    // 8-bit outputs of at most two channels. Fast requests for anything else run through the float
    // chain.
    const bool sixteenBitPath = in.type == SampleType::S16 && in.channels <= 2 &&
                                out.channels <= 2 &&
                                (out.type == SampleType::S16 || out.type == SampleType::U8);
    fast_ = options.mode == ResampleMode::Fast && sixteenBitPath;
    // Integer samples narrowed: dither. A float source (a lossy decoder's output) carries its
    // own noise far above the last bit, so it is rounded as other decoders round it.
    dither_ = options.mode == ResampleMode::Quality && in.type != SampleType::F32 &&
              out.bits() < in.bits();
    // Without a first pass the fast mode scales by the percentage as it stands.
    if (options.normalize && options.mode == ResampleMode::Fast) gain_ = options.percent / 100.0;
    if (fast_) {
        if (!(in_ == out_)) {
            PcmFormat source = describeFormat(in.bits(), in.rate, in.channels);
            PcmFormat target = describeFormat(out.bits(), out.rate, out.channels);
            // Sized for converting 19200 source bytes, plus one output block.
            bytes_.resize(estimateOutputBytes(target, source, 19200) + target.blockAlign);
        }
        return;
    }
    buildChain(gain_);
}

AudioPipeline::~AudioPipeline() = default;

// Adds only the stages that change something, in the order channels, rate, gain. The resampler
// therefore works on the output channel count.
void AudioPipeline::buildChain(double gain) {
    chain_ = std::make_unique<Chain>();
    AudioSpec f = in_;
    if (f.channels != out_.channels) chain_->add(makeChannelStage(out_.channels), f);
    if (f.rate != out_.rate) chain_->add(makeResampleStage(out_.rate, options_.resampleBits), f);
    if (gain != 1.0) chain_->add(makeGainStage(gain), f);
}

bool AudioPipeline::passesThrough() const {
    // In fast mode, normalising always alters the bytes. Otherwise an empty chain with equal
    // formats changes nothing.
    if (fast_) return in_ == out_ && !options_.normalize;
    return in_ == out_ && chain_->stages.empty();
}

bool AudioPipeline::needsPeakScan() const {
    return !fast_ && options_.mode == ResampleMode::Quality && options_.normalize;
}

void AudioPipeline::unpack(const std::uint8_t* block, std::size_t n,
                           std::vector<float>& out) const {
    const unsigned bytes = in_.bytesPerSample();
    // Rounded down to whole frames; a trailing partial frame is dropped.
    const std::size_t count = n / in_.frameBytes() * in_.channels;
    out.resize(count);
    const float scale = static_cast<float>(1.0 / fullScale(in_.type));
    switch (in_.type) {
        case SampleType::U8:
            for (std::size_t i = 0; i < count; ++i)
                out[i] = static_cast<float>(static_cast<int>(block[i]) - 128) * scale;
            break;
        case SampleType::F32:
            std::memcpy(out.data(), block, count * 4);
            break;
        case SampleType::S32:
            for (std::size_t i = 0; i < count; ++i)
                out[i] = static_cast<float>(static_cast<double>(readInt(block + i * 4, 4)) *
                                            (1.0 / 2147483648.0));
            break;
        default:
            for (std::size_t i = 0; i < count; ++i)
                out[i] = static_cast<float>(readInt(block + i * bytes, bytes)) * scale;
            break;
    }
}

AudioPipeline::Bytes AudioPipeline::quantise(const std::vector<float>& samples) {
    // A float output (a lossy encoder's input) takes the samples as they are, where they are.
    if (out_.type == SampleType::F32)
        return {reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size() * 4};
    const unsigned bytes = out_.bytesPerSample();
    bytes_.resize(samples.size() * bytes);
    const double scale = fullScale(out_.type);
    // The top is one step below full scale, so a float 1.0 in 16-bit becomes 32767 and -1.0
    // becomes -32768.
    const double low = -scale, high = scale - 1;
    std::uint8_t* o = bytes_.data();
    for (float x : samples) {
        double v = static_cast<double>(x) * scale;
        if (dither_) {
            // Triangular noise of one step either way: the sum of two uniform draws.
            auto draw = [this] {
                // Each draw advances the shift-and-xor generator in noise_, so the noise sequence
                // runs on across calls.
                noise_ ^= noise_ << 13;
                noise_ ^= noise_ >> 17;
                noise_ ^= noise_ << 5;
                return static_cast<double>(noise_ >> 8) * (1.0 / 16777216.0);
            };
            v += draw() - draw();
        }
        auto q = static_cast<std::int64_t>(std::nearbyint(std::clamp(v, low, high)));
        if (out_.type == SampleType::U8) {
            *o++ = static_cast<std::uint8_t>(q + 128);
            continue;
        }
        auto u = static_cast<std::uint32_t>(q);
        // Written little-endian, lowest byte first, from the two's complement bits.
        for (unsigned k = 0; k < bytes; ++k) *o++ = static_cast<std::uint8_t>(u >> (8 * k));
    }
    return {bytes_.data(), bytes_.size()};
}

AudioPipeline::Bytes AudioPipeline::fastProcess(std::uint8_t* block, std::size_t n) {
    const PcmFormat source = describeFormat(in_.bits(), in_.rate, in_.channels);
    const PcmFormat target = describeFormat(out_.bits(), out_.rate, out_.channels);
    const bool converting = !(in_ == out_);
    const bool scale = options_.normalize;
    // Scaling before conversion changes the caller's block in place. Scaling afterwards works on
    // the converted bytes, with the routine matching the output width.
    if (options_.order == ScaleOrder::BeforeConversion) {
        if (scale) normalize16(block, n, gain_, host_);
        if (!converting) return {block, n};
        return {bytes_.data(), convertBlock(target, bytes_.data(), n, block, source)};
    }
    std::uint8_t* out = block;
    std::size_t m = n;
    if (converting) {
        out = bytes_.data();
        m = convertBlock(target, out, n, block, source);
    }
    if (scale) {
        if (out_.type == SampleType::S16)
            normalize16(out, m, gain_, host_);
        else
            normalize8(out, m, gain_, host_);
    }
    return {out, m};
}

AudioPipeline::Bytes AudioPipeline::process(std::uint8_t* block, std::size_t n) {
    if (fast_) return fastProcess(block, n);
    if (passesThrough()) return {block, n};
    unpack(block, n, samples_);
    chain_->run(samples_, in_.channels);
    return quantise(samples_);
}

AudioPipeline::Bytes AudioPipeline::flush() {
    // Neither the fast mode nor a pass-through holds samples back.
    if (fast_ || passesThrough()) return {nullptr, 0};
    chain_->drain(samples_);
    return quantise(samples_);
}

void AudioPipeline::scan(const std::uint8_t* block, std::size_t n) {
    if (!scanChain_) {
        // The stages before the gain, as the second pass will run them.
        std::swap(scanChain_, chain_);
        buildChain(1.0);
        std::swap(scanChain_, chain_);
    }
    // Shares samples_ with process, so scanning and encoding must not run interleaved.
    std::vector<float>& samples = samples_;
    unpack(block, n, samples);
    scanChain_->run(samples, in_.channels);
    for (float x : samples) peak_ = std::max(peak_, static_cast<double>(std::fabs(x)));
}

void AudioPipeline::finishScan() {
    if (scanChain_) {
        scanChain_->drain(samples_);
        for (float x : samples_) peak_ = std::max(peak_, static_cast<double>(std::fabs(x)));
        scanChain_.reset();
    }
    const double scale = fullScale(out_.type);
    // Example for 16-bit output at 95%: wanted is 0.95 x 32767 = 31128.65 steps. A peak of 0.5
    // gives 16384 steps and, with dither, a gain of 31127.65 / 16384, about 1.90.
    const double wanted = options_.percent / 100.0 * (scale - 1);  // in steps of the output
    const double peak = peak_ * scale;
    gain_ = 1.0;
    // A row already at its level, with nothing else to change, stays untouched.
    const bool untouched = in_ == out_ && std::fabs(peak - wanted) <= 1.0;
    // Silence (a peak of 0) keeps unity gain.
    if (peak > 0 && !untouched) {
        // The dither may add one step on top of the scaled peak.
        gain_ = (wanted - (dither_ ? 1.0 : 0.0)) / peak;
    }
    // The second pass starts from a fresh chain carrying the measured gain.
    buildChain(gain_);
}
