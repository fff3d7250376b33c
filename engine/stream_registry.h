#pragma once

// The engine's handles: decoding streams, which the engine library serves itself, and playback
// streams and their effects, which the playback library (engine/engine_playback.cpp, with the
// audio output) adds. A program that never plays links no part of playback.

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

#include "engine/engine.h"
#include "engine/errors.h"

namespace engine::detail {

class DecodeStream;
class PeakingEq;

// What the handle calls ask of a playback stream whatever kind they were made for.
class PlaybackBase {
public:
    virtual ~PlaybackBase() = default;
    virtual const ChannelInfo& info() const = 0;
    virtual ActiveState activity() const = 0;
    virtual std::uint64_t position() const = 0;
    virtual std::uint64_t length() const = 0;
    virtual bool seek(std::uint64_t bytes) = 0;
    virtual bool spectrum(float* out) const = 0;
};

// The playback library's part of the handle calls, installed by engineInit.
class PlaybackSide {
public:
    virtual ~PlaybackSide() = default;
    // Under the registry's lock: a playback stream over the decoder, mixed into the output.
    virtual std::shared_ptr<PlaybackBase> create(std::unique_ptr<DecodeStream> decoder) = 0;
    // Under the registry's lock, the handle already gone: the stream leaves the output.
    virtual void release(const std::shared_ptr<PlaybackBase>& stream) = 0;
    // A seek was asked for: the feeder should look.
    virtual void wake() = 0;
};

// One handle's stream: a decoding stream, whose calls its mutex serialises, or a playback stream,
// which looks after its own threads.
struct Stream {
    std::mutex mutex;
    std::unique_ptr<DecodeStream> decoder;
    std::shared_ptr<PlaybackBase> playback;
};

struct Effect {
    Handle owner;
    std::shared_ptr<PeakingEq> band;
};

// The handle registry and the state of initialisation, under one lock. Calls look a handle up
// under the lock and work on the stream outside it.
class Registry {
public:
    std::mutex mutex;
    bool initialised = false;
    int device = -1;
    std::uint32_t rate = 44100;
    std::uint32_t globalVolume = 100;
    PlaybackSide* playback = nullptr;  // set while initialised
    std::map<Handle, std::shared_ptr<Stream>> streams;
    std::map<Handle, Effect> effects;

    Handle newHandle() {
        // Handles are never 0 and never reused while alive.
        do {
            handle_ = handle_ == std::numeric_limits<Handle>::max() ? 1 : handle_ + 1;
        } while (streams.count(handle_) || effects.count(handle_));
        return handle_;
    }

    std::shared_ptr<Stream> find(Handle handle) {
        std::lock_guard lock(mutex);
        auto it = streams.find(handle);
        if (it == streams.end()) return fail(kErrorHandle), nullptr;
        return it->second;
    }

private:
    Handle handle_ = 0;
};

Registry& registry();

inline bool succeed() {
    setError(kOk);
    return true;
}

constexpr std::uint64_t kFailed64 = std::numeric_limits<std::uint64_t>::max();

}  // namespace engine::detail
