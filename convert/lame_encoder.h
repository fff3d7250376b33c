#pragma once

// MP3 encoding on libmp3lame's own calls: a configuration record, then open, encode, flush and
// the VBR/Info frame that replaces the placeholder LAME writes as the first frame. Results are
// codes (0 for success); the writer turns them into messages.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct lame_global_struct;

// The channel modes by the numbers MP3 frame headers use.
enum class LameChannelMode { Stereo = 0, JointStereo = 1, DualChannel = 2, Mono = 3 };
enum class LameVbrMethod { Default = 0, Abr = 4 };

// Quality presets by their traditional numbers: 0..14, then 1000..10000 in steps of 1000.
inline constexpr int kLamePresetNone = -1;
inline constexpr int kLamePresetAbr = 11;
inline constexpr int kLamePresetCbr = 12;

struct LameSettings {
    int sampleRate = 44100;  // input and output: the PCM arrives at the output rate
    LameChannelMode mode = LameChannelMode::JointStereo;
    int mpegVersion = 1;   // 1 MPEG-1, 0 MPEG-2 (or 2.5); LAME takes it from the rate
    int bitRate = 32;      // kbit/s: the CBR rate, or the VBR minimum
    int maxBitRate = 320;  // kbit/s
    int preset = kLamePresetNone;
    int presetBitRate = 128;  // kbit/s, for the ABR and CBR presets
    bool privateBit = false;
    bool crc = false;
    bool copyright = false;
    bool original = true;
    // The Xing/Info frame: without it players get the length and seeking of VBR files wrong
    // and gapless decoders do not know the delay and padding.
    bool writeVbrHeader = true;
    bool vbr = false;
    int vbrQuality = 0;  // 0 (best) .. 9
    int abrBitRate = 0;  // bit/s
    LameVbrMethod vbrMethod = LameVbrMethod::Default;
    bool noBitReservoir = false;
    bool strictIso = true;
    int quality = 5;  // algorithm quality, 0 (best) .. 9 (fastest)

    int channels() const { return mode == LameChannelMode::Mono ? 1 : 2; }
};

// Result codes besides 0. The negative encode codes are LAME's own.
enum LameStatus : int {
    kLameOk = 0,
    kLameBufferTooSmall = -1,
    kLameNoMemory = -2,
    kLameNotInitialised = -3,
    kLamePsychoacousticFailed = -4,
    kLameCannotStart = -100,     // lame_init failed
    kLameSettingRefused = -101,  // a parameter was out of LAME's range
    kLameRefused = -102,         // LAME refused the combination of parameters
    kLameNotOpen = -103,
};

class LameEncoder {
public:
    LameEncoder() = default;
    ~LameEncoder();
    LameEncoder(const LameEncoder&) = delete;
    LameEncoder& operator=(const LameEncoder&) = delete;

    int open(const LameSettings& settings);
    // Interleaved signed 16-bit little-endian PCM in the settings' channel count, any amount;
    // it is passed to LAME in pieces so that the output buffer always suffices.
    int encode(const std::uint8_t* pcm, std::size_t bytes);
    // The last frames.
    int flush();
    // The MP3 bytes of the last encode or flush.
    const std::vector<std::uint8_t>& output() const { return output_; }
    // After flush: the VBR/Info frame to put over the first frame of the stream (empty when
    // the settings ask for none).
    std::vector<std::uint8_t> vbrFrame() const;
    void close();

    bool isOpen() const { return lame_ != nullptr; }
    int channels() const { return channels_; }
    // Delay and padding in samples per channel, as the VBR frame declares them.
    int encoderDelay() const;
    int encoderPadding() const;
    // What LAME said when it refused the settings (may be empty).
    const std::string& refusal() const { return refusal_; }

private:
    lame_global_struct* lame_ = nullptr;
    int channels_ = 2;
    std::vector<std::uint8_t> output_;
    std::string refusal_;
};

// The native settings that stand for a preset number: the table behind open().
struct LamePresetMapping {
    int preset;        // the traditional number
    int nativePreset;  // lame_set_preset value; 0: none
    int quality;       // algorithm quality to use; -1: keep the settings' own
    enum class BitRate { None, Abr, Cbr } bitRate;  // the ABR/CBR presets take presetBitRate
};
// The mapping for a preset number; nullptr for numbers that are no preset.
const LamePresetMapping* lamePresetMapping(int preset);
