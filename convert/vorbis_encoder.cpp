/*
 * Wraps libvorbisenc and libogg so that a stream is started, fed and ended through three calls
 * that each return a code. open builds the libvorbis and libogg state in a local State, makes the
 * three header pages into pending_, and only then moves the State into state_. write and close
 * first swap pending_ into the caller's buffer, so the header pages lead whichever call comes
 * first. write and close both go through drain, which turns finished blocks into packets and then
 * pages. close always drops state_, so the next call must be open.
 */
#include "convert/vorbis_encoder.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <random>

// The flags record which libvorbis and libogg parts were initialised, so that a State given up
// halfway through open clears only those.
struct VorbisEncoder::State {
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state stream;
    int channels = 0;
    bool dspReady = false;
    bool blockReady = false;
    bool streamReady = false;

    State() {
        vorbis_info_init(&info);
        vorbis_comment_init(&comment);
    }
    // Clears in the reverse order of setup: the stream, then the block, then the DSP state, then
    // the comment and info that the constructor set up.
    ~State() {
        if (streamReady) ogg_stream_clear(&stream);
        if (blockReady) vorbis_block_clear(&block);
        if (dspReady) vorbis_dsp_clear(&dsp);
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
    }
};

namespace {

// An Ogg page is its header bytes followed by its body bytes, appended to the end of the caller's
// buffer.
void appendPage(const ogg_page& page, VorbisEncoder::Bytes& out) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

VorbisEncoder::VorbisEncoder() = default;
VorbisEncoder::~VorbisEncoder() = default;

int VorbisEncoder::open(const VorbisSettings& settings, const std::vector<std::string>& fields) {
    // Reopening drops any earlier stream and its unsent header pages. If any check below fails,
    // the encoder is left closed.
    state_.reset();
    pending_.clear();
    if (settings.channels < 1 || settings.channels > 255) return vorbis_error::kBadChannels;
    // The combo's tenths arrive as floats: allow for their rounding.
    if (!(settings.quality >= 0.0999f && settings.quality <= 1.0001f))
        return vorbis_error::kBadQuality;
    if (settings.sampleRate < 1) return vorbis_error::kUnsupported;

    // Until the move into state_, a failure destroys this State, which clears whatever was set up
    // so far.
    auto state = std::make_unique<State>();
    state->channels = settings.channels;
    int r = vorbis_encode_init_vbr(&state->info, settings.channels, settings.sampleRate,
                                   settings.quality);
    if (r == OV_EIMPL || r == OV_EINVAL) return vorbis_error::kUnsupported;
    if (r != 0) return vorbis_error::kSetupFailed;
    if (vorbis_analysis_init(&state->dsp, &state->info) != 0) return vorbis_error::kSetupFailed;
    state->dspReady = true;
    if (vorbis_block_init(&state->dsp, &state->block) != 0) return vorbis_error::kSetupFailed;
    state->blockReady = true;

    // libogg takes an int serial number, so the random 32-bit value is cast and may become
    // negative there. serialNumber() reports the unsigned value.
    serial_ = std::random_device{}();
    if (ogg_stream_init(&state->stream, static_cast<int>(serial_)) != 0)
        return vorbis_error::kSetupFailed;
    state->streamReady = true;

    // The comments go into their header here, so the finished file needs no rewrite for them.
    for (const std::string& field : fields) vorbis_comment_add(&state->comment, field.c_str());
    ogg_packet id, comments, setup;
    if (vorbis_analysis_headerout(&state->dsp, &state->comment, &id, &comments, &setup) != 0)
        return vorbis_error::kSetupFailed;
    if (ogg_stream_packetin(&state->stream, &id) != 0 ||
        ogg_stream_packetin(&state->stream, &comments) != 0 ||
        ogg_stream_packetin(&state->stream, &setup) != 0)
        return vorbis_error::kSetupFailed;
    // The identification header alone on the first page, the other two on pages of their own,
    // as decoders and tag editors expect.
    ogg_page page;
    while (ogg_stream_flush(&state->stream, &page) != 0) appendPage(page, pending_);
    // Success is published only here. isOpen() therefore stays false on every failure path.
    state_ = std::move(state);
    return vorbis_error::kNone;
}

int VorbisEncoder::write(const std::int16_t* samples, std::size_t count, Bytes& out) {
    out.clear();
    if (!state_) return vorbis_error::kNotOpen;
    const auto channels = static_cast<std::size_t>(state_->channels);
    if (count % channels != 0) return vorbis_error::kPartialFrame;
    // pending_ gets the cleared buffer, so the header pages are handed out only once. After a
    // kPartialFrame return they are still waiting.
    out.swap(pending_);
    const std::size_t frames = count / channels;
    // libvorbis counts frames in an int: hand large writes over in pieces.
    constexpr std::size_t kPiece = 1 << 16;
    // For example, 300000 stereo samples are 150000 frames, analysed as 65536, 65536 and 18928. A
    // count of 0 runs no piece and returns only any pending header pages.
    for (std::size_t done = 0; done < frames; done += kPiece) {
        const std::size_t n = std::min(kPiece, frames - done);
        analyse(samples + done * channels, n);
        int r = drain(out);
        if (r != vorbis_error::kNone) return r;
    }
    return vorbis_error::kNone;
}

void VorbisEncoder::analyse(const std::int16_t* samples, std::size_t frames) {
    const auto channels = static_cast<std::size_t>(state_->channels);
    float** buffer = vorbis_analysis_buffer(&state_->dsp, static_cast<int>(frames));
    // Maps the int16 range onto floats: -32768 becomes -1.0 and 32767 becomes just under 1.0.
    constexpr float kScale = 1.0f / 32768.0f;
    // Stereo has its own loop. Any other count writes each channel's plane by striding through the
    // interleaved samples.
    if (channels == 2) {
        float* left = buffer[0];
        float* right = buffer[1];
        for (std::size_t i = 0; i < frames; ++i) {
            left[i] = samples[2 * i] * kScale;
            right[i] = samples[2 * i + 1] * kScale;
        }
    } else {
        for (std::size_t c = 0; c < channels; ++c) {
            float* plane = buffer[c];
            for (std::size_t i = 0; i < frames; ++i) plane[i] = samples[i * channels + c] * kScale;
        }
    }
    // Only fails for a count beyond the buffer just asked for.
    vorbis_analysis_wrote(&state_->dsp, static_cast<int>(frames));
}

int VorbisEncoder::close(Bytes& out) {
    out.clear();
    if (!state_) return vorbis_error::kNotOpen;
    out.swap(pending_);
    // A write of 0 frames marks the end of the stream, so drain also gets the final partial block.
    // If the analysis refuses, the code is kEncodeFailed and no pages are flushed.
    int r = vorbis_analysis_wrote(&state_->dsp, 0) == 0 ? drain(out) : vorbis_error::kEncodeFailed;
    if (r == vorbis_error::kNone) {
        ogg_page page;
        while (ogg_stream_flush(&state_->stream, &page) != 0) appendPage(page, out);
    }
    // Dropped whatever the result, so a failed close still leaves the encoder closed and ready to
    // be opened again.
    state_.reset();
    return r;
}

int VorbisEncoder::drain(Bytes& out) {
    State& s = *state_;
    ogg_packet packet;
    ogg_page page;
    // Each analysed block goes through the bitrate manager before its packets come out.
    // ogg_stream_pageout hands over only full pages, and close flushes the rest. On failure, `out`
    // keeps the pages made before it.
    while (vorbis_analysis_blockout(&s.dsp, &s.block) == 1) {
        if (vorbis_analysis(&s.block, nullptr) != 0 || vorbis_bitrate_addblock(&s.block) != 0)
            return vorbis_error::kEncodeFailed;
        while (vorbis_bitrate_flushpacket(&s.dsp, &packet) == 1) {
            if (ogg_stream_packetin(&s.stream, &packet) != 0) return vorbis_error::kEncodeFailed;
            while (ogg_stream_pageout(&s.stream, &page) != 0) appendPage(page, out);
        }
    }
    return vorbis_error::kNone;
}
