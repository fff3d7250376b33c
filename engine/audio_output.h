#pragma once

// The output side of the engine: one SDL2 audio device whose callback (the audio thread) mixes
// every playback stream, and the feeder thread that keeps their rings full.

#include <SDL2/SDL_audio.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/playback_stream.h"

namespace engine::detail {

class AudioOutput {
public:
    AudioOutput() = default;
    ~AudioOutput() { close(); }
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Opens the device (device 0, or no usable device: SDL's dummy driver) at `rate` and starts
    // both threads. True when already open.
    bool open(int device, std::uint32_t rate);
    void close();
    bool isOpen() const { return device_ != 0; }
    // Open on SDL's dummy driver: nothing is heard.
    bool isSilent() const { return silent_; }

    void add(std::shared_ptr<PlaybackStream> stream);
    // Returns once neither thread uses the stream any more.
    void remove(const PlaybackStream* stream);
    // Asks the feeder to look at the streams now (after a play or a seek).
    void wake();
    void setGlobalGain(float gain) { globalGain_ = gain; }

private:
    using StreamList = std::vector<std::shared_ptr<PlaybackStream>>;

    static void callback(void* self, Uint8* stream, int length);
    void mix(Uint8* stream, int length);
    void feed();
    std::shared_ptr<const StreamList> streams() const;

    SDL_AudioDeviceID device_ = 0;
    bool ownsSubsystem_ = false;  // opened through SDL_InitSubSystem, else SDL_AudioInit
    bool silent_ = false;
    std::atomic<float> globalGain_{1.0f};

    mutable std::mutex listMutex_;
    std::shared_ptr<const StreamList> streams_ = std::make_shared<StreamList>();

    // Audio thread only.
    std::vector<float> mix_;
    std::vector<float> scratch_;
    std::uint64_t round_ = 0;

    std::thread feeder_;
    std::mutex roundMutex_;  // held by the feeder while it works on the streams
    std::mutex feedMutex_;
    std::condition_variable feedWake_;
    bool stopping_ = false;
    bool woken_ = false;
};

}  // namespace engine::detail
