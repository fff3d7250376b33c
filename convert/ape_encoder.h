#pragma once

// Monkey's Audio (.ape) compressor writing file version 3990. Used like the outside compressor
// library the conversion was made for: start with a PCM layout, a compression level and the
// output path (no length in advance), add PCM bytes in pieces of any size, finish. The audio
// streams to disk a frame at a time; finish fills in the header, the seek table and the MD5.
// Destroying the encoder without finishing leaves the file as written so far, unfinished
// (its header announces no frames).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "convert/ape_filters.h"

class ApeFrameEncoder;
struct AVMD5;

// Interleaved little-endian PCM: 8-bit unsigned, 16- or 24-bit signed, one or two channels.
struct ApePcmLayout {
    int sampleRate = 44100;
    int channels = 2;
    int bitsPerSample = 16;
};

class ApeEncoder {
public:
    static constexpr int kFileVersion = 3990;

    // Why a call failed; the caller words the message.
    enum class Error {
        None,
        BadState,
        BadLayout,
        BadLevel,
        Create,
        Write,
        TooLarge,
        NoAudio,
        NoMemory
    };

    // Blocks (one sample per channel) per frame at a compression level.
    static std::uint32_t defaultBlocksPerFrame(int compressionLevel);

    ApeEncoder();
    ~ApeEncoder();
    ApeEncoder(const ApeEncoder&) = delete;
    ApeEncoder& operator=(const ApeEncoder&) = delete;

    // Creates the output file. `compressionLevel` is 1000, 2000, 3000, 4000 or 5000;
    // `blocksPerFrame` 0 takes the level's usual frame length.
    bool start(const std::filesystem::path& path, const ApePcmLayout& layout, int compressionLevel,
               std::uint32_t blocksPerFrame = 0);
    // Which vector instructions the filters use (before start; the default is the best the
    // processor runs). Every choice writes the same bytes.
    void setSimd(ApeSimd simd) { simd_ = simd; }
    // Compresses PCM bytes; a block may be split across calls.
    bool addData(const void* data, std::size_t bytes);
    // Compresses what is left and completes the file. Fails when no whole block was added: a
    // Monkey's Audio file cannot hold zero frames.
    bool finish();

    // Why the last call failed, as a code, the system's errno for Create and Write, and a
    // developer's description.
    Error errorCode() const { return errorCode_; }
    int systemError() const { return systemError_; }
    const std::string& error() const { return error_; }

private:
    enum class State { Idle, Started, Finished, Failed };

    bool fail(Error code, const std::string& message);
    // A failure that leaves the file unusable: later calls fail too.
    bool abort(Error code, const std::string& message);
    bool encodeFrame(const std::uint8_t* pcm, std::size_t blocks);
    bool writeStream(const std::uint8_t* data, std::size_t size);
    bool moveAudio(std::uint64_t from, std::uint64_t to);
    // The descriptor (MD5 left zero) and the header.
    std::vector<std::uint8_t> headerBytes(std::uint32_t seekEntries,
                                          std::uint32_t finalBlocks) const;

    State state_ = State::Idle;
    std::string error_;
    Error errorCode_ = Error::None;
    int systemError_ = 0;
    std::filesystem::path path_;
    std::fstream file_;
    ApePcmLayout layout_;
    int level_ = 0;
    ApeSimd simd_ = apeBestSimd();
    std::uint32_t blocksPerFrame_ = 0;
    std::size_t blockAlign_ = 0;
    std::unique_ptr<ApeFrameEncoder> frameEncoder_;
    std::vector<std::uint8_t> pending_;  // PCM of the frame being gathered
    std::size_t pendingBytes_ = 0;
    std::vector<std::uint64_t> frameOffsets_;  // from the start of the audio data
    std::uint32_t lastFrameBlocks_ = 0;
    std::uint64_t streamBytes_ = 0;  // frame bytes so far
    std::uint64_t audioBytes_ = 0;   // of them, written to the file
    std::uint8_t carry_[4] = {};
    std::size_t carryBytes_ = 0;
    std::vector<std::uint8_t> swapped_;
    struct Md5Deleter {
        void operator()(AVMD5* context) const;
    };
    std::unique_ptr<AVMD5, Md5Deleter> md5_;  // of the file's checksummed parts
};
