#include "engine/audio_output.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string_view>

namespace engine::detail {

namespace {

// Frames per device callback: 23 ms at 44.1 kHz.
constexpr Uint16 kDeviceFrames = 1024;
// How long the feeder sleeps when every ring is full.
constexpr auto kFeedPause = std::chrono::milliseconds(10);

}  // namespace

bool AudioOutput::open(int device, std::uint32_t rate) {
    if (device_ != 0) return true;
    silent_ = false;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(rate);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kDeviceFrames;
    want.callback = &AudioOutput::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // SIGINT and SIGTERM stay the program's: SDL's own handlers would swallow them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL converts to whatever the device takes, so the mix is always at `rate`.
    if (device != 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        ownsSubsystem_ = device_ != 0;
        if (device_ == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (device_ == 0 && SDL_AudioInit("dummy") == 0) {
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) SDL_AudioQuit();
    }
    if (device_ == 0) return false;
    const char* driver = SDL_GetCurrentAudioDriver();
    silent_ = driver && std::string_view(driver) == "dummy";
    mix_.assign(static_cast<std::size_t>(have.samples) * 2, 0.0f);
    scratch_.assign(mix_.size(), 0.0f);
    stopping_ = false;
    feeder_ = std::thread(&AudioOutput::feed, this);
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void AudioOutput::close() {
    if (device_ == 0) return;
    {
        std::lock_guard lock(feedMutex_);
        stopping_ = true;
    }
    feedWake_.notify_all();
    feeder_.join();
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    if (ownsSubsystem_)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    else
        SDL_AudioQuit();
    std::lock_guard lock(listMutex_);
    streams_ = std::make_shared<StreamList>();
}

std::shared_ptr<const AudioOutput::StreamList> AudioOutput::streams() const {
    std::lock_guard lock(listMutex_);
    return streams_;
}

void AudioOutput::add(std::shared_ptr<PlaybackStream> stream) {
    {
        std::lock_guard lock(listMutex_);
        auto list = std::make_shared<StreamList>(*streams_);
        list->push_back(std::move(stream));
        streams_ = std::move(list);
    }
    wake();
}

void AudioOutput::remove(const PlaybackStream* stream) {
    {
        std::lock_guard lock(listMutex_);
        auto list = std::make_shared<StreamList>(*streams_);
        std::erase_if(*list, [&](const auto& s) { return s.get() == stream; });
        streams_ = std::move(list);
    }
    if (device_ == 0) return;
    // A callback that took the old list has finished once the device lock is ours.
    SDL_LockAudioDevice(device_);
    SDL_UnlockAudioDevice(device_);
    // And a feeder round that took it, once the round lock is ours.
    std::lock_guard round(roundMutex_);
}

void AudioOutput::wake() {
    {
        std::lock_guard lock(feedMutex_);
        woken_ = true;
    }
    feedWake_.notify_one();
}

void AudioOutput::callback(void* self, Uint8* stream, int length) {
    static_cast<AudioOutput*>(self)->mix(stream, length);
}

void AudioOutput::mix(Uint8* stream, int length) {
    std::size_t frames = static_cast<std::size_t>(length) / 4;
    if (mix_.size() < frames * 2) {  // not expected: SDL asks for the size it was opened with
        mix_.resize(frames * 2);
        scratch_.resize(frames * 2);
    }
    std::fill_n(mix_.begin(), frames * 2, 0.0f);
    auto list = streams();
    float gain = globalGain_.load();
    ++round_;
    for (const auto& s : *list) {
        // A stream that ends within this block hands the rest of it to the one queued after it,
        // which plays before the first one is seen to have ended.
        std::shared_ptr<PlaybackStream> stream = s;
        std::size_t at = 0;
        while (stream && at < frames) {
            bool ended = false;
            at += stream->mixInto(mix_.data() + 2 * at, scratch_.data(), frames - at, gain,
                                  round_, ended);
            if (!ended) break;
            auto next = stream->takeNext();
            if (next) next->play();
            stream->finish();
            stream = std::move(next);
        }
    }
    auto* out = reinterpret_cast<std::int16_t*>(stream);
    for (std::size_t i = 0; i < frames * 2; ++i) {
        float v = std::clamp(mix_[i] * 32768.0f, -32768.0f, 32767.0f);
        out[i] = static_cast<std::int16_t>(std::lrint(v));
    }
}

void AudioOutput::feed() {
    std::unique_lock lock(feedMutex_);
    while (!stopping_) {
        woken_ = false;
        lock.unlock();
        bool worked = false;
        {
            std::lock_guard round(roundMutex_);
            auto list = streams();
            for (const auto& s : *list) worked = s->decodeAhead() || worked;
        }
        lock.lock();
        if (!worked && !woken_ && !stopping_) feedWake_.wait_for(lock, kFeedPause);
    }
}

}  // namespace engine::detail
