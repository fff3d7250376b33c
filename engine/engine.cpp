#include "engine/engine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}
#include <SDL2/SDL.h>
#include <lame/lame.h>
#include <taglib/taglib.h>
#include <vorbis/codec.h>

#include "core/binary_file.h"
#include "readers/mpeg_plus.h"

namespace engine {

namespace {

constexpr std::uint32_t kEngineVersion = 0x00010000;
constexpr std::uint64_t kFailed64 = std::numeric_limits<std::uint64_t>::max();

thread_local int lastError = kOk;

bool fail(int code) {
    lastError = code;
    return false;
}

// How each container maps to the program's stream types, and what can be trusted about it.
struct ContainerInfo {
    const char* demuxer;  // AVInputFormat name
    const char* codec;    // codec name, or nullptr for any
    StreamType type;
    bool exactLength;  // the container's duration equals the decoded sample count
    bool lossless;     // frames decode independently: no preroll needed when seeking
    // Seeking by timestamp lands exactly (sample-precise timestamps, and the decoder gives the
    // same samples again after its preroll); otherwise seeking decodes from the start.
    bool timestampSeek;
};

constexpr ContainerInfo kContainers[] = {
    {"wav", nullptr, kTypeWav, true, true, true},
    {"w64", nullptr, kTypeWav, true, true, true},
    {"mp3", nullptr, kTypeMp3, false, false, true},
    {"ogg", "vorbis", kTypeOgg, true, false, true},
    {"ogg", "speex", kTypeSpx, false, false, true},
    {"ogg", "flac", kTypeFlac, true, true, true},
    {"ogg", nullptr, kTypeOgg, false, false, false},
    {"asf", nullptr, kTypeWma, false, false, false},  // millisecond timestamps
    {"ape", nullptr, kTypeApe, true, true, true},
    {"mpc", nullptr, kTypeMpc, false, false, true},
    {"mpc8", nullptr, kTypeMpc, false, false, true},
    {"flac", nullptr, kTypeFlac, true, true, true},
    {"aac", nullptr, kTypeAac, false, false, false},  // the decoder does not converge exactly
    {"mov,mp4,m4a,3gp,3g2,mj2", nullptr, kTypeMp4, false, false, false},
    {"wv", nullptr, kTypeWv, true, true, true},
};

const ContainerInfo* findContainer(const char* demuxer, const char* codec) {
    for (const auto& c : kContainers) {
        if (std::strcmp(c.demuxer, demuxer) != 0) continue;
        if (c.codec == nullptr || std::strcmp(c.codec, codec) == 0) return &c;
    }
    return nullptr;
}

// ASF objects that mark DRM-protected content.
constexpr std::array<std::uint8_t, 16> kAsfHeaderGuid = {
    0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr std::array<std::uint8_t, 16> kContentEncryptionGuid = {
    0xFB, 0xB3, 0x11, 0x22, 0x23, 0xBD, 0xD2, 0x11, 0xB4, 0xB7, 0x00, 0xA0, 0xC9, 0x55, 0xFC, 0x6E};
constexpr std::array<std::uint8_t, 16> kExtendedContentEncryptionGuid = {
    0x14, 0xE6, 0x8A, 0x29, 0x22, 0x26, 0x17, 0x4C, 0xB9, 0x35, 0xDA, 0xE0, 0x7E, 0xE9, 0x28, 0x9C};

enum class Sniffed { Other, OptimFrog, ProtectedWma };

// Looks at the start of the file for the formats FFmpeg cannot tell us about.
Sniffed sniffFile(std::ifstream& in) {
    std::array<std::uint8_t, 30> head{};
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    if (in.gcount() >= 4 && std::memcmp(head.data(), "OFR ", 4) == 0) return Sniffed::OptimFrog;
    if (in.gcount() < 30 || !std::equal(kAsfHeaderGuid.begin(), kAsfHeaderGuid.end(), head.begin()))
        return Sniffed::Other;
    std::uint64_t headerSize = bytes::le64(head.data() + 16);
    std::uint32_t objectCount = bytes::le32(head.data() + 24);
    std::uint64_t offset = 30;
    for (std::uint32_t i = 0; i < objectCount && offset + 24 <= headerSize; ++i) {
        std::array<std::uint8_t, 24> object{};
        in.seekg(static_cast<std::streamoff>(offset));
        in.read(reinterpret_cast<char*>(object.data()), object.size());
        if (in.gcount() != 24) break;
        if (std::equal(kContentEncryptionGuid.begin(), kContentEncryptionGuid.end(),
                       object.begin()) ||
            std::equal(kExtendedContentEncryptionGuid.begin(), kExtendedContentEncryptionGuid.end(),
                       object.begin()))
            return Sniffed::ProtectedWma;
        std::uint64_t size = bytes::le64(object.data() + 16);
        if (size < 24) break;
        offset += size;
    }
    return Sniffed::Other;
}

struct Stream {
    ~Stream() {
        swr_free(&resampler);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        av_packet_free(&packet);
        av_frame_free(&frame);
    }

    std::filesystem::path path;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int streamIndex = -1;
    const ContainerInfo* container = nullptr;

    ChannelInfo info;
    std::uint32_t frameBytes = 0;  // bytes of one output sample frame

    std::vector<std::uint8_t> pending;  // decoded PCM not yet delivered
    std::size_t pendingOffset = 0;
    std::uint64_t position = 0;  // bytes delivered so far
    std::uint64_t length = 0;
    bool lengthExact = false;
    bool demuxDone = false;    // no more packets
    bool decoderDone = false;  // decoder drained: nothing more will come
    bool broken = false;       // decoding failed: the stream delivers nothing more

    // The timestamp of the first decoded frame: sample 0.
    std::int64_t firstPts = AV_NOPTS_VALUE;
    bool sawFirstFrame = false;

    std::size_t pendingBytes() const { return pending.size() - pendingOffset; }
};

std::mutex streamsMutex;
std::map<Handle, std::unique_ptr<Stream>> streams;
Handle nextHandle = 1;

Stream* findStream(Handle handle) {
    auto it = streams.find(handle);
    if (it == streams.end()) {
        lastError = kErrorHandle;
        return nullptr;
    }
    return it->second.get();
}

bool initialised = false;

bool openDecoder(Stream& s) {
    s.format = nullptr;
    std::string path = s.path.string();
    int rc = avformat_open_input(&s.format, path.c_str(), nullptr, nullptr);
    if (rc < 0)
        return fail(rc == AVERROR(ENOENT) || rc == AVERROR(EACCES) ? kErrorFileOpen : kErrorFormat);
    if (avformat_find_stream_info(s.format, nullptr) < 0) return fail(kErrorFormat);
    const AVCodec* decoder = nullptr;
    s.streamIndex = av_find_best_stream(s.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (s.streamIndex == AVERROR_DECODER_NOT_FOUND) return fail(kErrorCodec);
    if (s.streamIndex < 0) return fail(kErrorFormat);
    AVStream* st = s.format->streams[s.streamIndex];
    for (unsigned i = 0; i < s.format->nb_streams; ++i)
        if (static_cast<int>(i) != s.streamIndex) s.format->streams[i]->discard = AVDISCARD_ALL;
    s.codec = avcodec_alloc_context3(decoder);
    if (!s.codec) return fail(kErrorMemory);
    if (avcodec_parameters_to_context(s.codec, st->codecpar) < 0) return fail(kErrorCodec);
    s.codec->pkt_timebase = st->time_base;
    s.codec->thread_count = 0;  // as many as useful: frame threads give the same samples
    if (avcodec_open2(s.codec, decoder, nullptr) < 0) return fail(kErrorCodec);
    if (s.codec->sample_rate <= 0 || s.codec->ch_layout.nb_channels <= 0) return fail(kErrorFormat);
    s.packet = av_packet_alloc();
    s.frame = av_frame_alloc();
    if (!s.packet || !s.frame) return fail(kErrorMemory);
    return true;
}

bool setUpResampler(Stream& s) {
    swr_free(&s.resampler);
    AVChannelLayout in{};
    if (s.codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&in, s.codec->ch_layout.nb_channels);
    else
        av_channel_layout_copy(&in, &s.codec->ch_layout);
    AVChannelLayout out{};
    av_channel_layout_default(&out, static_cast<int>(s.info.channels));
    int rc = swr_alloc_set_opts2(&s.resampler, &out, AV_SAMPLE_FMT_S16, s.codec->sample_rate, &in,
                                 s.codec->sample_fmt, s.codec->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (rc < 0 || swr_init(s.resampler) < 0) return fail(kErrorCodec);
    return true;
}

std::uint32_t sourceBitsOf(const AVCodecParameters* par) {
    if (par->bits_per_raw_sample > 0) return static_cast<std::uint32_t>(par->bits_per_raw_sample);
    const AVCodecDescriptor* desc = avcodec_descriptor_get(par->codec_id);
    bool lossless = desc && (desc->props & AV_CODEC_PROP_LOSSLESS);
    if (lossless && par->bits_per_coded_sample > 0)
        return static_cast<std::uint32_t>(par->bits_per_coded_sample);
    return 0;
}

// Converts the decoded frame to 16-bit interleaved PCM at the end of `pending`,
// dropping its first `skip` sample frames.
bool appendFrame(Stream& s, int skip) {
    int count = s.frame->nb_samples - skip;
    if (count <= 0) return true;
    std::size_t bytes = static_cast<std::size_t>(count) * s.frameBytes;
    std::size_t at = s.pending.size();
    s.pending.resize(at + bytes);
    std::uint8_t* out = s.pending.data() + at;
    int inChannels = s.frame->ch_layout.nb_channels;
    if (s.frame->format == AV_SAMPLE_FMT_S16 && inChannels == static_cast<int>(s.info.channels)) {
        std::memcpy(out, s.frame->data[0] + static_cast<std::size_t>(skip) * s.frameBytes, bytes);
        return true;
    }
    if (s.frame->format == AV_SAMPLE_FMT_S16P && inChannels == 2 && s.info.channels == 2) {
        auto* l = reinterpret_cast<const std::int16_t*>(s.frame->data[0]) + skip;
        auto* r = reinterpret_cast<const std::int16_t*>(s.frame->data[1]) + skip;
        auto* o = reinterpret_cast<std::int16_t*>(out);
        for (int i = 0; i < count; ++i) {
            o[2 * i] = l[i];
            o[2 * i + 1] = r[i];
        }
        return true;
    }
    if (!s.resampler && !setUpResampler(s)) return false;
    // Same rate in and out: the converter keeps no delay, so the skip can be applied on the input.
    std::array<const std::uint8_t*, AV_NUM_DATA_POINTERS> in{};
    int bytesPerSample = av_get_bytes_per_sample(static_cast<AVSampleFormat>(s.frame->format));
    bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(s.frame->format));
    int planes = planar ? inChannels : 1;
    int stride = planar ? bytesPerSample : bytesPerSample * inChannels;
    for (int p = 0; p < planes && p < AV_NUM_DATA_POINTERS; ++p)
        in[p] = s.frame->extended_data[p] + static_cast<std::size_t>(skip) * stride;
    std::uint8_t* outPlanes[1] = {out};
    int done = swr_convert(s.resampler, outPlanes, count, in.data(), count);
    if (done < 0) {
        s.pending.resize(at);
        return fail(kErrorCodec);
    }
    s.pending.resize(at + static_cast<std::size_t>(done) * s.frameBytes);
    return true;
}

// Receives one frame from the decoder, feeding it packets as needed.
// Returns 1 with a frame, 0 when the decoder is drained, -1 on failure.
int receiveFrame(Stream& s) {
    while (true) {
        int rc = avcodec_receive_frame(s.codec, s.frame);
        if (rc == 0) return 1;
        if (rc == AVERROR_EOF) return 0;
        // A damaged frame is dropped as players do; the stream goes on.
        if (rc == AVERROR_INVALIDDATA) continue;
        if (rc != AVERROR(EAGAIN)) {
            fail(kErrorCodec);
            return -1;
        }
        if (s.demuxDone) {
            avcodec_send_packet(s.codec, nullptr);
            continue;
        }
        rc = av_read_frame(s.format, s.packet);
        if (rc < 0) {
            s.demuxDone = true;
            continue;
        }
        if (s.packet->stream_index == s.streamIndex) {
            rc = avcodec_send_packet(s.codec, s.packet);
            if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA) {
                av_packet_unref(s.packet);
                fail(kErrorCodec);
                return -1;
            }
        }
        av_packet_unref(s.packet);
    }
}

// Decodes until at least `wanted` bytes are pending or the stream has ended.
bool fill(Stream& s, std::size_t wanted) {
    if (s.pendingOffset > 0) {
        // Drop what was delivered, so the buffer stays the size of one block and a frame.
        s.pending.erase(s.pending.begin(), s.pending.begin() + static_cast<long>(s.pendingOffset));
        s.pendingOffset = 0;
    }
    if (s.broken) return fail(kErrorCodec);
    while (s.pendingBytes() < wanted && !s.decoderDone) {
        int got = receiveFrame(s);
        if (got < 0) {
            s.broken = true;
            return false;
        }
        if (got == 0) {
            s.decoderDone = true;
            break;
        }
        if (!s.sawFirstFrame) {
            s.sawFirstFrame = true;
            s.firstPts = s.frame->best_effort_timestamp;
        }
        bool ok = appendFrame(s, 0);
        av_frame_unref(s.frame);
        if (!ok) return false;
    }
    if (s.decoderDone) {
        // The whole stream is known now: the length is what was decoded.
        s.length = s.position + s.pendingBytes();
        s.lengthExact = true;
    }
    return true;
}

std::uint64_t estimateLength(const Stream& s) {
    const AVStream* st = s.format->streams[s.streamIndex];
    // FFmpeg gives Musepack 8 durations only in coarse units; its stream header counts samples.
    if (std::strcmp(s.format->iformat->name, "mpc8") == 0) {
        TMPEGplus musepack;
        if (musepack.readFile(s.path) && musepack.isValid() && musepack.sampleCount() > 0)
            return musepack.sampleCount() * s.frameBytes;
    }
    bool hasDuration = st->duration != AV_NOPTS_VALUE && st->duration > 0;
    if (hasDuration && s.container && s.container->exactLength) {
        std::int64_t samples =
            av_rescale_q(st->duration, st->time_base, {1, static_cast<int>(s.info.rate)});
        return static_cast<std::uint64_t>(samples) * s.frameBytes;
    }
    double seconds = 0;
    if (hasDuration)
        seconds = static_cast<double>(st->duration) * av_q2d(st->time_base);
    else if (s.format->duration != AV_NOPTS_VALUE && s.format->duration > 0)
        seconds = static_cast<double>(s.format->duration) / AV_TIME_BASE;
    return static_cast<std::uint64_t>(std::llround(seconds * s.info.rate)) * s.frameBytes;
}

void resetDecoding(Stream& s) {
    avcodec_flush_buffers(s.codec);
    if (s.resampler) swr_init(s.resampler);
    s.pending.clear();
    s.pendingOffset = 0;
    s.demuxDone = false;
    s.decoderDone = false;
    s.broken = false;
}

// Reopens the source and decodes from its start, dropping everything before `target`:
// slow, but exact for every format.
bool seekByDecodingFromStart(Stream& s, std::uint64_t target) {
    swr_free(&s.resampler);
    avcodec_free_context(&s.codec);
    avformat_close_input(&s.format);
    av_packet_free(&s.packet);
    av_frame_free(&s.frame);
    if (!openDecoder(s)) return false;
    resetDecoding(s);
    std::uint64_t frames = 0;
    while (true) {
        int got = receiveFrame(s);
        if (got < 0) return false;
        if (got == 0) {
            s.decoderDone = true;
            break;
        }
        std::uint64_t n = static_cast<std::uint64_t>(s.frame->nb_samples);
        if (frames + n > target) {
            bool ok = appendFrame(s, static_cast<int>(target > frames ? target - frames : 0));
            frames += n;
            av_frame_unref(s.frame);
            if (!ok) return false;
            break;
        }
        frames += n;
        av_frame_unref(s.frame);
    }
    s.position = std::min(target, frames) * s.frameBytes;
    if (s.decoderDone) {
        s.length = s.position;
        s.lengthExact = true;
    }
    // Beyond the end: the stream is left at its end.
    if (frames < target) return fail(kErrorPosition);
    return true;
}

// Seeks the demuxer a little before `target` and decodes up to it, using the frames'
// timestamps to know where they are. Returns false when the timestamps cannot be trusted.
bool seekByTimestamp(Stream& s, std::uint64_t target) {
    const AVStream* st = s.format->streams[s.streamIndex];
    std::int64_t rate = s.info.rate;
    // Lossy decoders need a few frames of history to produce the same samples again.
    std::int64_t preroll =
        s.container && s.container->lossless ? 0 : std::max<std::int64_t>(rate / 2, 16384);
    std::int64_t from = static_cast<std::int64_t>(target) - preroll;
    // Near the start, decoding from the start is as cheap and sidesteps the encoder delay.
    if (from <= 0 || !s.container || !s.container->timestampSeek) return false;
    std::int64_t ts = s.firstPts + av_rescale_q(from, {1, static_cast<int>(rate)}, st->time_base);
    if (avformat_seek_file(s.format, s.streamIndex, std::numeric_limits<std::int64_t>::min(), ts,
                           ts, 0) < 0)
        return false;
    resetDecoding(s);
    while (true) {
        int got = receiveFrame(s);
        if (got <= 0) {
            // Ended before reaching the target: only valid when the target is the very end.
            if (got == 0 && s.lengthExact && target * s.frameBytes >= s.length) {
                s.decoderDone = true;
                s.position = s.length;
                return true;
            }
            return false;
        }
        std::int64_t pts = s.frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) return false;
        std::int64_t start =
            av_rescale_q(pts - s.firstPts, st->time_base, {1, static_cast<int>(rate)});
        std::int64_t n = s.frame->nb_samples;
        if (start > static_cast<std::int64_t>(target)) return false;  // landed past the target
        if (start + n <= static_cast<std::int64_t>(target)) {
            av_frame_unref(s.frame);
            continue;
        }
        bool ok = appendFrame(s, static_cast<int>(static_cast<std::int64_t>(target) - start));
        av_frame_unref(s.frame);
        if (!ok) return false;
        s.position = target * s.frameBytes;
        return true;
    }
}

}  // namespace

std::uint32_t engineGetVersion() {
    return kEngineVersion;
}

bool engineVersionMatches() {
    return avformat_version() == LIBAVFORMAT_VERSION_INT &&
           avcodec_version() == LIBAVCODEC_VERSION_INT &&
           swresample_version() == LIBSWRESAMPLE_VERSION_INT &&
           avutil_version() == LIBAVUTIL_VERSION_INT;
}

bool engineInit(int device, std::uint32_t rate, std::uint32_t flags) {
    (void)device;
    (void)flags;
    if (initialised) return fail(kErrorAlready);
    if (rate == 0) return fail(kErrorParameter);
    initialised = true;
    lastError = kOk;
    return true;
}

bool engineStart() {
    if (!initialised) return fail(kErrorInit);
    lastError = kOk;
    return true;
}

void engineFree() {
    std::lock_guard lock(streamsMutex);
    streams.clear();
    initialised = false;
}

int errorGetCode() {
    return lastError;
}

void setErrorCode(int code) {
    lastError = code;
}

Handle streamCreateFile(const std::filesystem::path& path, std::uint32_t flags) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return fail(kErrorFileOpen), 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(kErrorFileOpen), 0;
    switch (sniffFile(in)) {
        case Sniffed::OptimFrog:
            return fail(kErrorNotDecodable), 0;
        case Sniffed::ProtectedWma:
            return fail(kErrorWmaProtected), 0;
        case Sniffed::Other:
            break;
    }
    in.close();
    // FFmpeg's own log would write to the terminal; failures are told by error codes.
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;

    auto s = std::make_unique<Stream>();
    s->path = path;
    if (!openDecoder(*s)) return 0;
    const AVStream* st = s->format->streams[s->streamIndex];
    s->container =
        findContainer(s->format->iformat->name, avcodec_get_name(st->codecpar->codec_id));
    s->info.rate = static_cast<std::uint32_t>(s->codec->sample_rate);
    s->info.channels = s->codec->ch_layout.nb_channels == 1 ? 1 : 2;
    s->info.flags = flags;
    s->info.type = s->container ? s->container->type : kTypeUnknown;
    s->info.sourceBits = sourceBitsOf(st->codecpar);
    s->frameBytes = s->info.channels * 2;
    s->length = estimateLength(*s);
    s->lengthExact = s->container && s->container->exactLength;
    // Decode the first frame now: it tells where sample 0 is and catches undecodable files early.
    if (!fill(*s, 1)) return 0;
    if (s->firstPts == AV_NOPTS_VALUE)
        s->firstPts = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;

    std::lock_guard lock(streamsMutex);
    Handle handle = nextHandle++;
    if (nextHandle == 0) nextHandle = 1;
    streams[handle] = std::move(s);
    lastError = kOk;
    return handle;
}

bool streamFree(Handle handle) {
    std::lock_guard lock(streamsMutex);
    auto it = streams.find(handle);
    if (it == streams.end()) return fail(kErrorHandle);
    streams.erase(it);
    lastError = kOk;
    return true;
}

bool channelGetInfo(Handle handle, ChannelInfo& info) {
    std::lock_guard lock(streamsMutex);
    Stream* s = findStream(handle);
    if (!s) return false;
    info = s->info;
    lastError = kOk;
    return true;
}

std::int32_t channelGetData(Handle handle, void* buffer, std::uint32_t length) {
    std::lock_guard lock(streamsMutex);
    Stream* s = findStream(handle);
    if (!s) return -1;
    if (!buffer) return fail(kErrorParameter), -1;
    length = std::min<std::uint32_t>(length, std::numeric_limits<std::int32_t>::max());
    std::size_t wanted = length - length % s->frameBytes;
    if (!fill(*s, wanted)) return -1;
    std::size_t n = std::min(wanted, s->pendingBytes());
    std::memcpy(buffer, s->pending.data() + s->pendingOffset, n);
    s->pendingOffset += n;
    s->position += n;
    if (n == 0 && wanted > 0) return fail(kErrorEnded), 0;
    lastError = kOk;
    return static_cast<std::int32_t>(n);
}

std::uint32_t channelIsActive(Handle handle) {
    std::lock_guard lock(streamsMutex);
    Stream* s = findStream(handle);
    if (!s) return 0;
    if (s->pendingBytes() == 0 && !fill(*s, 1)) return 0;
    lastError = kOk;
    return s->pendingBytes() > 0 ? 1 : 0;
}

std::uint64_t channelGetPosition(Handle handle) {
    std::lock_guard lock(streamsMutex);
    Stream* s = findStream(handle);
    if (!s) return kFailed64;
    lastError = kOk;
    return s->position;
}

std::uint64_t streamGetLength(Handle handle) {
    std::lock_guard lock(streamsMutex);
    Stream* s = findStream(handle);
    if (!s) return kFailed64;
    lastError = kOk;
    return s->length;
}

bool channelSetPosition(Handle handle, std::uint64_t bytes) {
    std::lock_guard lock(streamsMutex);
    Stream* s = findStream(handle);
    if (!s) return false;
    std::uint64_t target = bytes / s->frameBytes;
    if (s->lengthExact && target * s->frameBytes > s->length) return fail(kErrorPosition);
    // Within what is already decoded: just move the read point.
    std::uint64_t pendingStart = s->position - s->pendingOffset;
    if (target * s->frameBytes >= pendingStart &&
        target * s->frameBytes <= pendingStart + s->pending.size()) {
        s->pendingOffset = static_cast<std::size_t>(target * s->frameBytes - pendingStart);
        s->position = target * s->frameBytes;
        lastError = kOk;
        return true;
    }
    bool ok = seekByTimestamp(*s, target) || seekByDecodingFromStart(*s, target);
    if (!ok) return false;
    if (!s->lengthExact && s->position > s->length) s->length = s->position;
    lastError = kOk;
    return true;
}

double channelBytesToSeconds(Handle handle, std::uint64_t bytes) {
    std::lock_guard lock(streamsMutex);
    Stream* s = findStream(handle);
    if (!s) return -1;
    lastError = kOk;
    return static_cast<double>(bytes / s->frameBytes) / s->info.rate;
}

std::uint64_t channelSecondsToBytes(Handle handle, double seconds) {
    std::lock_guard lock(streamsMutex);
    Stream* s = findStream(handle);
    if (!s) return kFailed64;
    if (!(seconds >= 0)) return fail(kErrorParameter), kFailed64;
    lastError = kOk;
    return static_cast<std::uint64_t>(seconds * s->info.rate) * s->frameBytes;
}

namespace {

std::string versionText(unsigned v) {
    return std::to_string(v >> 16) + "." + std::to_string((v >> 8) & 0xff) + "." +
           std::to_string(v & 0xff);
}

}  // namespace

std::string libraryVersions() {
    SDL_version sdl;
    SDL_GetVersion(&sdl);
    std::string text;
    text += "FFmpeg " + std::string(av_version_info()) + " (libavformat " +
            versionText(avformat_version()) + ", libavcodec " + versionText(avcodec_version()) +
            ", libswresample " + versionText(swresample_version()) + ", libavutil " +
            versionText(avutil_version()) + ")\n";
    text += "LAME " + std::string(get_lame_version()) + "\n";
    text += "libvorbis " + std::string(vorbis_version_string()) + "\n";
    text += "TagLib " + std::to_string(TAGLIB_MAJOR_VERSION) + "." +
            std::to_string(TAGLIB_MINOR_VERSION) + "." + std::to_string(TAGLIB_PATCH_VERSION) +
            "\n";
    text += "SDL2 " + std::to_string(sdl.major) + "." + std::to_string(sdl.minor) + "." +
            std::to_string(sdl.patch) + "\n";
    return text;
}

}  // namespace engine
