#pragma once

// One source file decoded to interleaved 16-bit PCM at its own rate (more than two channels
// mixed down to two), or in the source's own channels and sample type, with sample-accurate seeking and a length that becomes exact once the end
// has been decoded. Not thread-safe: its owner serialises the calls.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/engine.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace engine::detail {

struct ContainerInfo;

class DecodeStream {
public:
    // Opens and checks the file, decoding its first frame; nullptr with the error set on failure.
    static std::unique_ptr<DecodeStream> open(const std::filesystem::path& path,
                                              std::uint32_t flags);
    ~DecodeStream();
    DecodeStream(const DecodeStream&) = delete;
    DecodeStream& operator=(const DecodeStream&) = delete;

    const ChannelInfo& info() const { return info_; }
    std::uint32_t frameBytes() const { return frameBytes_; }
    // Bytes delivered so far, and the length (an estimate until the end has been decoded).
    std::uint64_t position() const { return position_; }
    std::uint64_t length() const { return length_; }
    bool lengthExact() const { return lengthExact_; }

    // Copies up to `length` bytes (whole frames) into `buffer`; the count, 0 once ended
    // (error kErrorEnded when something was asked for), -1 on failure.
    std::int32_t read(void* buffer, std::uint32_t length);
    // True while data remain.
    bool hasData();
    // The next byte delivered is the one at `bytes`, rounded down to a frame.
    bool seek(std::uint64_t bytes);

private:
    DecodeStream() = default;
    bool openDecoder();
    bool setUpResampler();
    bool appendFrame(int skip);
    // A stream may change its layout, sample format or rate between frames (concatenated
    // files, chained Ogg, damage): the converter follows every frame to the output format.
    bool frameMatchesConverter() const;
    bool followFrameFormat();
    bool drainResampler();
    bool appendConverted(int skip, int count);
    // The source-format mode (kStreamSourceFormat): its layout, and its frames appended as is.
    void describeSourceFormat();
    bool appendSourceFrame(int skip);
    int receiveFrame();
    bool fill(std::size_t wanted);
    std::uint64_t estimateLength() const;
    void resetDecoding();
    bool seekByDecodingFromStart(std::uint64_t target);
    bool seekByTimestamp(std::uint64_t target);
    void closeDecoder();
    std::size_t pendingBytes() const { return pending_.size() - pendingOffset_; }

    std::filesystem::path path_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    SwrContext* resampler_ = nullptr;
    // What the frames fed to the converter look like; a frame that differs rebuilds it.
    struct FrameFormat {
        int rate = 0;
        int sampleFormat = -1;
        int channels = 0;
        std::uint64_t mask = 0;  // channel mask, 0 for unspecified orders
    };
    FrameFormat converterInput_;
    bool formatChanged_ = false;  // seen to change: timestamps no longer tell output positions
    SwrContext* sourceConverter_ = nullptr;  // the source-format mode's planar to interleaved
    FrameFormat sourceInput_;                // what sourceConverter_ was built for
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    int streamIndex_ = -1;
    const ContainerInfo* container_ = nullptr;

    ChannelInfo info_;
    std::uint32_t frameBytes_ = 0;  // bytes of one output sample frame

    std::vector<std::uint8_t> pending_;  // decoded PCM not yet delivered
    std::size_t pendingOffset_ = 0;
    std::uint64_t position_ = 0;  // bytes delivered so far
    std::uint64_t length_ = 0;
    bool lengthExact_ = false;
    bool demuxDone_ = false;    // no more packets
    bool decoderDone_ = false;  // decoder drained: nothing more will come
    bool broken_ = false;       // decoding failed: the stream delivers nothing more

    // The timestamp of the first decoded frame: sample 0.
    std::int64_t firstPts_ = 0;
    bool sawFirstFrame_ = false;
};

}  // namespace engine::detail
