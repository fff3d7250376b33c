/*
 * Encodes the converted PCM to AAC with FFmpeg and muxes it into an "ipod" (M4A) file. open builds
 * the codec context, then the format context and stream, opens the file, writes the header,
 * allocates one reusable frame and packet, and asks the pipeline for interleaved 32-bit floats.
 * consume and finish pass pipeline output to encode, which buffers it in pending_ and
 * deinterleaves each whole encoder frame into frame_'s planes; sendFrame and drainPackets carry
 * the packets to the muxer. finish sends the short tail, drains the encoder, writes the trailer
 * and closes the file, and writeTags then adds the atoms and an iTunSMPB built from delay_ and
 * samples_.
 */
#include "convert/m4a_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "convert/output_file.h"
#include "convert/output_tags.h"
#include "core/host.h"
#include "settings/converter_settings.h"
#include "tags/tag_model_render.h"

namespace {

// The settings' M4A bit rate is checked against these before anything is allocated.
constexpr int kLowestBitRate = 16;    // kbit/s
constexpr int kHighestBitRate = 320;  // kbit/s

// The rates an AAC stream signals by index; another source rate is resampled to 48 kHz.
std::uint32_t aacRate(std::uint32_t source) {
    // A linear match: a 44100 Hz source keeps 44100, while a 37800 Hz source gets 48000.
    for (std::uint32_t rate : {96000u, 88200u, 64000u, 48000u, 44100u, 32000u, 24000u, 22050u,
                               16000u, 12000u, 11025u, 8000u})
        if (rate == source) return rate;
    return 48000;
}

// av_strerror fills the zeroed buffer, so the returned string is always terminated.
std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace

M4aWriter::~M4aWriter() {
    release();
}

OpenResult M4aWriter::open(const WriterContext& context) {
    host_ = &context.host;
    displayPath_ = context.displayPath;
    const int kbps = context.settings.m4aBitRate;
    if (!bitRateInRange("M4A", kbps, kLowestBitRate, kHighestBitRate, *host_))
        return OpenResult::Failed;
    AudioSpec target;
    target.rate = aacRate(context.input().rate);
    // The target asks the pipeline for at most two channels, so a six-channel source is encoded as
    // stereo.
    target.channels = std::min(context.input().channels, 2u);
    // The pipeline hands over interleaved floats; encode and finish split them into the planes
    // that FLTP needs.
    target.type = SampleType::F32;

    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!codec) {
        host_->showMessage(MessageKind::Error, MessageId::NoAacEncoder);
        return OpenResult::Failed;
    }
    codec_ = avcodec_alloc_context3(codec);
    if (!codec_) {
        failed(MessageId::StepAacEncoder, AVERROR(ENOMEM));
        return OpenResult::Failed;
    }
    // FFmpeg's native aac encoder takes only planar float input.
    codec_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    codec_->sample_rate = static_cast<int>(target.rate);
    av_channel_layout_default(&codec_->ch_layout, static_cast<int>(target.channels));
    codec_->bit_rate = static_cast<std::int64_t>(kbps) * 1000;
    codec_->profile = FF_PROFILE_AAC_LOW;
    // With a time base of one over the rate, pts counts samples, and sendFrame advances it by
    // nb_samples.
    codec_->time_base = AVRational{1, static_cast<int>(target.rate)};
    // This puts the codec configuration into extradata, which the MP4 muxer needs.
    // avcodec_parameters_from_context copies it, so that copy has to come after avcodec_open2.
    codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (int r = avcodec_open2(codec_, codec, nullptr); r < 0) {
        failed(MessageId::StepOpenAacEncoder, r);
        return OpenResult::Failed;
    }
    // These are the priming samples that the encoder puts in front of the audio; writeTags
    // declares them as the gapless delay.
    delay_ = codec_->initial_padding;

    if (int r =
            avformat_alloc_output_context2(&format_, nullptr, "ipod", context.outputPath.c_str());
        r < 0) {
        failed(MessageId::StepOpenM4a, r);
        return OpenResult::Failed;
    }
    // Without it the muxer adds its own "©too" (Lavf...): the tags are only the model's.
    format_->flags |= AVFMT_FLAG_BITEXACT;
    stream_ = avformat_new_stream(format_, nullptr);
    // A failed allocation and a failed parameter copy are both reported as out of memory.
    if (!stream_ || avcodec_parameters_from_context(stream_->codecpar, codec_) < 0) {
        failed(MessageId::StepOpenM4a, AVERROR(ENOMEM));
        return OpenResult::Failed;
    }
    // This is only a request: avformat_write_header may change the stream's time base, which is
    // why drainPackets rescales every packet.
    stream_->time_base = codec_->time_base;
    // Unlike the other failures, a file that cannot be created stops the whole batch; AVUNERROR
    // turns the code back into the errno that reportOutputError takes.
    if (int r = avio_open(&format_->pb, context.outputPath.c_str(), AVIO_FLAG_WRITE); r < 0) {
        reportOutputError(displayPath_, OutputStep::Create, AVUNERROR(r), *host_);
        release();
        return OpenResult::StopBatch;
    }
    AVDictionary* options = nullptr;
    // The moov atom in front: a player or a server reads the index before the audio.
    av_dict_set(&options, "movflags", "+faststart", 0);
    const int r = avformat_write_header(format_, &options);
    av_dict_free(&options);
    if (r < 0) {
        failed(MessageId::StepWriteM4aHeader, r);
        return OpenResult::Failed;
    }
    // abandon uses this flag to decide whether a trailer can still be written.
    headerWritten_ = true;
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!frame_ || !packet_) {
        failed(MessageId::StepAacEncoder, AVERROR(ENOMEM));
        return OpenResult::Failed;
    }
    frame_->format = codec_->sample_fmt;
    frame_->sample_rate = codec_->sample_rate;
    av_channel_layout_copy(&frame_->ch_layout, &codec_->ch_layout);
    // frame_size is set by avcodec_open2. The buffer is allocated once at full size and reused for
    // every frame; only the tail frame lowers nb_samples.
    frame_->nb_samples = codec_->frame_size;
    frame_->pts = 0;
    if (av_frame_get_buffer(frame_, 0) < 0) {
        failed(MessageId::StepAacEncoder, AVERROR(ENOMEM));
        return OpenResult::Failed;
    }
    makePipeline(context, target, ScaleOrder::BeforeConversion);
    return OpenResult::Opened;
}

bool M4aWriter::consume(std::uint8_t* block, std::size_t n) {
    return encode(pipeline_->process(block, n));
}

// For stereo with a frame_size of 1024, frameFloats is 2048: with 5000 floats pending, two frames
// are sent and 904 floats stay for the next call. The byte count is rounded down to whole floats.
bool M4aWriter::encode(AudioPipeline::Bytes pcm) {
    auto [bytes, count] = pcm;
    const std::size_t floats = count / sizeof(float);
    if (floats == 0) return true;
    const std::size_t old = pending_.size();
    pending_.resize(old + floats);
    std::memcpy(pending_.data() + old, bytes, floats * sizeof(float));
    const auto channels = static_cast<std::size_t>(codec_->ch_layout.nb_channels);
    samples_ += static_cast<std::int64_t>(floats / channels);
    const auto frameFloats = static_cast<std::size_t>(codec_->frame_size) * channels;
    std::size_t used = 0;
    while (pending_.size() - used >= frameFloats) {
        // If the encoder still references the last buffer, this gives the frame a fresh one, so
        // the new samples do not overwrite data the encoder kept.
        if (av_frame_make_writable(frame_) < 0)
            return failed(MessageId::StepAacEncode, AVERROR(ENOMEM));
        for (std::size_t c = 0; c < channels; ++c) {
            auto* plane = reinterpret_cast<float*>(frame_->data[c]);
            for (int i = 0; i < codec_->frame_size; ++i)
                plane[i] = pending_[used + static_cast<std::size_t>(i) * channels + c];
        }
        frame_->nb_samples = codec_->frame_size;
        used += frameFloats;
        if (!sendFrame(false)) return false;
    }
    // The consumed prefix is erased once, after the loop, rather than after every frame.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
    return true;
}

// A null frame switches the encoder to draining; after that, receive calls end in AVERROR_EOF
// instead of EAGAIN.
bool M4aWriter::sendFrame(bool last) {
    if (int r = avcodec_send_frame(codec_, last ? nullptr : frame_); r < 0)
        return failed(MessageId::StepAacEncode, r);
    if (!last) frame_->pts += frame_->nb_samples;
    return drainPackets();
}

// Packets are received until the encoder needs more input or is empty. av_interleaved_write_frame
// takes the packet's data and leaves packet_ blank, so the same packet is reused.
bool M4aWriter::drainPackets() {
    for (;;) {
        int r = avcodec_receive_packet(codec_, packet_);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return failed(MessageId::StepAacEncode, r);
        packet_->stream_index = stream_->index;
        av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
        if (r = av_interleaved_write_frame(format_, packet_); r < 0)
            return failed(MessageId::StepWrite, r);
    }
}

bool M4aWriter::finish() {
    if (!encode(pipeline_->flush())) return false;
    // The last, shorter frame: the encoder marks its packet's duration so the end is trimmed.
    const auto channels = static_cast<std::size_t>(codec_->ch_layout.nb_channels);
    // Fewer than frame_size samples per channel remain: 300 pending stereo floats give n = 150.
    if (!pending_.empty()) {
        if (av_frame_make_writable(frame_) < 0)
            return failed(MessageId::StepAacEncode, AVERROR(ENOMEM));
        const int n = static_cast<int>(pending_.size() / channels);
        for (std::size_t c = 0; c < channels; ++c) {
            auto* plane = reinterpret_cast<float*>(frame_->data[c]);
            for (int i = 0; i < n; ++i)
                plane[i] = pending_[static_cast<std::size_t>(i) * channels + c];
        }
        frame_->nb_samples = n;
        pending_.clear();
        if (!sendFrame(false)) return false;
    }
    // Draining delivers the packets the encoder still holds back because of its lookahead.
    if (!sendFrame(true)) return false;
    if (int r = av_write_trailer(format_); r < 0) return failed(MessageId::StepWrite, r);
    // This is cleared right after the trailer so that a later abandon does not write a second one.
    headerWritten_ = false;
    // Closing flushes the buffered output, so an error here is reported as a failed write.
    if (int r = avio_closep(&format_->pb); r < 0) return failed(MessageId::StepWrite, r);
    release();
    return true;
}

bool M4aWriter::writeTags(const WriterContext& context) {
    TagModel model = withCredit(outputTagModel(context));
    // iTunes' gapless record: delay, padding and the length in samples, in hex.
    const std::int64_t frame = 1024;
    // The coded length is rounded up to whole 1024-sample frames. With a delay of 1024 and 44100
    // samples, 45124 rounds to 46080, which gives a padding of 956; the record then reads
    // 00000400, 000003BC and 000000000000AC44.
    const std::int64_t coded = (delay_ + samples_ + frame - 1) / frame * frame;
    char smpb[160];
    std::snprintf(smpb, sizeof smpb,
                  " 00000000 %08X %08X %016llX 00000000 00000000 00000000 00000000 00000000 "
                  "00000000 00000000 00000000",
                  static_cast<unsigned>(delay_), static_cast<unsigned>(coded - delay_ - samples_),
                  static_cast<unsigned long long>(samples_));
    // If writing the atoms fails, the result of tagSaveFailed is returned.
    return tagrender::writeMp4Atoms(context.outputPath, model, smpb) || tagSaveFailed(context);
}

void M4aWriter::abandon() {
    // This finishes a partly written file only if its header was written and the file is still
    // open.
    if (format_ && format_->pb && headerWritten_) av_write_trailer(format_);
    headerWritten_ = false;
    release();
}

// It releases everything and returns false, so callers can return its result directly.
bool M4aWriter::failed(MessageId step, int code) {
    host_->showMessage(
        MessageKind::Error,
        Message(MessageId::StepFailed, {{"file", displayPath_}, {"reason", errorText(code)}})
            .part("step", step));
    release();
    return false;
}

// Each free call sets its pointer to null and format_ and stream_ are reset here, so release can
// run more than once. The format context is freed only after its file is closed.
void M4aWriter::release() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    if (format_) {
        if (format_->pb) avio_closep(&format_->pb);
        avformat_free_context(format_);
    }
    format_ = nullptr;
    stream_ = nullptr;
    pipeline_.reset();
}
