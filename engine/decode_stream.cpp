#include "engine/decode_stream.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "engine/errors.h"
#include "engine/format_sniff.h"

namespace engine::detail {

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

namespace {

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

// Rates outside this range are damaged headers, not audio: a 1 Hz "rate" would make a small file
// decode towards an endless output.
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 768000;

const ContainerInfo* findContainer(const char* demuxer, const char* codec) {
    for (const auto& c : kContainers) {
        if (std::strcmp(c.demuxer, demuxer) != 0) continue;
        if (c.codec == nullptr || std::strcmp(c.codec, codec) == 0) return &c;
    }
    return nullptr;
}

std::uint32_t sourceBitsOf(const AVCodecParameters* par) {
    if (par->bits_per_raw_sample > 0) return static_cast<std::uint32_t>(par->bits_per_raw_sample);
    const AVCodecDescriptor* desc = avcodec_descriptor_get(par->codec_id);
    bool lossless = desc && (desc->props & AV_CODEC_PROP_LOSSLESS);
    if (lossless && par->bits_per_coded_sample > 0)
        return static_cast<std::uint32_t>(par->bits_per_coded_sample);
    return 0;
}

}  // namespace

void quietLibraryLog() {
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;
}

std::unique_ptr<DecodeStream> DecodeStream::open(const std::filesystem::path& path,
                                                 std::uint32_t flags) {
    quietLibraryLog();

    std::unique_ptr<DecodeStream> s(new DecodeStream);
    s->path_ = path;
    s->firstPts_ = AV_NOPTS_VALUE;
    s->info_.flags = flags;
    if (!s->openDecoder()) return nullptr;
    const AVStream* st = s->format_->streams[s->streamIndex_];
    s->container_ =
        findContainer(s->format_->iformat->name, avcodec_get_name(st->codecpar->codec_id));
    s->info_.rate = static_cast<std::uint32_t>(s->codec_->sample_rate);
    s->info_.channels = s->codec_->ch_layout.nb_channels == 1 ? 1 : 2;
    s->info_.flags = flags;
    s->info_.type = s->container_ ? s->container_->type : kTypeUnknown;
    s->info_.sourceBits = sourceBitsOf(st->codecpar);
    s->frameBytes_ = s->info_.channels * 2;
    if (flags & kStreamSourceFormat) s->describeSourceFormat();
    s->length_ = s->estimateLength();
    s->lengthExact_ = s->container_ && s->container_->exactLength;
    // Decode the first frame now: it tells where sample 0 is and catches undecodable files early.
    if (!s->fill(1)) return nullptr;
    if (s->firstPts_ == AV_NOPTS_VALUE)
        s->firstPts_ = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
    return s;
}

DecodeStream::~DecodeStream() {
    closeDecoder();
}

void DecodeStream::closeDecoder() {
    swr_free(&resampler_);
    converterInput_ = {};
    swr_free(&sourceConverter_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
    av_packet_free(&packet_);
    av_frame_free(&frame_);
}

bool DecodeStream::openDecoder() {
    format_ = nullptr;
    std::string path = path_.string();
    int rc = avformat_open_input(&format_, path.c_str(), nullptr, nullptr);
    if (rc < 0)
        return fail(rc == AVERROR(ENOENT) || rc == AVERROR(EACCES) ? kErrorFileOpen : kErrorFormat);
    if (avformat_find_stream_info(format_, nullptr) < 0) return fail(kErrorFormat);
    const AVCodec* decoder = nullptr;
    streamIndex_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (streamIndex_ == AVERROR_DECODER_NOT_FOUND) return fail(kErrorCodec);
    if (streamIndex_ < 0) return fail(kErrorFormat);
    AVStream* st = format_->streams[streamIndex_];
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        if (static_cast<int>(i) != streamIndex_) format_->streams[i]->discard = AVDISCARD_ALL;
    codec_ = avcodec_alloc_context3(decoder);
    if (!codec_) return fail(kErrorMemory);
    if (avcodec_parameters_to_context(codec_, st->codecpar) < 0) return fail(kErrorCodec);
    codec_->pkt_timebase = st->time_base;
    // As many as useful (frame threads give the same samples), or one when the caller runs
    // several streams side by side.
    codec_->thread_count = (info_.flags & kStreamOneThread) ? 1 : 0;
    if (avcodec_open2(codec_, decoder, nullptr) < 0) return fail(kErrorCodec);
    if (codec_->sample_rate < kMinRate || codec_->sample_rate > kMaxRate ||
        codec_->ch_layout.nb_channels <= 0)
        return fail(kErrorFormat);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (!packet_ || !frame_) return fail(kErrorMemory);
    return true;
}

bool DecodeStream::setUpResampler() {
    swr_free(&resampler_);
    AVChannelLayout in{};
    if (frame_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&in, frame_->ch_layout.nb_channels);
    else
        av_channel_layout_copy(&in, &frame_->ch_layout);
    AVChannelLayout out{};
    av_channel_layout_default(&out, static_cast<int>(info_.channels));
    int rc = swr_alloc_set_opts2(&resampler_, &out, AV_SAMPLE_FMT_S16,
                                 static_cast<int>(info_.rate), &in,
                                 static_cast<AVSampleFormat>(frame_->format), frame_->sample_rate,
                                 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (rc < 0 || swr_init(resampler_) < 0) return fail(kErrorCodec);
    return true;
}

bool DecodeStream::frameMatchesConverter() const {
    const AVChannelLayout& layout = frame_->ch_layout;
    std::uint64_t mask = layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
    return frame_->sample_rate == converterInput_.rate &&
           frame_->format == converterInput_.sampleFormat &&
           layout.nb_channels == converterInput_.channels && mask == converterInput_.mask;
}

// The frame differs from those before it: what the old converter still holds goes out first,
// and the next conversion builds a converter for the new format.
bool DecodeStream::followFrameFormat() {
    if (!drainResampler()) return false;
    swr_free(&resampler_);
    if (converterInput_.rate != 0) formatChanged_ = true;
    const AVChannelLayout& layout = frame_->ch_layout;
    converterInput_ = {frame_->sample_rate, frame_->format, layout.nb_channels,
                       layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0};
    return true;
}

// Appends the samples a rate-converting converter still holds back.
bool DecodeStream::drainResampler() {
    if (!resampler_) return true;
    int room = swr_get_out_samples(resampler_, 0);
    if (room <= 0) return true;
    std::size_t at = pending_.size();
    pending_.resize(at + static_cast<std::size_t>(room) * frameBytes_);
    std::uint8_t* outPlanes[1] = {pending_.data() + at};
    int done = swr_convert(resampler_, outPlanes, room, nullptr, 0);
    pending_.resize(at + static_cast<std::size_t>(std::max(done, 0)) * frameBytes_);
    return done >= 0 || fail(kErrorCodec);
}

// Converts the decoded frame to 16-bit interleaved PCM at the output rate at the end of
// `pending_`, dropping its first `skip` output sample frames.
bool DecodeStream::appendFrame(int skip) {
    if (info_.flags & kStreamSourceFormat) return appendSourceFrame(skip);
    const int rate = frame_->sample_rate;
    const int inChannels = frame_->ch_layout.nb_channels;
    // A frame without a usable format is damage: dropped as an undecodable frame is.
    if (rate < kMinRate || rate > kMaxRate || inChannels <= 0 || frame_->nb_samples <= 0)
        return true;
    if (!frameMatchesConverter() && !followFrameFormat()) return false;
    const bool sameRate = rate == static_cast<int>(info_.rate);
    if (!sameRate) skip = static_cast<int>(av_rescale(skip, rate, static_cast<int>(info_.rate)));
    int count = frame_->nb_samples - skip;
    if (count <= 0) return true;
    if (sameRate && frame_->format == AV_SAMPLE_FMT_S16 &&
        inChannels == static_cast<int>(info_.channels)) {
        std::size_t bytes = static_cast<std::size_t>(count) * frameBytes_;
        std::size_t at = pending_.size();
        pending_.resize(at + bytes);
        std::memcpy(pending_.data() + at,
                    frame_->data[0] + static_cast<std::size_t>(skip) * frameBytes_, bytes);
        return true;
    }
    if (sameRate && frame_->format == AV_SAMPLE_FMT_S16P && inChannels == 2 &&
        info_.channels == 2) {
        std::size_t at = pending_.size();
        pending_.resize(at + static_cast<std::size_t>(count) * frameBytes_);
        auto* l = reinterpret_cast<const std::int16_t*>(frame_->data[0]) + skip;
        auto* r = reinterpret_cast<const std::int16_t*>(frame_->data[1]) + skip;
        auto* o = reinterpret_cast<std::int16_t*>(pending_.data() + at);
        for (int i = 0; i < count; ++i) {
            o[2 * i] = l[i];
            o[2 * i + 1] = r[i];
        }
        return true;
    }
    return appendConverted(skip, count);
}

// The general conversion: layout, sample format and rate, from input sample `skip` on.
bool DecodeStream::appendConverted(int skip, int count) {
    if (!resampler_ && !setUpResampler()) return false;
    std::array<const std::uint8_t*, AV_NUM_DATA_POINTERS> in{};
    const int inChannels = frame_->ch_layout.nb_channels;
    const auto format = static_cast<AVSampleFormat>(frame_->format);
    int bytesPerSample = av_get_bytes_per_sample(format);
    bool planar = av_sample_fmt_is_planar(format);
    int planes = planar ? inChannels : 1;
    int stride = planar ? bytesPerSample : bytesPerSample * inChannels;
    for (int p = 0; p < planes && p < AV_NUM_DATA_POINTERS; ++p)
        in[p] = frame_->extended_data[p] + static_cast<std::size_t>(skip) * stride;
    // At the same rate the converter keeps no delay, so the skip applies on the input; across
    // rates it is as near as the rates allow.
    int room = swr_get_out_samples(resampler_, count);
    if (room < 0) return fail(kErrorCodec);
    std::size_t at = pending_.size();
    pending_.resize(at + static_cast<std::size_t>(room) * frameBytes_);
    std::uint8_t* outPlanes[1] = {pending_.data() + at};
    int done = swr_convert(resampler_, outPlanes, room, in.data(), count);
    if (done < 0) {
        pending_.resize(at);
        return fail(kErrorCodec);
    }
    pending_.resize(at + static_cast<std::size_t>(done) * frameBytes_);
    return true;
}

namespace {

AVSampleFormat interleavedFormat(std::uint32_t type) {
    switch (type) {
        case kSampleU8:
            return AV_SAMPLE_FMT_U8;
        case kSampleS16:
            return AV_SAMPLE_FMT_S16;
        case kSampleF32:
            return AV_SAMPLE_FMT_FLT;
        default:
            return AV_SAMPLE_FMT_S32;  // 24-bit samples are packed from it
    }
}

}  // namespace

void DecodeStream::describeSourceFormat() {
    const AVChannelLayout& layout = codec_->ch_layout;
    info_.channels = static_cast<std::uint32_t>(layout.nb_channels);
    if (layout.order == AV_CHANNEL_ORDER_NATIVE) {
        info_.channelMask = layout.u.mask;
    } else {
        // A source that does not name its speakers has the usual ones for its count.
        AVChannelLayout usual{};
        av_channel_layout_default(&usual, layout.nb_channels);
        if (usual.order == AV_CHANNEL_ORDER_NATIVE) info_.channelMask = usual.u.mask;
        av_channel_layout_uninit(&usual);
    }
    const std::uint32_t bits = info_.sourceBits;
    switch (av_get_packed_sample_fmt(codec_->sample_fmt)) {
        case AV_SAMPLE_FMT_U8:
            info_.sampleType = kSampleU8;
            break;
        case AV_SAMPLE_FMT_S16:
            info_.sampleType = kSampleS16;
            break;
        case AV_SAMPLE_FMT_S32:
        case AV_SAMPLE_FMT_S64:
            info_.sampleType = bits > 0 && bits <= 24 ? kSampleS24 : kSampleS32;
            break;
        default:
            info_.sampleType = kSampleF32;
            break;
    }
    frameBytes_ = frameBytesOf(info_);
}

// The decoded frame, minus its first `skip` sample frames, in the source's channel order and
// sample type at the end of `pending_`.
bool DecodeStream::appendSourceFrame(int skip) {
    int count = frame_->nb_samples - skip;
    if (count <= 0) return true;
    const AVSampleFormat outFormat = interleavedFormat(info_.sampleType);
    const int outBytes = av_get_bytes_per_sample(outFormat);
    const auto channels = static_cast<int>(info_.channels);
    // A frame unlike those before it (a chained or damaged stream) gets a converter of its own,
    // which also brings a changed rate back to the stream's first one.
    const AVChannelLayout& frameLayout = frame_->ch_layout;
    const FrameFormat input{frame_->sample_rate, frame_->format, frameLayout.nb_channels,
                            frameLayout.order == AV_CHANNEL_ORDER_NATIVE ? frameLayout.u.mask : 0};
    if (input.rate < kMinRate || input.rate > kMaxRate || input.channels <= 0) return true;
    if (sourceConverter_ &&
        (input.sampleFormat != sourceInput_.sampleFormat || input.channels != sourceInput_.channels ||
         input.mask != sourceInput_.mask || input.rate != sourceInput_.rate))
        swr_free(&sourceConverter_);
    if (!sourceConverter_) {
        sourceInput_ = input;
        // The frame's own layout in and out: no mixing, only the sample layout changes. A
        // stream whose layout changes midway is mapped back onto the first one.
        AVChannelLayout out{};
        if (codec_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&out, channels);
        else
            av_channel_layout_copy(&out, &codec_->ch_layout);
        AVChannelLayout in{};
        if (frame_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&in, frame_->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&in, &frame_->ch_layout);
        int rc = swr_alloc_set_opts2(&sourceConverter_, &out, outFormat,
                                     static_cast<int>(info_.rate), &in,
                                     static_cast<AVSampleFormat>(frame_->format),
                                     frame_->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        if (rc < 0 || swr_init(sourceConverter_) < 0) return fail(kErrorCodec);
    }
    std::vector<std::uint8_t> wide;
    const std::size_t at = pending_.size();
    const bool packed24 = info_.sampleType == kSampleS24;
    const int room = std::max(swr_get_out_samples(sourceConverter_, count), count);
    std::uint8_t* out = nullptr;
    if (packed24) {
        wide.resize(static_cast<std::size_t>(room) * channels * 4);
        out = wide.data();
    } else {
        pending_.resize(at + static_cast<std::size_t>(room) * frameBytes_);
        out = pending_.data() + at;
    }
    std::array<const std::uint8_t*, AV_NUM_DATA_POINTERS> in{};
    const auto format = static_cast<AVSampleFormat>(frame_->format);
    const int inChannels = frame_->ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(format);
    const int stride = av_get_bytes_per_sample(format) * (planar ? 1 : inChannels);
    for (int p = 0; p < (planar ? inChannels : 1) && p < AV_NUM_DATA_POINTERS; ++p)
        in[p] = frame_->extended_data[p] + static_cast<std::size_t>(skip) * stride;
    std::uint8_t* outPlanes[1] = {out};
    int done = swr_convert(sourceConverter_, outPlanes, room, in.data(), count);
    if (done < 0) {
        pending_.resize(at);
        return fail(kErrorCodec);
    }
    const std::size_t samples = static_cast<std::size_t>(done) * channels;
    if (packed24) {
        // The top three bytes of each 32-bit sample.
        pending_.resize(at + samples * 3);
        std::uint8_t* dst = pending_.data() + at;
        for (std::size_t i = 0; i < samples; ++i, dst += 3)
            std::memcpy(dst, wide.data() + i * 4 + 1, 3);
    } else {
        pending_.resize(at + samples * static_cast<std::size_t>(outBytes));
    }
    return true;
}

// Receives one frame from the decoder, feeding it packets as needed.
// Returns 1 with a frame, 0 when the decoder is drained, -1 on failure.
int DecodeStream::receiveFrame() {
    while (true) {
        int rc = avcodec_receive_frame(codec_, frame_);
        if (rc == 0) return 1;
        if (rc == AVERROR_EOF) return 0;
        // A damaged frame is dropped as players do; the stream goes on.
        if (rc == AVERROR_INVALIDDATA) continue;
        if (rc != AVERROR(EAGAIN)) {
            fail(kErrorCodec);
            return -1;
        }
        if (demuxDone_) {
            avcodec_send_packet(codec_, nullptr);
            continue;
        }
        rc = av_read_frame(format_, packet_);
        if (rc < 0) {
            demuxDone_ = true;
            continue;
        }
        if (packet_->stream_index == streamIndex_) {
            rc = avcodec_send_packet(codec_, packet_);
            if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA) {
                av_packet_unref(packet_);
                fail(kErrorCodec);
                return -1;
            }
        }
        av_packet_unref(packet_);
    }
}

// Decodes until at least `wanted` bytes are pending or the stream has ended.
bool DecodeStream::fill(std::size_t wanted) {
    if (pendingOffset_ > 0) {
        // Drop what was delivered, so the buffer stays the size of one block and a frame.
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(pendingOffset_));
        pendingOffset_ = 0;
    }
    if (broken_) return fail(kErrorCodec);
    while (pendingBytes() < wanted && !decoderDone_) {
        int got = receiveFrame();
        if (got < 0) {
            broken_ = true;
            return false;
        }
        if (got == 0) {
            decoderDone_ = true;
            if (!drainResampler()) return false;
            break;
        }
        if (!sawFirstFrame_) {
            sawFirstFrame_ = true;
            firstPts_ = frame_->best_effort_timestamp;
        }
        bool ok = appendFrame(0);
        av_frame_unref(frame_);
        if (!ok) return false;
    }
    if (decoderDone_) {
        // The whole stream is known now: the length is what was decoded.
        length_ = position_ + pendingBytes();
        lengthExact_ = true;
    }
    return true;
}

std::uint64_t DecodeStream::estimateLength() const {
    const AVStream* st = format_->streams[streamIndex_];
    // FFmpeg gives Musepack 8 durations only in coarse units; its stream header counts samples.
    if (std::strcmp(format_->iformat->name, "mpc8") == 0) {
        auto samples = musepack8SampleCount(path_);
        if (samples && *samples > 0) return *samples * frameBytes_;
    }
    bool hasDuration = st->duration != AV_NOPTS_VALUE && st->duration > 0;
    if (hasDuration && container_ && container_->exactLength) {
        std::int64_t samples =
            av_rescale_q(st->duration, st->time_base, {1, static_cast<int>(info_.rate)});
        return static_cast<std::uint64_t>(samples) * frameBytes_;
    }
    double seconds = 0;
    if (hasDuration)
        seconds = static_cast<double>(st->duration) * av_q2d(st->time_base);
    else if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0)
        seconds = static_cast<double>(format_->duration) / AV_TIME_BASE;
    return static_cast<std::uint64_t>(std::llround(seconds * info_.rate)) * frameBytes_;
}

void DecodeStream::resetDecoding() {
    avcodec_flush_buffers(codec_);
    if (resampler_) swr_init(resampler_);
    pending_.clear();
    pendingOffset_ = 0;
    demuxDone_ = false;
    decoderDone_ = false;
    broken_ = false;
}

// Reopens the source and decodes from its start, dropping everything before `target`:
// slow, but exact for every format, and for streams whose format changes midway.
bool DecodeStream::seekByDecodingFromStart(std::uint64_t target) {
    closeDecoder();
    if (!openDecoder()) return false;
    resetDecoding();
    const std::uint64_t targetBytes = target * frameBytes_;
    std::uint64_t dropped = 0;  // bytes decoded before those pending
    while (dropped + pending_.size() <= targetBytes && !decoderDone_) {
        dropped += pending_.size();
        pending_.clear();
        int got = receiveFrame();
        if (got < 0) return false;
        if (got == 0) {
            decoderDone_ = true;
            if (!drainResampler()) return false;
            continue;
        }
        bool ok = appendFrame(0);
        av_frame_unref(frame_);
        if (!ok) return false;
    }
    const std::uint64_t reached = dropped + pending_.size();
    const std::uint64_t skip = std::min(targetBytes, reached) - dropped;
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(skip));
    position_ = dropped + skip;
    if (decoderDone_) {
        length_ = reached;
        lengthExact_ = true;
    }
    // Beyond the end: the stream is left at its end.
    if (reached < targetBytes) return fail(kErrorPosition);
    return true;
}

// Seeks the demuxer a little before `target` and decodes up to it, using the frames'
// timestamps to know where they are. Returns false when the timestamps cannot be trusted.
bool DecodeStream::seekByTimestamp(std::uint64_t target) {
    const AVStream* st = format_->streams[streamIndex_];
    std::int64_t rate = info_.rate;
    // Lossy decoders need a few frames of history to produce the same samples again.
    std::int64_t preroll =
        container_ && container_->lossless ? 0 : std::max<std::int64_t>(rate / 2, 16384);
    std::int64_t from = static_cast<std::int64_t>(target) - preroll;
    // Near the start, decoding from the start is as cheap and sidesteps the encoder delay.
    // Timestamps say nothing exact about the output once the format has changed.
    if (from <= 0 || !container_ || !container_->timestampSeek || formatChanged_) return false;
    std::int64_t ts = firstPts_ + av_rescale_q(from, {1, static_cast<int>(rate)}, st->time_base);
    if (avformat_seek_file(format_, streamIndex_, std::numeric_limits<std::int64_t>::min(), ts, ts,
                           0) < 0)
        return false;
    resetDecoding();
    while (true) {
        int got = receiveFrame();
        if (got <= 0) {
            // Ended before reaching the target: only valid when the target is the very end.
            if (got == 0 && lengthExact_ && target * frameBytes_ >= length_) {
                decoderDone_ = true;
                position_ = length_;
                return true;
            }
            return false;
        }
        std::int64_t pts = frame_->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) return false;
        if (frame_->sample_rate != static_cast<int>(info_.rate)) {
            formatChanged_ = true;
            return false;
        }
        std::int64_t start =
            av_rescale_q(pts - firstPts_, st->time_base, {1, static_cast<int>(rate)});
        std::int64_t n = frame_->nb_samples;
        if (start > static_cast<std::int64_t>(target)) return false;  // landed past the target
        if (start + n <= static_cast<std::int64_t>(target)) {
            av_frame_unref(frame_);
            continue;
        }
        bool ok = appendFrame(static_cast<int>(static_cast<std::int64_t>(target) - start));
        av_frame_unref(frame_);
        if (!ok) return false;
        position_ = target * frameBytes_;
        return true;
    }
}

std::int32_t DecodeStream::read(void* buffer, std::uint32_t length) {
    length = std::min<std::uint32_t>(length, std::numeric_limits<std::int32_t>::max());
    std::size_t wanted = length - length % frameBytes_;
    if (!fill(wanted)) return -1;
    std::size_t n = std::min(wanted, pendingBytes());
    // Nothing pending may mean no buffer at all: copy only what there is.
    if (n > 0) std::memcpy(buffer, pending_.data() + pendingOffset_, n);
    pendingOffset_ += n;
    position_ += n;
    if (n == 0 && wanted > 0) return fail(kErrorEnded), 0;
    setError(kOk);
    return static_cast<std::int32_t>(n);
}

bool DecodeStream::hasData() {
    if (pendingBytes() == 0 && !fill(1)) return false;
    return pendingBytes() > 0;
}

bool DecodeStream::seek(std::uint64_t bytes) {
    std::uint64_t target = bytes / frameBytes_;
    if (lengthExact_ && target * frameBytes_ > length_) return fail(kErrorPosition);
    // Within what is already decoded: just move the read point.
    std::uint64_t pendingStart = position_ - pendingOffset_;
    if (target * frameBytes_ >= pendingStart &&
        target * frameBytes_ <= pendingStart + pending_.size()) {
        pendingOffset_ = static_cast<std::size_t>(target * frameBytes_ - pendingStart);
        position_ = target * frameBytes_;
        return true;
    }
    if (!seekByTimestamp(target) && !seekByDecodingFromStart(target)) return false;
    if (!lengthExact_ && position_ > length_) length_ = position_;
    return true;
}

}  // namespace engine::detail
