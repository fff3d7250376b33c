#pragma once

// M4A (AAC-LC) outputs through FFmpeg's aac encoder and its "ipod" muxer: the source's rate
// where AAC has it (else 48 kHz), mono or stereo, at the settings' bit rate, with the moov atom
// in front of the audio. The encoder's delay is recorded twice, as the edit list FFmpeg writes
// and as iTunes' iTunSMPB, so players trim it and the padding at the end. The source's tags
// follow as MP4 atoms.

#include <cstdint>
#include <string>
#include <vector>

#include "convert/row_writer.h"
#include "core/messages.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

class M4aWriter : public RowWriter {
public:
    ~M4aWriter() override;
    OpenResult open(const WriterContext& context) override;
    bool consume(std::uint8_t* block, std::size_t n) override;
    bool finish() override;
    void abandon() override;
    bool writeTags(const WriterContext& context) override;

private:
    bool encode(AudioPipeline::Bytes pcm);
    bool sendFrame(bool last);
    bool drainPackets();
    bool failed(MessageId step, int code);
    void release();

    Host* host_ = nullptr;
    std::string displayPath_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVStream* stream_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::vector<float> pending_;  // interleaved samples short of a whole frame
    std::int64_t samples_ = 0;    // per channel, as the source gave them
    std::int64_t delay_ = 0;
    bool headerWritten_ = false;
};
