#include "engine/wma_encoder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}
#include <taglib/asffile.h>
#include <taglib/asftag.h>

#include "core/asf_objects.h"
#include "core/file_rewrite.h"
#include "engine/errors.h"

namespace engine {

namespace {

// The steps the encoder is asked about, as Windows Media Audio offers them. Those it refuses,
// or would not really spend, are not offered.
constexpr std::array<std::uint32_t, 19> kBitRateSteps = {
    320000, 256000, 192000, 160000, 128000, 96000, 80000, 64000, 48000, 40000,
    32000,  24000,  22000,  20000,  16000,  12000, 10000, 8000,  6000};

using detail::fail;

// errno from an FFmpeg error, for the writer's message.
void keepErrno(int averror) {
    errno = averror < 0 && averror > -4096 ? AVUNERROR(averror) : EIO;
}

const AVCodec* wmaCodec() {
    return avcodec_find_encoder(AV_CODEC_ID_WMAV2);
}

struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;

// An opened encoder, or null with the FFmpeg error in `error`.
CodecPtr openCodec(std::uint32_t rate, std::uint32_t channels, std::uint32_t bitRate,
                   int* error = nullptr) {
    const AVCodec* codec = wmaCodec();
    CodecPtr c(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!c) return nullptr;
    c->sample_rate = static_cast<int>(rate);
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->bit_rate = bitRate;
    c->time_base = AVRational{1, static_cast<int>(rate)};
    av_channel_layout_default(&c->ch_layout, static_cast<int>(channels));
    // Refusals are answers here, reported by our own codes: no log lines of the library.
    detail::quietLibraryLog();
    int result = avcodec_open2(c.get(), codec, nullptr);
    if (error) *error = result;
    return result < 0 ? nullptr : std::move(c);
}

// The encoder opens at that bit rate and spends it: a superframe size it caps, or more than the
// 16-bit PCM itself would take, is no offer.
bool makesBitRate(std::uint32_t rate, std::uint32_t channels, std::uint32_t bitRate) {
    if (std::uint64_t(bitRate) > std::uint64_t(rate) * channels * 16) return false;
    CodecPtr c = openCodec(rate, channels, bitRate);
    if (!c || c->frame_size <= 0) return false;
    double spent = double(c->block_align) * 8 * rate / c->frame_size;
    return spent >= bitRate * 0.95;
}

struct Tag {
    std::string name;
    std::string text;
};

struct Encoder {
    ~Encoder() { release(); }
    void release() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        codec.reset();
        if (format) {
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
            format = nullptr;
        }
    }

    std::filesystem::path path;
    CodecPtr codec;
    AVFormatContext* format = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    std::uint32_t channels = 0;
    std::int64_t nextPts = 0;
    std::vector<std::uint8_t> pending;  // PCM bytes short of a whole encoder frame
    std::vector<Tag> tags;
    bool tagsEnded = false;
    bool failed = false;
};

std::mutex encodersMutex;
std::map<Handle, std::unique_ptr<Encoder>> encoders;
Handle lastHandle = 0;

Encoder* find(Handle handle) {
    std::lock_guard lock(encodersMutex);
    auto it = encoders.find(handle);
    return it == encoders.end() ? nullptr : it->second.get();
}

bool writePackets(Encoder& e) {
    for (;;) {
        int result = avcodec_receive_packet(e.codec.get(), e.packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
        if (result < 0) return fail(kErrorUnknown);
        av_packet_rescale_ts(e.packet, e.codec->time_base, e.stream->time_base);
        e.packet->stream_index = e.stream->index;
        result = av_write_frame(e.format, e.packet);
        av_packet_unref(e.packet);
        if (result < 0 || e.format->pb->error < 0) {
            keepErrno(result < 0 ? result : e.format->pb->error);
            return fail(kErrorWrite);
        }
    }
}

// Encodes `frames` sample frames of 16-bit interleaved PCM (at most one encoder frame).
bool encodeFrame(Encoder& e, const std::int16_t* pcm, int frames) {
    av_frame_unref(e.frame);
    e.frame->nb_samples = frames;
    e.frame->format = AV_SAMPLE_FMT_FLTP;
    e.frame->sample_rate = e.codec->sample_rate;
    if (av_channel_layout_copy(&e.frame->ch_layout, &e.codec->ch_layout) < 0 ||
        av_frame_get_buffer(e.frame, 0) < 0)
        return fail(kErrorMemory);
    for (std::uint32_t ch = 0; ch < e.channels; ++ch) {
        auto* out = reinterpret_cast<float*>(e.frame->data[ch]);
        for (int i = 0; i < frames; ++i) out[i] = pcm[i * e.channels + ch] * (1.0f / 32768);
    }
    e.frame->pts = e.nextPts;
    e.nextPts += frames;
    if (avcodec_send_frame(e.codec.get(), e.frame) < 0) return fail(kErrorUnknown);
    return writePackets(e);
}

// Encodes every whole encoder frame of the pending PCM; with `last`, the rest too (the encoder
// pads a short last frame; an incomplete sample frame is filled with silence).
bool encodePending(Encoder& e, bool last) {
    const std::size_t frameBytes = e.channels * 2;
    const std::size_t chunk = static_cast<std::size_t>(e.codec->frame_size) * frameBytes;
    if (last && e.pending.size() % frameBytes)
        e.pending.resize(e.pending.size() / frameBytes * frameBytes + frameBytes, 0);
    std::size_t at = 0;
    std::vector<std::int16_t> pcm(chunk / 2);
    while (e.pending.size() - at >= chunk || (last && at < e.pending.size())) {
        std::size_t n = std::min(chunk, e.pending.size() - at);
        // Copied: the bytes need not be aligned for 16-bit access.
        std::memcpy(pcm.data(), e.pending.data() + at, n);
        if (!encodeFrame(e, pcm.data(), static_cast<int>(n / frameBytes))) return false;
        at += n;
    }
    e.pending.erase(e.pending.begin(), e.pending.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

TagLib::String fromUtf8(const std::string& text) {
    return TagLib::String(text, TagLib::String::UTF8);
}

// The bytes behind the ASF header of a finished file: what a tag step must leave as it was.
// Sets the attributes with TagLib on the finished file at `path`; false when it will not save.
bool setAttributes(const std::filesystem::path& path, const std::vector<Tag>& tags) {
    TagLib::ASF::File file(path.c_str(), false);
    TagLib::ASF::Tag* tag = file.tag();
    if (!file.isValid() || !tag) return false;
    for (const Tag& t : tags) {
        TagLib::String text = fromUtf8(t.text);
        if (t.name == "Title")
            tag->setTitle(text);
        else if (t.name == "Author")
            tag->setArtist(text);
        else if (t.name == "Copyright")
            tag->setCopyright(text);
        else if (t.name == "Description")
            tag->setComment(text);
        else
            tag->setAttribute(fromUtf8(t.name), TagLib::ASF::Attribute(text));
    }
    return file.save();
}

// The muxer would put every attribute into the extended description and the first four a
// second time into the content description; the attributes are written here instead, once each.
// TagLib rewrites the header on a copy, which replaces the file only when it still holds all of
// the audio: TagLib does not see a failed write (a full disk), and a cut file is no output.
bool writeTags(const Encoder& e) {
    if (e.tags.empty()) return true;
    const std::int64_t size = fileio::fileSize(e.path);
    const std::int64_t audio = asf::bytesBehindHeader(e.path);
    FileRewrite copy(e.path);
    errno = 0;
    bool good = size >= 0 && audio >= 0 &&
                copy.copyFrom(e.path, 0, static_cast<std::uint64_t>(size)) &&
                setAttributes(copy.temporaryPath(), e.tags) &&
                asf::bytesBehindHeader(copy.temporaryPath()) == audio;
    if (!good || !copy.commit()) {
        if (errno == 0) errno = EIO;
        return fail(kErrorWrite);
    }
    return true;
}

bool finishFile(Encoder& e) {
    if (!encodePending(e, true)) return false;
    if (avcodec_send_frame(e.codec.get(), nullptr) < 0 || !writePackets(e)) return false;
    int result = av_write_trailer(e.format);
    if (result >= 0) result = avio_closep(&e.format->pb);
    if (result < 0) {
        keepErrno(result);
        return fail(kErrorWrite);
    }
    return writeTags(e);
}

}  // namespace

std::vector<std::uint32_t> wmaEncodeGetRates(std::uint32_t rate, std::uint32_t channels,
                                             std::uint32_t flags) {
    if (!wmaCodec()) return fail(kErrorWmaCodec), std::vector<std::uint32_t>{};
    // There is no VBR mode.
    if (flags & kWmaEncodeVbr) return fail(kErrorWmaCodec), std::vector<std::uint32_t>{};
    if (channels < 1 || channels > 2) return fail(kErrorParameter), std::vector<std::uint32_t>{};

    static std::mutex cacheMutex;
    static std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::uint32_t>> cache;
    std::lock_guard lock(cacheMutex);
    auto key = std::make_pair(rate, channels);
    auto it = cache.find(key);
    if (it == cache.end()) {
        std::vector<std::uint32_t> rates;
        for (std::uint32_t step : kBitRateSteps)
            if (makesBitRate(rate, channels, step)) rates.push_back(step);
        it = cache.emplace(key, std::move(rates)).first;
    }
    if (it->second.empty()) fail(kErrorSampleRate);
    return it->second;
}

Handle wmaEncodeOpenFile(std::uint32_t rate, std::uint32_t channels, std::uint32_t flags,
                         std::uint32_t bitRate, const std::filesystem::path& path) {
    (void)flags;  // the attributes are written at the end either way
    const AVOutputFormat* asf = av_guess_format("asf", nullptr, nullptr);
    if (!wmaCodec() || !asf) return fail(kErrorWmaCodec), 0;
    if (channels < 1 || channels > 2) return fail(kErrorParameter), 0;

    auto e = std::make_unique<Encoder>();
    e->path = path;
    e->channels = channels;
    int error = 0;
    e->codec = openCodec(rate, channels, bitRate, &error);
    if (!e->codec) {
        // Tell a rate it cannot make from a bit rate it refuses at a rate it can.
        bool rateMade = std::any_of(
            kBitRateSteps.begin(), kBitRateSteps.end(),
            [&](std::uint32_t step) { return openCodec(rate, channels, step) != nullptr; });
        return fail(rateMade ? kErrorBitRate : kErrorSampleRate), 0;
    }
    e->frame = av_frame_alloc();
    e->packet = av_packet_alloc();
    if (!e->frame || !e->packet ||
        avformat_alloc_output_context2(&e->format, asf, nullptr, nullptr) < 0)
        return fail(kErrorMemory), 0;
    // No encoder-version attribute: the program's own credit is an attribute of its choice.
    e->format->flags |= AVFMT_FLAG_BITEXACT;
    e->stream = avformat_new_stream(e->format, nullptr);
    if (!e->stream || avcodec_parameters_from_context(e->stream->codecpar, e->codec.get()) < 0)
        return fail(kErrorMemory), 0;
    e->stream->time_base = e->codec->time_base;

    errno = 0;
    int result = avio_open(&e->format->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (result < 0) {
        keepErrno(result);
        return fail(kErrorCreate), 0;
    }
    result = avformat_write_header(e->format, nullptr);
    if (result < 0) {
        keepErrno(result);
        return fail(kErrorWrite), 0;
    }

    std::lock_guard lock(encodersMutex);
    Handle handle = ++lastHandle;
    if (handle == 0) handle = ++lastHandle;
    encoders.emplace(handle, std::move(e));
    detail::setError(kOk);
    return handle;
}

bool wmaEncodeSetTag(Handle encoder, const char* name, const char* text) {
    Encoder* e = find(encoder);
    if (!e) return fail(kErrorHandle);
    if (!name) {
        e->tagsEnded = true;
        return true;
    }
    if (e->tagsEnded || !text) return fail(kErrorParameter);
    if (*text) e->tags.push_back({name, text});
    return true;
}

bool wmaEncodeWrite(Handle encoder, const void* buffer, std::uint32_t length) {
    Encoder* e = find(encoder);
    if (!e) return fail(kErrorHandle);
    if (e->failed) return fail(kErrorWrite);
    e->tagsEnded = true;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    e->pending.insert(e->pending.end(), bytes, bytes + length);
    e->failed = !encodePending(*e, false);
    return !e->failed;
}

bool wmaEncodeClose(Handle encoder) {
    std::unique_ptr<Encoder> e;
    {
        std::lock_guard lock(encodersMutex);
        auto it = encoders.find(encoder);
        if (it == encoders.end()) return fail(kErrorHandle);
        e = std::move(it->second);
        encoders.erase(it);
    }
    if (e->failed) return fail(kErrorWrite);
    bool ok = finishFile(*e);
    int code = errorGetCode();
    int savedErrno = errno;
    e->release();
    errno = savedErrno;
    if (!ok) return fail(code);
    detail::setError(kOk);
    return true;
}

}  // namespace engine
