#include "convert/lame_encoder.h"

#include <lame/lame.h>

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>

namespace {

static_assert(std::endian::native == std::endian::little, "PCM is handed to LAME as it is");

// Frames per call to LAME, and the output room LAME asks for that many (1.25 x n + 7200).
constexpr std::size_t kPieceFrames = 4096;
constexpr std::size_t kPieceOutputBytes = kPieceFrames * 5 / 4 + 7200;

// The presets by their traditional numbers. The first fifteen name an algorithm quality or a
// native preset of the same meaning; the thousands are the old named presets, now ABR at their
// bit rates (the rate and channel mode stay the settings').
using BitRate = LamePresetMapping::BitRate;
constexpr LamePresetMapping kPresets[] = {
    {0, 0, 5, BitRate::None},               // normal quality
    {1, 0, 9, BitRate::None},               // low quality
    {2, 0, 2, BitRate::None},               // high quality
    {3, 56, -1, BitRate::None},             // voice quality: ABR 56
    {4, R3MIX, -1, BitRate::None},          // r3mix
    {5, 0, 0, BitRate::None},               // very high quality
    {6, STANDARD, -1, BitRate::None},       // standard (V2)
    {7, STANDARD_FAST, -1, BitRate::None},  // fast standard
    {8, EXTREME, -1, BitRate::None},        // extreme (V0)
    {9, EXTREME_FAST, -1, BitRate::None},   // fast extreme
    {10, INSANE, -1, BitRate::None},        // insane (CBR 320)
    {11, 0, -1, BitRate::Abr},              // ABR at the chosen bit rate
    {12, 0, -1, BitRate::Cbr},              // CBR at the chosen bit rate
    {13, MEDIUM, -1, BitRate::None},        // medium (V4)
    {14, MEDIUM_FAST, -1, BitRate::None},   // fast medium
    {1000, 16, -1, BitRate::None},          // phone
    {2000, 24, -1, BitRate::None},          // short wave
    {3000, 40, -1, BitRate::None},          // AM
    {4000, 112, -1, BitRate::None},         // FM
    {5000, 56, -1, BitRate::None},          // voice
    {6000, 112, -1, BitRate::None},         // radio
    {7000, 112, -1, BitRate::None},         // tape
    {8000, 160, -1, BitRate::None},         // hi-fi
    {9000, 192, -1, BitRate::None},         // CD
    {10000, 256, -1, BitRate::None},        // studio
};

// LAME's report hooks have no user pointer: the open in progress names where errors go.
thread_local std::string* gRefusal = nullptr;

void keepError(const char* format, va_list args) {
    if (!gRefusal) return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    std::string line(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    if (line.empty()) return;
    if (!gRefusal->empty()) *gRefusal += "; ";
    *gRefusal += line;
}

void ignoreReport(const char*, va_list) {}

MPEG_mode nativeMode(LameChannelMode mode) {
    return static_cast<MPEG_mode>(mode == LameChannelMode::Stereo        ? STEREO
                                  : mode == LameChannelMode::JointStereo ? JOINT_STEREO
                                  : mode == LameChannelMode::DualChannel ? DUAL_CHANNEL
                                                                         : MONO);
}

// Every lame_set_* call in one place: any refusal fails the open.
bool configure(lame_global_flags* g, const LameSettings& s) {
    const int channels = s.channels();
    bool ok =
        lame_set_in_samplerate(g, s.sampleRate) == 0 &&
        lame_set_out_samplerate(g, s.sampleRate) == 0 && lame_set_num_channels(g, channels) == 0 &&
        lame_set_mode(g, nativeMode(s.mode)) == 0 && lame_set_extension(g, s.privateBit) == 0 &&
        lame_set_error_protection(g, s.crc) == 0 && lame_set_copyright(g, s.copyright) == 0 &&
        lame_set_original(g, s.original) == 0 && lame_set_emphasis(g, 0) == 0 &&
        lame_set_bWriteVbrTag(g, s.writeVbrHeader) == 0 &&
        lame_set_disable_reservoir(g, s.noBitReservoir) == 0 &&
        lame_set_strict_ISO(g, s.strictIso) == 0 && lame_set_quality(g, s.quality) == 0;
    if (!ok) return false;
    lame_set_write_id3tag_automatic(g, 0);  // tags are ours, written after the row

    if (!s.vbr) {
        ok = lame_set_VBR(g, vbr_off) == 0 && lame_set_brate(g, s.bitRate) == 0;
    } else if (s.vbrMethod == LameVbrMethod::Abr) {
        ok = lame_set_VBR(g, vbr_abr) == 0 &&
             lame_set_VBR_mean_bitrate_kbps(g, s.abrBitRate / 1000) == 0;
    } else {
        ok = lame_set_VBR(g, vbr_default) == 0 && lame_set_VBR_q(g, s.vbrQuality) == 0;
    }
    if (s.vbr)
        ok = ok && lame_set_VBR_min_bitrate_kbps(g, s.bitRate) == 0 &&
             lame_set_VBR_max_bitrate_kbps(g, s.maxBitRate) == 0;
    if (!ok) return false;

    if (s.preset == kLamePresetNone) return true;
    const LamePresetMapping* p = lamePresetMapping(s.preset);
    if (!p) return false;
    if (p->quality >= 0 && lame_set_quality(g, p->quality) != 0) return false;
    // lame_set_preset answers with the preset it resolved the number to; all of ours are known.
    if (p->nativePreset != 0) lame_set_preset(g, p->nativePreset);
    switch (p->bitRate) {
        case BitRate::Abr:
            return lame_set_VBR(g, vbr_abr) == 0 &&
                   lame_set_VBR_mean_bitrate_kbps(g, s.presetBitRate) == 0;
        case BitRate::Cbr:
            return lame_set_VBR(g, vbr_off) == 0 && lame_set_brate(g, s.presetBitRate) == 0;
        case BitRate::None:
            break;
    }
    return true;
}

}  // namespace

const LamePresetMapping* lamePresetMapping(int preset) {
    for (const auto& p : kPresets)
        if (p.preset == preset) return &p;
    return nullptr;
}

LameEncoder::~LameEncoder() {
    close();
}

int LameEncoder::open(const LameSettings& settings) {
    close();
    refusal_.clear();
    lame_ = lame_init();
    if (!lame_) return kLameCannotStart;
    lame_set_errorf(lame_, keepError);
    lame_set_msgf(lame_, ignoreReport);
    lame_set_debugf(lame_, ignoreReport);
    channels_ = settings.channels();
    gRefusal = &refusal_;
    int status = kLameOk;
    if (!configure(lame_, settings))
        status = kLameSettingRefused;
    else if (lame_init_params(lame_) < 0)
        status = kLameRefused;
    gRefusal = nullptr;
    if (status != kLameOk) {
        close();
        return status;
    }
    output_.reserve(kPieceOutputBytes * 4);
    return kLameOk;
}

int LameEncoder::encode(const std::uint8_t* pcm, std::size_t bytes) {
    output_.clear();
    if (!lame_) return kLameNotOpen;
    const std::size_t frameBytes = 2 * static_cast<std::size_t>(channels_);
    std::size_t frames = bytes / frameBytes;
    auto* samples = reinterpret_cast<const short*>(pcm);
    while (frames > 0) {
        const std::size_t n = std::min(frames, kPieceFrames);
        const std::size_t used = output_.size();
        output_.resize(used + kPieceOutputBytes);
        int written =
            channels_ == 2
                ? lame_encode_buffer_interleaved(lame_, const_cast<short*>(samples),
                                                 static_cast<int>(n), output_.data() + used,
                                                 static_cast<int>(kPieceOutputBytes))
                : lame_encode_buffer(lame_, samples, nullptr, static_cast<int>(n),
                                     output_.data() + used, static_cast<int>(kPieceOutputBytes));
        if (written < 0) {
            output_.resize(used);
            return written;
        }
        output_.resize(used + static_cast<std::size_t>(written));
        samples += n * static_cast<std::size_t>(channels_);
        frames -= n;
    }
    return kLameOk;
}

int LameEncoder::flush() {
    output_.clear();
    if (!lame_) return kLameNotOpen;
    output_.resize(kPieceOutputBytes);
    int written = lame_encode_flush(lame_, output_.data(), static_cast<int>(kPieceOutputBytes));
    output_.resize(written < 0 ? 0 : static_cast<std::size_t>(written));
    return written < 0 ? written : kLameOk;
}

std::vector<std::uint8_t> LameEncoder::vbrFrame() const {
    if (!lame_) return {};
    std::vector<std::uint8_t> frame(lame_get_lametag_frame(lame_, nullptr, 0));
    if (frame.empty()) return frame;
    std::size_t n = lame_get_lametag_frame(lame_, frame.data(), frame.size());
    frame.resize(n <= frame.size() ? n : 0);
    return frame;
}

int LameEncoder::encoderDelay() const {
    return lame_ ? lame_get_encoder_delay(lame_) : 0;
}

int LameEncoder::encoderPadding() const {
    return lame_ ? lame_get_encoder_padding(lame_) : 0;
}

void LameEncoder::close() {
    if (lame_) lame_close(lame_);
    lame_ = nullptr;
    output_.clear();
}
