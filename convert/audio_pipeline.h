#pragma once

// The audio path from what the engine decodes to what a writer takes: a chain of stages on
// float samples (channel map or downmix, resample, gain) and a quantiser at its end, fed block by
// block and flushed at the end of the row. The "fast" mode keeps the older 16-bit converter
// (nearest-sample stepping, summed downmix, plain volume scaling) byte for byte.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "convert/audio_spec.h"

class Host;

// One step of the audio path on interleaved float samples, full scale at 1.0.
class AudioStage {
public:
    virtual ~AudioStage() = default;
    // Takes the format coming in; returns the one going out.
    virtual AudioSpec configure(const AudioSpec& in) = 0;
    // Appends to `out` what `frames` frames of `in` give.
    virtual void process(const float* in, std::size_t frames, std::vector<float>& out) = 0;
    // Appends what the stage still holds once the stream has ended.
    virtual void flush(std::vector<float>& out) { (void)out; }
};

// To `channels` channels: the same speakers kept, more than two to stereo by the standard
// matrix scaled so that no sum can clip, to mono the average.
std::unique_ptr<AudioStage> makeChannelStage(unsigned channels);
// To `rate` over the whole stream (soxr through libswresample): round(n x out / in) frames.
std::unique_ptr<AudioStage> makeResampleStage(std::uint32_t rate, int bits = 28);
std::unique_ptr<AudioStage> makeGainStage(double gain);

enum class ResampleMode { Quality, Fast };

// Where the fast mode's plain volume scaling sits, as each writer always had it.
enum class ScaleOrder { BeforeConversion, AfterConversion };

struct PipelineOptions {
    ResampleMode mode = ResampleMode::Quality;
    bool normalize = false;
    double percent = 94;  // 1..100
    ScaleOrder order = ScaleOrder::BeforeConversion;
    // The quality resampler's precision in bits: 28 (soxr's "very high", as sox -v) keeps a
    // 24-bit output whole; 20 ("high") puts its error 120 dB down, below what a lossy encoder
    // discards, at about three quarters of the cost.
    int resampleBits = 28;
};

// The settings' text for a mode: "fast", anything else is quality.
ResampleMode resampleModeFrom(const std::string& text);

class AudioPipeline {
public:
    using Bytes = std::pair<const std::uint8_t*, std::size_t>;

    AudioPipeline(const AudioSpec& in, const AudioSpec& out, const PipelineOptions& options,
                  Host* host = nullptr);
    ~AudioPipeline();
    AudioPipeline(const AudioPipeline&) = delete;
    AudioPipeline& operator=(const AudioPipeline&) = delete;

    const AudioSpec& input() const { return in_; }
    const AudioSpec& output() const { return out_; }

    // A block of whole input frames (the fast mode may scale it in place); the bytes to hand on,
    // valid until the next call.
    Bytes process(std::uint8_t* block, std::size_t n);
    // What the stages still hold at the end of the row.
    Bytes flush();

    // Peak normalisation first measures the row: feed every block to scan(), then finishScan()
    // sets the gain and process() starts the row from its beginning.
    bool needsPeakScan() const;
    void scan(const std::uint8_t* block, std::size_t n);
    void finishScan();
    double gain() const { return gain_; }
    // Nothing changes: blocks are handed on untouched.
    bool passesThrough() const;

private:
    struct Chain;
    void buildChain(double gain);
    Bytes quantise(const std::vector<float>& samples);
    void unpack(const std::uint8_t* block, std::size_t n, std::vector<float>& out) const;
    Bytes fastProcess(std::uint8_t* block, std::size_t n);

    AudioSpec in_;
    AudioSpec out_;
    PipelineOptions options_;
    Host* host_;
    bool fast_ = false;      // the 16-bit converter of the fast mode
    bool dither_ = false;    // TPDF dither where an integer width narrows
    double gain_ = 1.0;
    std::unique_ptr<Chain> chain_;
    std::unique_ptr<Chain> scanChain_;
    double peak_ = 0;
    std::vector<float> samples_;
    std::vector<std::uint8_t> bytes_;
    std::uint32_t noise_ = 0x9E3779B9u;
};
