#pragma once

// MPEG-1, MPEG-2 and MPEG-2.5 audio (Layer I, II, III) stream info: finds the first frame that a
// second valid frame follows, reads a Xing or VBRI header from it, otherwise takes the stream as
// constant bit rate.

#include <array>
#include <cstdint>
#include <string>

#include "readers/stream_reader.h"
#include "tags/id3v1.h"
#include "tags/id3v2.h"

class TMPEGaudio : public StreamInfoReader {
public:
    struct Frame {
        bool found = false;
        std::int64_t position = 0;
        std::uint16_t size = 0;
        std::array<std::uint8_t, 4> header{};
        std::uint8_t versionId = 1;  // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
        std::uint8_t layerId = 0;    // 0 reserved, 1 Layer III, 2 Layer II, 3 Layer I
        std::uint16_t bitRateIndex = 0;
        std::uint16_t sampleRateIndex = 3;
        bool paddingBit = false;
        std::uint8_t modeId = 4;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
        std::uint8_t emphasisId = 2;
    };
    struct Vbr {
        bool found = false;
        std::array<char, 4> id{};  // "Xing", "Info" (the same frame on a CBR stream) or "VBRI"
        std::int64_t frames = 0;
        std::int64_t bytes = 0;
        // From the LAME extension of a Xing/Info frame: samples per channel the encoder put in
        // front of the audio and after it, which gapless decoders drop.
        int encoderDelay = 0;
        int encoderPadding = 0;
    };

    // Size of the blocks the frame search reads; candidates lie in the first half of a block.
    static constexpr std::size_t kBlockSize = 3458;

    bool readFile(const std::filesystem::path& path) override;
    bool isValid() const override;
    double durationSeconds() const override;
    std::uint64_t fileSize() const override { return fileSize_; }
    // Exact with a Xing, Info or VBRI frame count; from the bit rate without one.
    LengthPromise promisedLength() const override {
        return {durationSeconds(), vbr_.found && vbr_.frames > 0};
    }

    std::uint16_t bitRateKbps() const;
    std::uint16_t sampleRateHz() const;
    Caption channelModeText() const;
    const Frame& frame() const { return frame_; }
    const Vbr& vbr() const { return vbr_; }
    std::int64_t audioStart() const { return audioStart_; }
    std::int64_t audioEnd() const { return audioEnd_; }

    // Whether four bytes form a header this reader accepts (free format is refused).
    static bool isValidHeader(const std::uint8_t* b);

private:
    void reset();
    bool searchBlock(const std::uint8_t* block, std::size_t length);
    void readVbr(const std::uint8_t* block, std::size_t length, std::size_t p);
    int coefficient() const;

    TID3v1 id3v1_;
    TID3v2 id3v2_;
    std::uint64_t fileSize_ = 0;
    Vbr vbr_;
    Frame frame_;
    std::int64_t audioStart_ = 0;
    std::int64_t audioEnd_ = 0;
};
