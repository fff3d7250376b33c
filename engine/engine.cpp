/*
 * Implements the public engine calls by looking a handle up in the shared registry and forwarding
 * to the stream's playback object or its DecodeStream. The registry's mutex guards the stream and
 * effect maps. Each stream's own mutex serialises calls into its decoder, which is not
 * thread-safe. Each call records its outcome in a per-thread error code that errorGetCode reads
 * back.
 */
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

#include "engine/decode_stream.h"
#include "engine/errors.h"
#include "engine/format_sniff.h"
#include "engine/stream_registry.h"

namespace engine {

namespace detail {

namespace {
// Per thread, so one thread's calls never overwrite the code another thread is about to read.
thread_local int lastError = kOk;
}  // namespace

void setError(int code) {
    lastError = code;
}

// A function-local static is built on first use, and that first construction is thread-safe in
// C++.
Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace detail

using namespace detail;

// All four libraries must report exactly the version of the headers they were compiled with.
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

int errorGetCode() {
    return lastError;
}

Handle streamCreateFile(const std::filesystem::path& path, std::uint32_t flags) {
    std::error_code ec;
    // The error_code overload does not throw: a missing path or a directory fails as
    // kErrorFileOpen.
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
    // open records its own error on failure, so nothing is set here.
    auto decoder = DecodeStream::open(path, flags);
    if (!decoder) return 0;

    auto stream = std::make_shared<Stream>();
    Registry& e = registry();
    std::lock_guard lock(e.mutex);
    // A decoding stream needs neither engineInit nor an output device. Only playback streams check
    // the engine's state.
    if (flags & kStreamDecode) {
        stream->decoder = std::move(decoder);
    } else {
        if (!e.initialised || !e.playback) return fail(kErrorInit), 0;
        stream->playback = e.playback->create(std::move(decoder));
        if (!stream->playback) return fail(kErrorStart), 0;
    }
    Handle handle = e.newHandle();
    e.streams[handle] = std::move(stream);
    succeed();
    return handle;
}

bool streamFree(Handle handle) {
    Registry& e = registry();
    std::shared_ptr<Stream> stream;
    {
        std::lock_guard lock(e.mutex);
        auto it = e.streams.find(handle);
        if (it == e.streams.end()) return fail(kErrorHandle);
        // The map entry is moved out before erasing, so the stream outlives this lock even if it
        // was the last owner.
        stream = std::move(it->second);
        e.streams.erase(it);
        // Effects belong to their stream's handle and go with it.
        std::erase_if(e.effects, [&](const auto& fx) { return fx.second.owner == handle; });
        // Neither the audio thread nor the feeder holds the stream once this returns.
        if (stream->playback && e.playback) e.playback->release(stream->playback);
    }
    // A call on another thread may still hold it; the last one frees it.
    return succeed();
}

bool channelGetInfo(Handle handle, ChannelInfo& info) {
    auto s = registry().find(handle);
    if (!s) return false;
    info = s->playback ? s->playback->info() : s->decoder->info();
    return succeed();
}

std::int32_t channelGetData(Handle handle, void* buffer, std::uint32_t length) {
    auto s = registry().find(handle);
    if (!s) return -1;
    // On a playback stream the only accepted length is kDataFft512. A decoding stream rejects it,
    // since its top bit would otherwise be read as a byte count.
    if (!buffer) return fail(kErrorParameter), -1;
    if (s->playback) {
        if (length != kDataFft512) return fail(kErrorNotAvailable), -1;
        if (!s->playback->spectrum(static_cast<float*>(buffer))) return fail(kErrorUnknown), -1;
        succeed();
        // 256 floats times 4 bytes gives 1024.
        return static_cast<std::int32_t>(kFftBins * sizeof(float));
    }
    if (length == kDataFft512) return fail(kErrorNotAvailable), -1;
    std::lock_guard lock(s->mutex);
    // read records its own error and return value, so no succeed() is called here.
    return s->decoder->read(buffer, length);
}

std::uint32_t channelIsActive(Handle handle) {
    auto s = registry().find(handle);
    if (!s) return 0;
    succeed();
    if (s->playback) return s->playback->activity();
    std::lock_guard lock(s->mutex);
    bool active = s->decoder->hasData();
    return active ? 1 : 0;
}

std::uint64_t channelGetPosition(Handle handle) {
    auto s = registry().find(handle);
    if (!s) return kFailed64;
    succeed();
    if (s->playback) return s->playback->position();
    std::lock_guard lock(s->mutex);
    return s->decoder->position();
}

std::uint64_t streamGetLength(Handle handle) {
    auto s = registry().find(handle);
    if (!s) return kFailed64;
    succeed();
    if (s->playback) return s->playback->length();
    std::lock_guard lock(s->mutex);
    return s->decoder->length();
}

bool channelSetPosition(Handle handle, std::uint64_t bytes) {
    auto s = registry().find(handle);
    if (!s) return false;
    if (s->playback) {
        // The playback seek only records the target. Waking the playback lets its thread act on it
        // now, not at its next poll.
        if (!s->playback->seek(bytes)) return fail(kErrorPosition);
        std::lock_guard lock(registry().mutex);
        if (registry().playback) registry().playback->wake();
        return succeed();
    }
    std::lock_guard lock(s->mutex);
    // succeed() runs only when the seek worked.
    return s->decoder->seek(bytes) && succeed();
}

double channelBytesToSeconds(Handle handle, std::uint64_t bytes) {
    ChannelInfo info;
    if (!channelGetInfo(handle, info)) return -1;
    std::uint32_t frameBytes = frameBytesOf(info);
    // Bytes are rounded down to whole frames first. At 44100 Hz stereo 16-bit, a frame is 4 bytes,
    // so 176401 bytes gives 44100 frames, which is 1.0 s.
    return static_cast<double>(bytes / frameBytes) / info.rate;
}

std::uint64_t channelSecondsToBytes(Handle handle, double seconds) {
    ChannelInfo info;
    if (!channelGetInfo(handle, info)) return kFailed64;
    // Written as !(seconds >= 0) so that NaN fails as well as negative values.
    if (!(seconds >= 0)) return fail(kErrorParameter), kFailed64;
    std::uint32_t frameBytes = frameBytesOf(info);
    // Truncates to whole frames before scaling. At 44100 Hz stereo, 0.5 s gives 22050 frames,
    // which is 88200 bytes.
    return static_cast<std::uint64_t>(seconds * info.rate) * frameBytes;
}

}  // namespace engine
