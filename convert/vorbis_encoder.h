#pragma once

// Ogg Vorbis encoder on libvorbisenc and libogg, used the way the converter drives an outside
// encoder: open with a channel count, a sample rate and a quality, write interleaved 16-bit
// samples and get back the Ogg bytes made so far, close and get the last bytes. Every call
// answers with a code, 0 meaning success; the caller turns codes into its own messages.
// Each stream gets a random serial number, so that streams joined later do not collide.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What the encoder is opened with.
struct VorbisSettings {
    int channels = 2;
    int sampleRate = 44100;
    float quality = 0.4f;  // 0.1 .. 1.0, libvorbis's VBR quality
};

namespace vorbis_error {
inline constexpr int kNone = 0;
inline constexpr int kBadChannels = 1;   // not 1..255
inline constexpr int kBadQuality = 2;    // outside 0.1 .. 1.0
inline constexpr int kUnsupported = 3;   // libvorbis has no mode for this rate and quality
inline constexpr int kSetupFailed = 4;   // libvorbis or libogg refused to start the stream
inline constexpr int kNotOpen = 5;       // write or close without a successful open
inline constexpr int kPartialFrame = 6;  // a sample count that is not whole frames
inline constexpr int kEncodeFailed = 7;  // the analysis or the paging failed
}  // namespace vorbis_error

class VorbisEncoder {
public:
    using Bytes = std::vector<std::uint8_t>;

    VorbisEncoder();
    ~VorbisEncoder();
    VorbisEncoder(const VorbisEncoder&) = delete;
    VorbisEncoder& operator=(const VorbisEncoder&) = delete;

    // Starts a stream; its header pages come out with the first write (or with close). The
    // comment header holds `comments` ("NAME=value" fields).
    int open(const VorbisSettings& settings, const std::vector<std::string>& comments = {});
    // Encodes `count` 16-bit samples (a stereo frame counts 2). `out` is replaced by the Ogg
    // pages completed so far, often none.
    int write(const std::int16_t* samples, std::size_t count, Bytes& out);
    // Ends the stream: `out` gets the last pages, whose granule position holds the exact
    // sample count. The encoder can be opened again afterwards.
    int close(Bytes& out);

    bool isOpen() const { return state_ != nullptr; }
    std::uint32_t serialNumber() const { return serial_; }

private:
    struct State;
    // Runs the analysis on what has been handed in and pages the packets into `out`.
    int drain(Bytes& out);
    // Hands whole frames to the analysis, de-interleaved to floats.
    void analyse(const std::int16_t* samples, std::size_t frames);

    std::unique_ptr<State> state_;
    Bytes pending_;  // header pages not yet handed out
    std::uint32_t serial_ = 0;
};
