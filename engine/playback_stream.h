#pragma once

// A playback stream: a decoding stream that a feeder thread decodes ahead into a small ring of
// stereo floats at the device rate, and that the audio thread takes from, through the stream's
// effects, volume and pan, into the mix. The three threads meet only in short copies under the
// stream's locks; neither the audio thread nor the caller ever waits for decoding: a seek is
// only asked for here and done by the feeder.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/decode_stream.h"
#include "engine/engine.h"
#include "engine/peaking_eq.h"
#include "engine/stream_registry.h"

struct SwrContext;

namespace engine::detail {

class PlaybackStream : public PlaybackBase {
public:
    PlaybackStream(std::unique_ptr<DecodeStream> decoder, std::uint32_t deviceRate);
    ~PlaybackStream() override;
    PlaybackStream(const PlaybackStream&) = delete;
    PlaybackStream& operator=(const PlaybackStream&) = delete;

    // Any thread.
    const ChannelInfo& info() const override { return info_; }
    std::uint32_t frameBytes() const { return frameBytes_; }
    void play();
    void pause();
    void stop();
    ActiveState activity() const override;
    // True when the stream stopped by itself at its end.
    bool ended() const { return ended_; }
    std::uint64_t position() const override;
    // The decoder's length as the feeder last saw it: an estimate grows with what was decoded
    // and becomes exact at the end.
    std::uint64_t length() const override;
    // Returns at once; false only beyond an exact length.
    bool seek(std::uint64_t bytes) override;
    void setEnd(std::uint64_t bytes);
    // The stream that starts, sample for sample, where this one ends (nullptr: none).
    void setNext(std::shared_ptr<PlaybackStream> next);
    std::shared_ptr<PlaybackStream> takeNext();
    void forgetNext(const PlaybackStream* next);
    void setAttributes(int volume, int pan);
    void attributes(int& volume, int& pan) const;
    std::shared_ptr<PeakingEq> addBand(int priority);
    bool removeBand(const PeakingEq* band);
    // kFftBins magnitudes of what was last sent to the device.
    bool spectrum(float* out) const override;

    // Feeder thread: decodes one piece ahead when there is room; false when there was nothing
    // to do.
    bool decodeAhead();

    // Audio thread: adds up to `frames` stereo frames into `mix` (using `scratch`, as large)
    // once per `round`; returns how many it added and sets `ended` when it ran out at its end,
    // after which the caller starts the next stream and then calls finish().
    std::size_t mixInto(float* mix, float* scratch, std::size_t frames, float globalGain,
                        std::uint64_t round, bool& ended);
    void finish();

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
    void publishLength();
    bool seekNow(std::uint64_t frame, std::uint64_t generation);

    const ChannelInfo info_;
    const std::uint32_t frameBytes_;
    const std::uint32_t deviceRate_;
    std::atomic<State> state_{State::Stopped};
    std::atomic<int> volume_{100};
    std::atomic<int> pan_{0};
    std::atomic<bool> ended_{false};
    std::atomic<std::uint64_t> length_{0};  // bytes
    std::atomic<bool> lengthExact_{false};
    std::atomic<std::uint64_t> endLimit_{UINT64_MAX};  // frames

    // The decoder side: the decoder, the resampler and where the stream ends.
    std::mutex decodeMutex_;
    std::unique_ptr<DecodeStream> decoder_;
    SwrContext* resampler_ = nullptr;  // only when the source rate is not the device rate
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
    bool seekPending_ = false;           // a seek to seekFrame_ waits for the feeder
    std::uint64_t seekFrame_ = 0;
    std::uint64_t generation_ = 0;  // counts seeks: a piece decoded before one is dropped

    std::mutex nextMutex_;
    std::shared_ptr<PlaybackStream> next_;
    std::uint64_t mixedRound_ = 0;  // audio thread only

    mutable std::mutex bandMutex_;
    std::shared_ptr<const BandList> bands_ = std::make_shared<BandList>();

    // The last kHistory frames sent to the device, for the spectrum.
    static constexpr std::size_t kHistory = 512;
    mutable std::mutex historyMutex_;
    std::array<float, kHistory * 2> history_{};
    std::size_t historyAt_ = 0;
};

}  // namespace engine::detail
