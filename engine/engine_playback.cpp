/*
 * Implements the engine's output and playback calls on top of the shared registry. engineInit
 * records device, rate and volume and installs the one OutputSide as the registry's playback side;
 * that side opens the AudioOutput, creates PlaybackStreams on it and detaches them on release. The
 * channel and fx calls resolve a handle to its PlaybackStream, check their arguments, and report
 * through fail/succeed, so a failure returns false or 0 with an error code set. Effects live in
 * the registry's effects map under a fresh handle, holding the owner's handle and the same
 * PeakingEq band the stream filters with.
 */
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "engine/audio_output.h"
#include "engine/decode_stream.h"
#include "engine/engine.h"
#include "engine/errors.h"
#include "engine/playback_stream.h"
#include "engine/stream_registry.h"

// The playback half of the engine: the output device, playback streams and their effects.
// Only programs that play link it.

namespace engine {

namespace detail {
namespace {

// Registry-facing playback side, owning the single AudioOutput that every created stream is added
// to.
class OutputSide : public PlaybackSide {
public:
    // The device is opened at the registry's device and rate before any stream is made, so a
    // stream only exists with an open output; on failure this returns null and the decoder is
    // dropped.
    std::shared_ptr<PlaybackBase> create(std::unique_ptr<DecodeStream> decoder) override {
        Registry& e = registry();
        if (!output.open(e.device, e.rate)) return nullptr;
        auto stream = std::make_shared<PlaybackStream>(std::move(decoder), e.rate);
        output.add(stream);
        return stream;
    }
    // Clears every other stream's link to the freed one, then its own link, before removing it
    // from the output; no stream can then hand over to it, and it keeps no follower alive. All
    // playbacks are assumed to be PlaybackStreams here.
    void release(const std::shared_ptr<PlaybackBase>& freed) override {
        const auto* stream = static_cast<const PlaybackStream*>(freed.get());
        for (const auto& [other, s] : registry().streams)
            if (s->playback) static_cast<PlaybackStream&>(*s->playback).forgetNext(stream);
        static_cast<PlaybackStream&>(*freed).setNext(nullptr);
        output.remove(stream);
    }
    void wake() override { output.wake(); }

    AudioOutput output;
};

// Function-local static, built on first call; engineInit stores its address in the registry.
OutputSide& side() {
    static OutputSide s;
    return s;
}

// An unknown handle returns null without setting an error here; a registered stream with no
// playback part fails with kErrorNotAvailable.
std::shared_ptr<PlaybackStream> findPlayback(Handle handle) {
    auto s = registry().find(handle);
    if (!s) return nullptr;
    if (!s->playback) return fail(kErrorNotAvailable), nullptr;
    return std::static_pointer_cast<PlaybackStream>(s->playback);
}

// The returned shared_ptr keeps the band alive even if the effect is removed right after the lock
// is released.
std::shared_ptr<PeakingEq> findEffect(Handle fx) {
    Registry& e = registry();
    std::lock_guard lock(e.mutex);
    auto it = e.effects.find(fx);
    if (it == e.effects.end()) return fail(kErrorHandle), nullptr;
    return it->second.band;
}

}  // namespace
}  // namespace detail

using namespace detail;

// flags is ignored. The rate must lie in 1000..768000 and device be -1 or more; 44100 with device
// -1 passes. The device is not opened here.
bool engineInit(int device, std::uint32_t rate, std::uint32_t flags) {
    (void)flags;
    Registry& e = registry();
    std::lock_guard lock(e.mutex);
    if (e.initialised) return fail(kErrorAlready);
    if (rate < 1000 || rate > 768000 || device < -1) return fail(kErrorParameter);
    e.initialised = true;
    e.device = device;
    e.rate = rate;
    e.globalVolume = 100;
    e.playback = &side();
    side().output.setGlobalGain(1.0f);
    return succeed();
}

bool engineStart() {
    Registry& e = registry();
    std::lock_guard lock(e.mutex);
    if (!e.initialised) return fail(kErrorInit);
    // Fails with kErrorStart when the device cannot be opened at the initialised rate.
    if (!side().output.open(e.device, e.rate)) return fail(kErrorStart);
    return succeed();
}

void engineFree() {
    Registry& e = registry();
    // Declared before the lock, so the swapped-out streams are destroyed only after the lock is
    // released, not while the registry mutex is held.
    std::map<Handle, std::shared_ptr<Stream>> streams;
    std::lock_guard lock(e.mutex);
    // The output is closed before the streams are dropped, so nothing is mixing them when they go.
    side().output.close();
    streams.swap(e.streams);
    e.effects.clear();
    e.initialised = false;
    e.playback = nullptr;
}

bool engineHasSound() {
    Registry& e = registry();
    std::lock_guard lock(e.mutex);
    // A closed output counts as having sound; only an open, silent output reports false.
    return !side().output.isOpen() || !side().output.isSilent();
}

bool engineSetGlobalVolume(std::uint32_t volume) {
    Registry& e = registry();
    std::lock_guard lock(e.mutex);
    if (volume > 100) return fail(kErrorParameter);
    e.globalVolume = volume;
    // Volume 50 gives gain 0.5, applied on top of each stream's own volume.
    side().output.setGlobalGain(static_cast<float>(volume) / 100.0f);
    return succeed();
}

std::uint32_t engineGetGlobalVolume() {
    Registry& e = registry();
    std::lock_guard lock(e.mutex);
    return e.globalVolume;
}


bool channelPlay(Handle handle) {
    auto p = findPlayback(handle);
    if (!p) return false;
    p->play();
    // Wakes the output so a newly playing stream is picked up at once.
    side().output.wake();
    return succeed();
}

bool channelPause(Handle handle) {
    auto p = findPlayback(handle);
    if (!p) return false;
    // Only a playing stream can be paused.
    if (p->activity() != kActivePlaying) return fail(kErrorNotAvailable);
    p->pause();
    return succeed();
}

bool channelStop(Handle handle) {
    auto p = findPlayback(handle);
    if (!p) return false;
    p->stop();
    return succeed();
}

bool channelHasEnded(Handle handle) {
    auto p = findPlayback(handle);
    if (!p) return false;
    // The error is cleared first because false is also a valid answer here, meaning not yet ended.
    succeed();
    return p->ended();
}

bool channelQueue(Handle handle, Handle next) {
    Registry& e = registry();
    auto p = findPlayback(handle);
    if (!p) return false;
    std::shared_ptr<PlaybackStream> n;
    // A next of 0 clears the queue, leaving n null.
    if (next != 0 && !(n = findPlayback(next))) return false;
    // A stream cannot be queued after itself.
    if (n == p) return fail(kErrorParameter);
    // Under the lock, so that neither can be freed between the look-up and the link.
    std::lock_guard lock(e.mutex);
    if (!e.streams.count(handle) || (next != 0 && !e.streams.count(next)))
        return fail(kErrorHandle);
    p->setNext(std::move(n));
    return succeed();
}

bool channelSetAttributes(Handle handle, int volume, int pan) {
    auto p = findPlayback(handle);
    if (!p) return false;
    // The unchanged sentinels pass; otherwise volume must be 0..100 and pan -100..100.
    bool volumeOk = volume == kVolumeUnchanged || (volume >= 0 && volume <= 100);
    bool panOk = pan == kPanUnchanged || (pan >= -100 && pan <= 100);
    if (!volumeOk || !panOk) return fail(kErrorParameter);
    p->setAttributes(volume, pan);
    return succeed();
}

bool channelGetAttributes(Handle handle, int& volume, int& pan) {
    auto p = findPlayback(handle);
    if (!p) return false;
    p->attributes(volume, pan);
    return succeed();
}

bool channelSetEnd(Handle handle, std::uint64_t bytes) {
    auto p = findPlayback(handle);
    if (!p) return false;
    p->setEnd(bytes);
    return succeed();
}

Handle channelSetFx(Handle handle, int type, int priority) {
    Registry& e = registry();
    auto p = findPlayback(handle);
    if (!p) return 0;
    // Only the parametric EQ type is offered.
    if (type != kFxParamEq) return fail(kErrorNotAvailable), 0;
    // The band is added before taking the mutex; if the stream was freed in between, it is taken
    // off again.
    auto band = p->addBand(priority);
    std::lock_guard lock(e.mutex);
    if (!e.streams.count(handle)) {  // freed meanwhile
        p->removeBand(band.get());
        return fail(kErrorHandle), 0;
    }
    Handle fx = e.newHandle();
    e.effects[fx] = Effect{handle, std::move(band)};
    succeed();
    return fx;
}

bool channelRemoveFx(Handle handle, Handle fx) {
    Registry& e = registry();
    auto p = findPlayback(handle);
    if (!p) return false;
    std::shared_ptr<PeakingEq> band;
    {
        std::lock_guard lock(e.mutex);
        auto it = e.effects.find(fx);
        // The effect must exist and belong to this handle; otherwise nothing is removed.
        if (it == e.effects.end() || it->second.owner != handle) return fail(kErrorHandle);
        band = std::move(it->second.band);
        e.effects.erase(it);
    }
    // The band is detached from the stream outside the registry lock.
    p->removeBand(band.get());
    return succeed();
}

bool fxSetParameters(Handle fx, const EqParameters& parameters) {
    auto band = findEffect(fx);
    if (!band) return false;
    // Centre and bandwidth must be positive and gain within -15..15 dB.
    bool valid = parameters.centre > 0 && parameters.bandwidth > 0 && parameters.gain >= -15 &&
                 parameters.gain <= 15;
    if (!valid) return fail(kErrorParameter);
    band->setParameters(parameters);
    return succeed();
}

bool fxGetParameters(Handle fx, EqParameters& parameters) {
    auto band = findEffect(fx);
    if (!band) return false;
    parameters = band->parameters();
    return succeed();
}

}  // namespace engine
