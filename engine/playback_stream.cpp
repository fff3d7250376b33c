/*
 * Implements a playback stream as a producer and consumer around a ring of device-rate stereo
 * floats. decodeAhead, on the decoder side under decodeMutex_, reads 16-bit PCM from the
 * DecodeStream, converts it and appends it to the ring; mixInto, on the audio thread, drains the
 * ring, runs the EQ bands, records spectrum history and adds the frames to the mix with volume and
 * pan. ringMutex_ guards the ring together with the seek request, the generation counter and the
 * position bookkeeping. seek only records the request and empties the ring; decodeAhead carries it
 * out later, and the generation lets either side drop work a newer seek made stale.
 */
#include "engine/playback_stream.h"

#include <algorithm>
#include <cmath>
#include <utility>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include "engine/spectrum.h"

namespace engine::detail {

namespace {

// About a third of a second at 44.1 kHz: enough to ride out a busy machine, small enough that
// a seek or a new stream is heard at once.
constexpr std::size_t kRingFrames = 16384;
// Source frames decoded in one piece, and the least room worth decoding into.
constexpr std::size_t kPieceFrames = 2048;
// Below this, decodeAhead waits rather than decode a tiny piece.
constexpr std::size_t kMinPieceFrames = 256;
// Frames a resampler may hold back or add beyond the rate ratio.
constexpr std::size_t kResamplerSlack = 64;

}  // namespace

// The ring holds kRingFrames frames of two floats each.
PlaybackStream::PlaybackStream(std::unique_ptr<DecodeStream> decoder, std::uint32_t deviceRate)
    : info_(decoder->info()),
      frameBytes_(decoder->frameBytes()),
      deviceRate_(deviceRate),
      decoder_(std::move(decoder)),
      ring_(kRingFrames * 2) {
    resetResampler();
    publishLength();
}

PlaybackStream::~PlaybackStream() {
    swr_free(&resampler_);
}

// Also called after every seek, to drop samples the resampler still buffers. With matching rates
// no resampler exists and convert only scales; a failed allocation or init leaves it null.
void PlaybackStream::resetResampler() {
    swr_free(&resampler_);
    if (info_.rate == deviceRate_) return;
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, static_cast<int>(info_.channels));
    int rc =
        swr_alloc_set_opts2(&resampler_, &layout, AV_SAMPLE_FMT_FLT, static_cast<int>(deviceRate_),
                            &layout, AV_SAMPLE_FMT_S16, static_cast<int>(info_.rate), 0, nullptr);
    av_channel_layout_uninit(&layout);
    if (rc < 0 || swr_init(resampler_) < 0) swr_free(&resampler_);
}

void PlaybackStream::play() {
    ended_ = false;
    state_ = State::Playing;
}

// Only Playing moves to Paused; a paused or stopped stream is left as it is.
void PlaybackStream::pause() {
    State playing = State::Playing;
    state_.compare_exchange_strong(playing, State::Paused);
}

void PlaybackStream::stop() {
    ended_ = false;
    state_ = State::Stopped;
}

ActiveState PlaybackStream::activity() const {
    switch (state_.load()) {
        case State::Playing:
            return kActivePlaying;
        case State::Paused:
            return kActivePaused;
        case State::Stopped:
            break;
    }
    return kActiveStopped;
}

// Consumed device frames are scaled back to source frames. With baseFrame_ 1000, 882 consumed,
// source 44100 and device 48000: 882·44100/48000 = 810, so the frame is 1810. Once decoding has
// ended, the result is held at the decoded end.
std::uint64_t PlaybackStream::position() const {
    std::lock_guard lock(ringMutex_);
    std::uint64_t frame = baseFrame_ + consumed_ * info_.rate / deviceRate_;
    if (decodeEnded_ && (ringCount_ == 0 || frame > decodedEndFrame_)) frame = decodedEndFrame_;
    return frame * frameBytes_;
}

std::uint64_t PlaybackStream::length() const {
    std::uint64_t limit = endLimit_.load();
    std::uint64_t length = length_.load();
    // endLimit_ is in frames, and UINT64_MAX means no limit.
    return limit == UINT64_MAX ? length : std::min(length, limit * frameBytes_);
}

// Decoder side.
void PlaybackStream::publishLength() {
    std::uint64_t length = decoder_->length();
    bool exact = decoder_->lengthExact();
    // An estimate is at least what has been decoded.
    if (!exact) length = std::max(length, decoder_->position());
    length_ = length;
    lengthExact_ = exact;
}

bool PlaybackStream::seek(std::uint64_t bytes) {
    std::uint64_t frame = bytes / frameBytes_;
    // Only an exact length rejects a seek past the end; with an estimate, the decoder decides.
    if (lengthExact_ && frame * frameBytes_ > length_) return false;
    std::lock_guard ring(ringMutex_);
    // The ring is emptied and the position moved at once, so the old audio stops immediately; the
    // decoder seeks later in decodeAhead.
    seekPending_ = true;
    seekFrame_ = frame;
    ++generation_;
    ringRead_ = 0;
    ringCount_ = 0;
    baseFrame_ = frame;
    consumed_ = 0;
    decodeEnded_ = false;
    ended_ = false;
    return true;
}

void PlaybackStream::setEnd(std::uint64_t bytes) {
    endLimit_ = bytes == UINT64_MAX ? UINT64_MAX : bytes / frameBytes_;
}

void PlaybackStream::setNext(std::shared_ptr<PlaybackStream> next) {
    std::lock_guard lock(nextMutex_);
    next_ = std::move(next);
}

std::shared_ptr<PlaybackStream> PlaybackStream::takeNext() {
    std::lock_guard lock(nextMutex_);
    return std::move(next_);
}

void PlaybackStream::forgetNext(const PlaybackStream* next) {
    std::lock_guard lock(nextMutex_);
    // Clears the link only if it still points at that stream.
    if (next_.get() == next) next_.reset();
}

void PlaybackStream::setAttributes(int volume, int pan) {
    if (volume != kVolumeUnchanged) volume_ = std::clamp(volume, 0, 100);
    if (pan != kPanUnchanged) pan_ = std::clamp(pan, -100, 100);
}

void PlaybackStream::attributes(int& volume, int& pan) const {
    volume = volume_;
    pan = pan_;
}

// Copy-on-write: a new list replaces bands_, so the audio thread keeps a consistent old list. With
// priorities 5 and 3, a new 3 is placed after the existing 3, because the search stops only at a
// strictly lower priority.
std::shared_ptr<PeakingEq> PlaybackStream::addBand(int priority) {
    auto eq = std::make_shared<PeakingEq>(deviceRate_);
    std::lock_guard lock(bandMutex_);
    auto list = std::make_shared<BandList>(*bands_);
    // Higher priorities first; equal ones in the order they came.
    auto at = std::find_if(list->begin(), list->end(),
                           [&](const Band& b) { return b.priority < priority; });
    list->insert(at, Band{priority, eq});
    bands_ = std::move(list);
    return eq;
}

bool PlaybackStream::removeBand(const PeakingEq* band) {
    std::lock_guard lock(bandMutex_);
    auto list = std::make_shared<BandList>(*bands_);
    auto at =
        std::find_if(list->begin(), list->end(), [&](const Band& b) { return b.eq.get() == band; });
    if (at == list->end()) return false;
    list->erase(at);
    bands_ = std::move(list);
    return true;
}

bool PlaybackStream::spectrum(float* out) const {
    std::array<float, Spectrum::kPoints> mono{};
    {
        std::lock_guard lock(historyMutex_);
        for (std::size_t i = 0; i < kHistory; ++i) {
            // historyAt_ is the next slot to write, so this reads oldest first.
            std::size_t at = (historyAt_ + i) % kHistory;
            mono[i] = 0.5f * (history_[2 * at] + history_[2 * at + 1]);
        }
    }
    // Each thread reuses its own Spectrum object.
    thread_local Spectrum fft;
    return fft.magnitudes(mono.data(), out);
}

// Source PCM to stereo floats at the device rate, appended to `out`.
bool PlaybackStream::convert(const std::int16_t* pcm, std::size_t frames, std::vector<float>& out) {
    std::size_t channels = info_.channels;
    std::vector<float> planar;
    const float* from = nullptr;
    std::size_t count = frames;
    std::vector<float> resampled;
    // A null pcm with zero frames makes swr_convert flush what the resampler holds back.
    if (resampler_) {
        int room = swr_get_out_samples(resampler_, static_cast<int>(frames));
        if (room < 0) return false;
        resampled.resize(static_cast<std::size_t>(room) * channels);
        auto* outPlane = reinterpret_cast<std::uint8_t*>(resampled.data());
        const auto* inPlane = reinterpret_cast<const std::uint8_t*>(pcm);
        int done = swr_convert(resampler_, &outPlane, room, pcm ? &inPlane : nullptr,
                               static_cast<int>(frames));
        if (done < 0) return false;
        from = resampled.data();
        count = static_cast<std::size_t>(done);
    } else {
        planar.resize(frames * channels);
        // Scales 16-bit samples into about -1..1.
        for (std::size_t i = 0; i < planar.size(); ++i) planar[i] = pcm[i] / 32768.0f;
        from = planar.data();
    }
    std::size_t at = out.size();
    out.resize(at + count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        // The left output takes the first channel and the right takes the last; a mono source
        // feeds channel 0 to both, and a six-channel source takes channels 0 and 5.
        out[at + 2 * i] = from[i * channels];
        out[at + 2 * i + 1] = from[i * channels + channels - 1];
    }
    return true;
}

// Caller holds ringMutex_. Frames beyond the free space are dropped.
void PlaybackStream::pushLocked(const float* frames, std::size_t count) {
    std::size_t capacity = ring_.size() / 2;
    count = std::min(count, capacity - ringCount_);
    std::size_t write = (ringRead_ + ringCount_) % capacity;
    for (std::size_t i = 0; i < count; ++i) {
        ring_[2 * write] = frames[2 * i];
        ring_[2 * write + 1] = frames[2 * i + 1];
        write = write + 1 == capacity ? 0 : write + 1;
    }
    ringCount_ += count;
}

// Decoder side, decodeMutex_ held: the seek asked for, unless another one came meanwhile.
bool PlaybackStream::seekNow(std::uint64_t frame, std::uint64_t generation) {
    // The decoder seeks outside ringMutex_, so the audio thread is not held up by it.
    bool ok = decoder_->seek(frame * frameBytes_);
    resetResampler();
    publishLength();
    std::lock_guard ring(ringMutex_);
    // A newer seek has come in, so this result is ignored and that one will be performed instead.
    if (generation != generation_) return true;
    // Where the decoder stands: the frame asked for, or its end when that lay beyond it.
    baseFrame_ = decoder_->position() / frameBytes_;
    consumed_ = 0;
    if (!ok) {
        decodeEnded_ = true;
        decodedEndFrame_ = baseFrame_;
    }
    return true;
}

// Returns false when there is nothing to do, either because decoding ended or because there is too
// little room; otherwise it returns true.
bool PlaybackStream::decodeAhead() {
    std::lock_guard lock(decodeMutex_);
    std::size_t room = 0;
    std::uint64_t generation = 0;
    bool seeking = false;
    std::uint64_t seekFrame = 0;
    {
        std::lock_guard ring(ringMutex_);
        generation = generation_;
        seeking = std::exchange(seekPending_, false);
        seekFrame = seekFrame_;
        if (!seeking && decodeEnded_) return false;
        room = kRingFrames - ringCount_;
    }
    if (seeking) return seekNow(seekFrame, generation);
    // Room is turned into source frames, leaving slack for the resampler. With an empty ring,
    // 44100 source and 48000 device: 16384·44100/48000 = 15052, minus 64 gives 14988, capped to
    // 2048.
    std::size_t want = static_cast<std::size_t>(std::uint64_t(room) * info_.rate / deviceRate_);
    want = want > kResamplerSlack ? want - kResamplerSlack : 0;
    want = std::min(want, kPieceFrames);
    if (want < kMinPieceFrames) return false;

    std::uint64_t at = decoder_->position() / frameBytes_;
    std::uint64_t limit = endLimit_;
    // Reaching the end limit counts as the end of the stream, and nothing is read past it.
    bool ended = at >= limit;
    std::size_t got = 0;
    if (!ended) {
        want = static_cast<std::size_t>(std::min<std::uint64_t>(want, limit - at));
        pcm_.resize(want * info_.channels);
        std::int32_t n =
            decoder_->read(pcm_.data(), static_cast<std::uint32_t>(want * frameBytes_));
        got = n > 0 ? static_cast<std::size_t>(n) / frameBytes_ : 0;
        ended = n <= 0;  // the end, or a failure in the middle: play what came
    }
    converted_.clear();
    if (got > 0) convert(pcm_.data(), got, converted_);
    // When the stream ends, flushing the resampler stops its tail being lost.
    if (ended && resampler_) convert(nullptr, 0, converted_);  // what the resampler still holds
    publishLength();
    std::lock_guard ring(ringMutex_);
    if (generation != generation_) return true;  // sought meanwhile: this piece is not wanted
    pushLocked(converted_.data(), converted_.size() / 2);
    if (ended) {
        decodeEnded_ = true;
        decodedEndFrame_ = decoder_->position() / frameBytes_;
    }
    return true;
}

std::size_t PlaybackStream::mixInto(float* mix, float* scratch, std::size_t frames,
                                    float globalGain, std::uint64_t round, bool& ended) {
    ended = false;
    // A stream that took over from another in this round has already been mixed.
    if (state_.load() != State::Playing || mixedRound_ == round) return 0;
    // Marks this round so a handover later in the same round does not mix the stream twice.
    mixedRound_ = round;
    std::size_t n = 0;
    {
        std::lock_guard lock(ringMutex_);
        std::size_t capacity = ring_.size() / 2;
        n = std::min(frames, ringCount_);
        for (std::size_t i = 0; i < n; ++i) {
            scratch[2 * i] = ring_[2 * ringRead_];
            scratch[2 * i + 1] = ring_[2 * ringRead_ + 1];
            ringRead_ = ringRead_ + 1 == capacity ? 0 : ringRead_ + 1;
        }
        ringCount_ -= n;
        consumed_ += n;
        // Ended only once decoding has stopped and the ring is drained.
        ended = decodeEnded_ && ringCount_ == 0;
    }
    std::shared_ptr<const BandList> bands;
    {
        std::lock_guard lock(bandMutex_);
        bands = bands_;
    }
    // Bands run in priority order, highest first; the copied pointer keeps this list alive even if
    // bands_ is replaced meanwhile.
    for (const auto& band : *bands) band.eq->process(scratch, n);
    {
        // The spectrum shows the music as equalized, at any volume.
        std::lock_guard lock(historyMutex_);
        // Only the last kHistory frames of the block are kept.
        std::size_t from = n > kHistory ? n - kHistory : 0;
        for (std::size_t i = from; i < n; ++i) {
            history_[2 * historyAt_] = scratch[2 * i];
            history_[2 * historyAt_ + 1] = scratch[2 * i + 1];
            historyAt_ = (historyAt_ + 1) % kHistory;
        }
    }

    float volume = static_cast<float>(volume_.load()) / 100.0f * globalGain;
    int pan = pan_.load();
    // Pan only attenuates the far side: pan 40 gives the left 0.6 of the volume and the right the
    // full volume.
    float left = volume * (pan > 0 ? static_cast<float>(100 - pan) / 100.0f : 1.0f);
    float right = volume * (pan < 0 ? static_cast<float>(100 + pan) / 100.0f : 1.0f);
    for (std::size_t i = 0; i < n; ++i) {
        mix[2 * i] += scratch[2 * i] * left;
        mix[2 * i + 1] += scratch[2 * i + 1] * right;
    }
    return n;
}

void PlaybackStream::finish() {
    State playing = State::Playing;
    // ended_ is set only when this call moves Playing to Stopped, so a stream that was paused or
    // stopped is not marked as ended.
    if (state_.compare_exchange_strong(playing, State::Stopped)) ended_ = true;
}

}  // namespace engine::detail
