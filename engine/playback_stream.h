#pragma once

// A playback stream: a decoding stream that a feeder thread decodes ahead into a small ring of
// stereo floats at the device rate, and that the audio thread takes from, through the stream's
// effects, volume and pan, into the mix. The three threads meet only in short copies under the
// stream's locks; the audio thread never waits for decoding.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/decode_stream.h"
#include "engine/engine.h"
#include "engine/peaking_eq.h"

struct SwrContext;

namespace engine::detail {

class PlaybackStream {
public:
    PlaybackStream(std::unique_ptr<DecodeStream> decoder, std::uint32_t deviceRate);
    ~PlaybackStream();
    PlaybackStream(const PlaybackStream&) = delete;
    PlaybackStream& operator=(const PlaybackStream&) = delete;

    // Any thread.
    const ChannelInfo& info() const { return info_; }
    std::uint32_t frameBytes() const { return frameBytes_; }
    void play();
    void pause();
    void stop();
    ActiveState activity() const;
    std::uint64_t position() const;
    std::uint64_t length();
    bool seek(std::uint64_t bytes);
    void setEnd(std::uint64_t bytes);
    void setAttributes(int volume, int pan);
    void attributes(int& volume, int& pan) const;
    std::shared_ptr<PeakingEq> addBand(int priority);
    bool removeBand(const PeakingEq* band);
    // kFftBins magnitudes of what was last sent to the device.
    bool spectrum(float* out) const;

    // Feeder thread: decodes one piece ahead when there is room; false when there was nothing
    // to do.
    bool decodeAhead();

    // Audio thread: adds up to `frames` stereo frames into `mix` (using `scratch`, as large).
    void mixInto(float* mix, float* scratch, std::size_t frames, float globalGain);

private:
    enum class State { Stopped, Playing, Paused };
    struct Band {
        int priority;
        std::shared_ptr<PeakingEq> eq;
    };
    using BandList = std::vector<Band>;

    bool convert(const std::int16_t* pcm, std::size_t frames, std::vector<float>& out);
    void resetResampler();
    void pushLocked(const float* frames, std::size_t count);

    const ChannelInfo info_;
    const std::uint32_t frameBytes_;
    const std::uint32_t deviceRate_;
    std::atomic<State> state_{State::Stopped};
    std::atomic<int> volume_{100};
    std::atomic<int> pan_{0};

    // The decoder side: the decoder, the resampler and where the stream ends.
    std::mutex decodeMutex_;
    std::unique_ptr<DecodeStream> decoder_;
    SwrContext* resampler_ = nullptr;  // only when the source rate is not the device rate
    std::uint64_t endLimit_ = UINT64_MAX;
    std::vector<std::int16_t> pcm_;
    std::vector<float> converted_;

    // The ring, and where what it holds stands in the source.
    mutable std::mutex ringMutex_;
    std::vector<float> ring_;  // stereo frames
    std::size_t ringRead_ = 0;
    std::size_t ringCount_ = 0;          // frames
    std::uint64_t baseFrame_ = 0;        // source frame of the first frame put into the ring
    std::uint64_t consumed_ = 0;         // device frames taken from the ring since then
    bool decodeEnded_ = false;           // the decoder has nothing more for the ring
    std::uint64_t decodedEndFrame_ = 0;  // where the decoder stopped, once it has

    mutable std::mutex bandMutex_;
    std::shared_ptr<const BandList> bands_ = std::make_shared<BandList>();

    // The last kHistory frames sent to the device, for the spectrum.
    static constexpr std::size_t kHistory = 512;
    mutable std::mutex historyMutex_;
    std::array<float, kHistory * 2> history_{};
    std::size_t historyAt_ = 0;
};

}  // namespace engine::detail
