#include "engine/engine.h"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
}

#include "engine/audio_output.h"
#include "engine/decode_stream.h"
#include "engine/errors.h"
#include "engine/format_sniff.h"
#include "engine/playback_stream.h"

namespace engine {

namespace detail {

namespace {
thread_local int lastError = kOk;
}  // namespace

void setError(int code) {
    lastError = code;
}

namespace {

constexpr std::uint64_t kFailed64 = std::numeric_limits<std::uint64_t>::max();

// One handle's stream: a decoding stream, whose calls its mutex serialises, or a playback stream,
// which looks after its own threads.
struct Stream {
    std::mutex mutex;
    std::unique_ptr<DecodeStream> decoder;
    std::shared_ptr<PlaybackStream> playback;
};

struct Effect {
    Handle owner;
    std::shared_ptr<PeakingEq> band;
};

// The engine: the handle registry, the output and the state of initialisation, under one lock.
// Calls look a handle up under the lock and work on the stream outside it.
class Engine {
public:
    std::mutex mutex;
    bool initialised = false;
    int device = -1;
    std::uint32_t rate = 44100;
    std::map<Handle, std::shared_ptr<Stream>> streams;
    std::map<Handle, Effect> effects;
    AudioOutput output;
    std::uint32_t globalVolume = 100;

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

    std::shared_ptr<PlaybackStream> findPlayback(Handle handle) {
        auto s = find(handle);
        if (!s) return nullptr;
        if (!s->playback) return fail(kErrorNotAvailable), nullptr;
        return s->playback;
    }

    std::shared_ptr<PeakingEq> findEffect(Handle fx) {
        std::lock_guard lock(mutex);
        auto it = effects.find(fx);
        if (it == effects.end()) return fail(kErrorHandle), nullptr;
        return it->second.band;
    }

private:
    Handle handle_ = 0;
};

Engine& theEngine() {
    static Engine engine;
    return engine;
}

bool succeed() {
    setError(kOk);
    return true;
}

}  // namespace
}  // namespace detail

using namespace detail;

bool engineVersionMatches() {
    return avformat_version() == LIBAVFORMAT_VERSION_INT &&
           avcodec_version() == LIBAVCODEC_VERSION_INT &&
           swresample_version() == LIBSWRESAMPLE_VERSION_INT &&
           avutil_version() == LIBAVUTIL_VERSION_INT;
}

bool wmaAvailable() {
    return avcodec_find_decoder(AV_CODEC_ID_WMAV2) != nullptr &&
           avcodec_find_encoder(AV_CODEC_ID_WMAV2) != nullptr &&
           av_guess_format("asf", nullptr, nullptr) != nullptr;
}

bool engineInit(int device, std::uint32_t rate, std::uint32_t flags) {
    (void)flags;
    Engine& e = theEngine();
    std::lock_guard lock(e.mutex);
    if (e.initialised) return fail(kErrorAlready);
    if (rate < 1000 || rate > 768000 || device < -1) return fail(kErrorParameter);
    e.initialised = true;
    e.device = device;
    e.rate = rate;
    e.globalVolume = 100;
    e.output.setGlobalGain(1.0f);
    return succeed();
}

bool engineStart() {
    Engine& e = theEngine();
    std::lock_guard lock(e.mutex);
    if (!e.initialised) return fail(kErrorInit);
    if (!e.output.open(e.device, e.rate)) return fail(kErrorStart);
    return succeed();
}

void engineFree() {
    Engine& e = theEngine();
    std::map<Handle, std::shared_ptr<Stream>> streams;
    std::lock_guard lock(e.mutex);
    e.output.close();
    streams.swap(e.streams);
    e.effects.clear();
    e.initialised = false;
}

bool engineHasSound() {
    Engine& e = theEngine();
    std::lock_guard lock(e.mutex);
    return !e.output.isOpen() || !e.output.isSilent();
}

bool engineSetGlobalVolume(std::uint32_t volume) {
    Engine& e = theEngine();
    std::lock_guard lock(e.mutex);
    if (volume > 100) return fail(kErrorParameter);
    e.globalVolume = volume;
    e.output.setGlobalGain(static_cast<float>(volume) / 100.0f);
    return succeed();
}

std::uint32_t engineGetGlobalVolume() {
    Engine& e = theEngine();
    std::lock_guard lock(e.mutex);
    return e.globalVolume;
}

int errorGetCode() {
    return lastError;
}

Handle streamCreateFile(const std::filesystem::path& path, std::uint32_t flags) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return fail(kErrorFileOpen), 0;
    switch (sniffFile(path)) {
        case Sniffed::Unreadable:
            return fail(kErrorFileOpen), 0;
        case Sniffed::OptimFrog:
            return fail(kErrorNotDecodable), 0;
        case Sniffed::ProtectedWma:
            return fail(kErrorWmaProtected), 0;
        case Sniffed::Other:
            break;
    }
    auto decoder = DecodeStream::open(path, flags);
    if (!decoder) return 0;

    auto stream = std::make_shared<Stream>();
    Engine& e = theEngine();
    std::lock_guard lock(e.mutex);
    if (flags & kStreamDecode) {
        stream->decoder = std::move(decoder);
    } else {
        if (!e.initialised) return fail(kErrorInit), 0;
        if (!e.output.open(e.device, e.rate)) return fail(kErrorStart), 0;
        stream->playback = std::make_shared<PlaybackStream>(std::move(decoder), e.rate);
        e.output.add(stream->playback);
    }
    Handle handle = e.newHandle();
    e.streams[handle] = std::move(stream);
    succeed();
    return handle;
}

bool streamFree(Handle handle) {
    Engine& e = theEngine();
    std::shared_ptr<Stream> stream;
    {
        std::lock_guard lock(e.mutex);
        auto it = e.streams.find(handle);
        if (it == e.streams.end()) return fail(kErrorHandle);
        stream = std::move(it->second);
        e.streams.erase(it);
        std::erase_if(e.effects, [&](const auto& fx) { return fx.second.owner == handle; });
        if (stream->playback) {
            for (const auto& [other, s] : e.streams)
                if (s->playback) s->playback->forgetNext(stream->playback.get());
            stream->playback->setNext(nullptr);
            // Neither the audio thread nor the feeder holds the stream once this returns.
            e.output.remove(stream->playback.get());
        }
    }
    // A call on another thread may still hold it; the last one frees it.
    return succeed();
}

bool channelGetInfo(Handle handle, ChannelInfo& info) {
    auto s = theEngine().find(handle);
    if (!s) return false;
    info = s->playback ? s->playback->info() : s->decoder->info();
    return succeed();
}

std::int32_t channelGetData(Handle handle, void* buffer, std::uint32_t length) {
    auto s = theEngine().find(handle);
    if (!s) return -1;
    if (!buffer) return fail(kErrorParameter), -1;
    if (s->playback) {
        if (length != kDataFft512) return fail(kErrorNotAvailable), -1;
        if (!s->playback->spectrum(static_cast<float*>(buffer))) return fail(kErrorUnknown), -1;
        succeed();
        return static_cast<std::int32_t>(kFftBins * sizeof(float));
    }
    if (length == kDataFft512) return fail(kErrorNotAvailable), -1;
    std::lock_guard lock(s->mutex);
    return s->decoder->read(buffer, length);
}

std::uint32_t channelIsActive(Handle handle) {
    auto s = theEngine().find(handle);
    if (!s) return 0;
    succeed();
    if (s->playback) return s->playback->activity();
    std::lock_guard lock(s->mutex);
    bool active = s->decoder->hasData();
    return active ? 1 : 0;
}

std::uint64_t channelGetPosition(Handle handle) {
    auto s = theEngine().find(handle);
    if (!s) return kFailed64;
    succeed();
    if (s->playback) return s->playback->position();
    std::lock_guard lock(s->mutex);
    return s->decoder->position();
}

std::uint64_t streamGetLength(Handle handle) {
    auto s = theEngine().find(handle);
    if (!s) return kFailed64;
    succeed();
    if (s->playback) return s->playback->length();
    std::lock_guard lock(s->mutex);
    return s->decoder->length();
}

bool channelSetPosition(Handle handle, std::uint64_t bytes) {
    auto s = theEngine().find(handle);
    if (!s) return false;
    if (s->playback) {
        if (!s->playback->seek(bytes)) return fail(kErrorPosition);
        theEngine().output.wake();
        return succeed();
    }
    std::lock_guard lock(s->mutex);
    return s->decoder->seek(bytes) && succeed();
}

double channelBytesToSeconds(Handle handle, std::uint64_t bytes) {
    ChannelInfo info;
    if (!channelGetInfo(handle, info)) return -1;
    std::uint32_t frameBytes = frameBytesOf(info);
    return static_cast<double>(bytes / frameBytes) / info.rate;
}

std::uint64_t channelSecondsToBytes(Handle handle, double seconds) {
    ChannelInfo info;
    if (!channelGetInfo(handle, info)) return kFailed64;
    if (!(seconds >= 0)) return fail(kErrorParameter), kFailed64;
    std::uint32_t frameBytes = frameBytesOf(info);
    return static_cast<std::uint64_t>(seconds * info.rate) * frameBytes;
}

bool channelPlay(Handle handle) {
    auto p = theEngine().findPlayback(handle);
    if (!p) return false;
    p->play();
    theEngine().output.wake();
    return succeed();
}

bool channelPause(Handle handle) {
    auto p = theEngine().findPlayback(handle);
    if (!p) return false;
    if (p->activity() != kActivePlaying) return fail(kErrorNotAvailable);
    p->pause();
    return succeed();
}

bool channelStop(Handle handle) {
    auto p = theEngine().findPlayback(handle);
    if (!p) return false;
    p->stop();
    return succeed();
}

bool channelHasEnded(Handle handle) {
    auto p = theEngine().findPlayback(handle);
    if (!p) return false;
    succeed();
    return p->ended();
}

bool channelQueue(Handle handle, Handle next) {
    Engine& e = theEngine();
    auto p = e.findPlayback(handle);
    if (!p) return false;
    std::shared_ptr<PlaybackStream> n;
    if (next != 0 && !(n = e.findPlayback(next))) return false;
    if (n == p) return fail(kErrorParameter);
    // Under the lock, so that neither can be freed between the look-up and the link.
    std::lock_guard lock(e.mutex);
    if (!e.streams.count(handle) || (next != 0 && !e.streams.count(next)))
        return fail(kErrorHandle);
    p->setNext(std::move(n));
    return succeed();
}

bool channelSetAttributes(Handle handle, int volume, int pan) {
    auto p = theEngine().findPlayback(handle);
    if (!p) return false;
    bool volumeOk = volume == kVolumeUnchanged || (volume >= 0 && volume <= 100);
    bool panOk = pan == kPanUnchanged || (pan >= -100 && pan <= 100);
    if (!volumeOk || !panOk) return fail(kErrorParameter);
    p->setAttributes(volume, pan);
    return succeed();
}

bool channelGetAttributes(Handle handle, int& volume, int& pan) {
    auto p = theEngine().findPlayback(handle);
    if (!p) return false;
    p->attributes(volume, pan);
    return succeed();
}

bool channelSetEnd(Handle handle, std::uint64_t bytes) {
    auto p = theEngine().findPlayback(handle);
    if (!p) return false;
    p->setEnd(bytes);
    return succeed();
}

Handle channelSetFx(Handle handle, int type, int priority) {
    Engine& e = theEngine();
    auto p = e.findPlayback(handle);
    if (!p) return 0;
    if (type != kFxParamEq) return fail(kErrorNotAvailable), 0;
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
    Engine& e = theEngine();
    auto p = e.findPlayback(handle);
    if (!p) return false;
    std::shared_ptr<PeakingEq> band;
    {
        std::lock_guard lock(e.mutex);
        auto it = e.effects.find(fx);
        if (it == e.effects.end() || it->second.owner != handle) return fail(kErrorHandle);
        band = std::move(it->second.band);
        e.effects.erase(it);
    }
    p->removeBand(band.get());
    return succeed();
}

bool fxSetParameters(Handle fx, const EqParameters& parameters) {
    auto band = theEngine().findEffect(fx);
    if (!band) return false;
    bool valid = parameters.centre > 0 && parameters.bandwidth > 0 && parameters.gain >= -15 &&
                 parameters.gain <= 15;
    if (!valid) return fail(kErrorParameter);
    band->setParameters(parameters);
    return succeed();
}

bool fxGetParameters(Handle fx, EqParameters& parameters) {
    auto band = theEngine().findEffect(fx);
    if (!band) return false;
    parameters = band->parameters();
    return succeed();
}

}  // namespace engine
