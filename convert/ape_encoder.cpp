/*
 * Writes a Monkey's Audio file as it goes: start writes a placeholder descriptor and header
 * announcing no frames, plus room for kReservedEntries seek entries; addData cuts the PCM into
 * frames, encodeFrame compresses each with ApeFrameEncoder, and writeStream appends it as
 * byte-swapped 32-bit words while feeding the MD5. finish encodes the short last frame, pads to a
 * word, moves the audio when the frame count differs from the reservation, then rewrites header
 * and seek table and trims the file. abort sets the state to Failed, while fail leaves it as it
 * was.
 */
#include "convert/ape_encoder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "convert/ape_frame.h"

extern "C" {
#include <libavutil/md5.h>
#include <libavutil/mem.h>
}

namespace {

// The descriptor's 52 bytes and the header's 24 put the seek table at 76; with the 360 reserved
// entries of 4 bytes, the audio first starts at 76 + 1440 = 1516.
constexpr std::uint32_t kDescriptorBytes = 52;
constexpr std::uint32_t kHeaderBytes = 24;
constexpr std::uint64_t kAudioStart = kDescriptorBytes + kHeaderBytes;  // plus the seek table
constexpr std::size_t kMd5Offset = 36;  // the descriptor's last 16 bytes
// No RIFF header is stored; a decoder makes one up when it writes a WAV file.
constexpr std::uint16_t kFlagCreateWavHeader = 32;
// Seek entries are 32-bit offsets from the start of the file.
constexpr std::uint64_t kMaxFileBytes = 0xFFFFFFFFu;
// Seek entries the start leaves room for (about ten minutes at 44.1 kHz); finish moves the
// audio when the file ends up with another count.
constexpr std::uint32_t kReservedEntries = 360;

// Writes the low `bytes` bytes of value, least significant first: 3990 in 2 bytes gives 0x96 then
// 0x0F; higher bits are dropped.
void putLe(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

bool validLevel(int level) {
    return level >= 1000 && level <= 5000 && level % 1000 == 0;
}

}  // namespace

void ApeEncoder::Md5Deleter::operator()(AVMD5* context) const {
    av_free(context);
}

std::uint32_t ApeEncoder::defaultBlocksPerFrame(int compressionLevel) {
    if (compressionLevel >= 5000) return 73728 * 16;
    if (compressionLevel >= 4000) return 73728 * 4;
    return 73728;
}

ApeEncoder::ApeEncoder() = default;

ApeEncoder::~ApeEncoder() = default;

// Records the failure without touching state_, so a refused call leaves the encoder as it was;
// errno is kept only for the file errors.
bool ApeEncoder::fail(Error code, const std::string& message) {
    systemError_ = (code == Error::Create || code == Error::Write) ? errno : 0;
    errorCode_ = code;
    error_ = message;
    return false;
}

bool ApeEncoder::abort(Error code, const std::string& message) {
    state_ = State::Failed;
    return fail(code, message);
}

bool ApeEncoder::start(const std::filesystem::path& path, const ApePcmLayout& layout,
                       int compressionLevel, std::uint32_t blocksPerFrame) {
    // A start refused for its arguments leaves the state Idle, so start may be called again; after
    // a start, a failure or a finish it is refused.
    if (state_ != State::Idle) return fail(Error::BadState, "the encoder was already started");
    if (layout.channels < 1 || layout.channels > 2)
        return fail(Error::BadLayout, "only mono and stereo can be compressed");
    if (layout.bitsPerSample != 8 && layout.bitsPerSample != 16 && layout.bitsPerSample != 24)
        return fail(Error::BadLayout, "only 8, 16 and 24 bits per sample can be compressed");
    if (layout.sampleRate <= 0) return fail(Error::BadLayout, "invalid sample rate");
    if (!validLevel(compressionLevel)) return fail(Error::BadLevel, "invalid compression level");

    // Reading is opened too because moveAudio reads the audio back; trunc empties an existing
    // file.
    file_.open(path, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
    if (!file_) return fail(Error::Create, "cannot create " + path.string());

    path_ = path;
    layout_ = layout;
    level_ = compressionLevel;
    // For stereo 16-bit audio a block is 4 bytes, so the default 73728-block frame makes pending_
    // 294912 bytes.
    blocksPerFrame_ = blocksPerFrame ? blocksPerFrame : defaultBlocksPerFrame(compressionLevel);
    blockAlign_ = static_cast<std::size_t>(layout.channels) * (layout.bitsPerSample / 8);
    frameEncoder_ = std::make_unique<ApeFrameEncoder>(compressionLevel, simd_);
    pending_.assign(blocksPerFrame_ * blockAlign_, 0);
    pendingBytes_ = 0;
    md5_.reset(av_md5_alloc());
    if (!md5_) return fail(Error::NoMemory, "out of memory");
    av_md5_init(md5_.get());

    // Until finish, the header announces no frames: an unfinished file is not mistaken for a
    // complete one.
    std::vector<std::uint8_t> placeholder = headerBytes(kReservedEntries, 0);
    // The seek table area, zero-filled: 1440 bytes for 360 entries; headerBytes with finalBlocks 0
    // has written a frame count of 0.
    placeholder.resize(placeholder.size() + 4 * std::size_t{kReservedEntries}, 0);
    file_.write(reinterpret_cast<const char*>(placeholder.data()),
                static_cast<std::streamsize>(placeholder.size()));
    state_ = State::Started;
    if (!file_) return abort(Error::Write, "cannot write " + path.string());
    error_.clear();
    errorCode_ = Error::None;
    return true;
}

bool ApeEncoder::addData(const void* data, std::size_t bytes) {
    if (state_ != State::Started) return fail(Error::BadState, "the encoder is not running");
    const auto* in = static_cast<const std::uint8_t*>(data);
    const std::size_t frameBytes = pending_.size();
    while (bytes > 0) {
        // Whole frames straight from the caller's buffer; the rest gathers in `pending_`.
        if (pendingBytes_ == 0 && bytes >= frameBytes) {
            // With an empty pending_ and a 294912-byte frame, a call of 700000 bytes encodes two
            // frames from the caller's buffer and copies the other 110176 bytes into pending_.
            if (!encodeFrame(in, blocksPerFrame_)) return false;
            in += frameBytes;
            bytes -= frameBytes;
            continue;
        }
        const std::size_t n = std::min(bytes, frameBytes - pendingBytes_);
        std::memcpy(pending_.data() + pendingBytes_, in, n);
        pendingBytes_ += n;
        in += n;
        bytes -= n;
        if (pendingBytes_ == frameBytes) {
            pendingBytes_ = 0;
            if (!encodeFrame(pending_.data(), blocksPerFrame_)) return false;
        }
    }
    return true;
}

bool ApeEncoder::encodeFrame(const std::uint8_t* pcm, std::size_t blocks) {
    const std::vector<std::uint8_t>& frame =
        frameEncoder_->encode(pcm, blocks, layout_.channels, layout_.bitsPerSample);
    // Counts the seek entries including this frame's, so the size test uses the table's final size
    // for this many frames, not the reservation.
    const std::uint64_t seekTableBytes = 4 * (frameOffsets_.size() + 1);
    // The + 3 covers the zero bytes finish may add to end on a word; when the test fails, nothing
    // of the frame is written or recorded.
    if (kAudioStart + seekTableBytes + streamBytes_ + frame.size() + 3 > kMaxFileBytes)
        return abort(Error::TooLarge,
                     "the compressed audio does not fit in a Monkey's Audio file (4 GiB)");
    frameOffsets_.push_back(streamBytes_);
    streamBytes_ += frame.size();
    lastFrameBlocks_ = static_cast<std::uint32_t>(blocks);
    return writeStream(frame.data(), frame.size());
}

// Frames follow each other without gaps; the stream is stored as 32-bit words, each
// byte-swapped, counted from the first frame. Up to three bytes wait for their word.
bool ApeEncoder::writeStream(const std::uint8_t* data, std::size_t size) {
    // First completes a word left over from the last call; if this data is too short to complete
    // it, all of it waits in carry_ and nothing is written.
    std::size_t i = 0;
    while (carryBytes_ > 0 && carryBytes_ < 4 && i < size) carry_[carryBytes_++] = data[i++];
    if (carryBytes_ > 0 && carryBytes_ < 4) return true;

    swapped_.resize(carryBytes_ + size - i);
    std::uint8_t* out = swapped_.data();
    std::size_t n = 0;
    // carryBytes_ is 0 or 4 here; a full carry word goes out first, reversed like every other
    // word.
    if (carryBytes_ == 4) {
        for (int k = 0; k < 4; ++k) out[k] = carry_[3 - k];
        n = 4;
        carryBytes_ = 0;
    }
    for (; i + 4 <= size; i += 4, n += 4) {
        out[n] = data[i + 3];
        out[n + 1] = data[i + 2];
        out[n + 2] = data[i + 1];
        out[n + 3] = data[i];
    }
    while (i < size) carry_[carryBytes_++] = data[i++];

    file_.write(reinterpret_cast<const char*>(out), static_cast<std::streamsize>(n));
    if (!file_) return abort(Error::Write, "cannot write " + path_.string());
    av_md5_update(md5_.get(), out, n);
    // audioBytes_ stays a multiple of 4 and trails streamBytes_ by the 0 to 3 bytes held in
    // carry_.
    audioBytes_ += n;
    return true;
}

std::vector<std::uint8_t> ApeEncoder::headerBytes(std::uint32_t seekEntries,
                                                  std::uint32_t finalBlocks) const {
    const std::uint32_t totalFrames =
        finalBlocks ? static_cast<std::uint32_t>(frameOffsets_.size()) : 0;
    std::vector<std::uint8_t> out;
    out.reserve(kDescriptorBytes + kHeaderBytes);
    // Descriptor.
    out.insert(out.end(), {'M', 'A', 'C', ' '});
    putLe(out, kFileVersion, 2);
    putLe(out, 0, 2);
    putLe(out, kDescriptorBytes, 4);
    putLe(out, kHeaderBytes, 4);
    putLe(out, 4 * std::uint64_t{seekEntries}, 4);
    putLe(out, 0, 4);            // stored RIFF header bytes
    putLe(out, audioBytes_, 8);  // low then high 32 bits
    putLe(out, 0, 4);            // terminating data bytes
    // Pads to 52 bytes, so the MD5 at bytes 36 to 51 stays zero until finish fills it in.
    out.resize(kMd5Offset + 16, 0);
    // Header.
    putLe(out, static_cast<std::uint64_t>(level_), 2);
    putLe(out, kFlagCreateWavHeader, 2);
    putLe(out, blocksPerFrame_, 4);
    putLe(out, finalBlocks, 4);
    putLe(out, totalFrames, 4);
    putLe(out, static_cast<std::uint64_t>(layout_.bitsPerSample), 2);
    putLe(out, static_cast<std::uint64_t>(layout_.channels), 2);
    putLe(out, static_cast<std::uint64_t>(layout_.sampleRate), 4);
    return out;
}

// Moves the compressed audio inside the file, so that the seek table in front of it can take
// its final size. Copies in chunks, in the direction that never overwrites unread data.
bool ApeEncoder::moveAudio(std::uint64_t from, std::uint64_t to) {
    std::vector<char> buffer(1 << 20);
    std::uint64_t left = audioBytes_;
    // When the audio moves toward the file's start, chunks are copied front first; toward the end,
    // back first. With 10 frames the start moves from 1516 to 116 (front first); with 500 frames,
    // to 2076 (back first).
    const bool forward = to < from;
    while (left > 0) {
        const std::uint64_t n = std::min<std::uint64_t>(left, buffer.size());
        const std::uint64_t offset = forward ? audioBytes_ - left : left - n;
        file_.seekg(static_cast<std::streamoff>(from + offset));
        file_.read(buffer.data(), static_cast<std::streamsize>(n));
        file_.seekp(static_cast<std::streamoff>(to + offset));
        file_.write(buffer.data(), static_cast<std::streamsize>(n));
        if (!file_) return false;
        left -= n;
    }
    return true;
}

bool ApeEncoder::finish() {
    if (state_ != State::Started) return fail(Error::BadState, "the encoder is not running");
    // Bytes short of a whole block are dropped: with 4-byte blocks and 10 bytes pending, 2 blocks
    // are encoded and 2 bytes are lost.
    const std::size_t blocks = pendingBytes_ / blockAlign_;
    pendingBytes_ = 0;
    if (blocks > 0 && !encodeFrame(pending_.data(), blocks)) return false;
    // Refused with fail, not abort, so the state stays Started.
    if (frameOffsets_.empty()) return fail(Error::NoAudio, "no audio was added");
    // The last frame ends on a word boundary: a reader sizes it in whole words.
    if (carryBytes_ > 0) {
        const std::uint8_t zeros[3] = {0, 0, 0};
        if (!writeStream(zeros, 4 - carryBytes_)) return false;
    }

    const auto totalFrames = static_cast<std::uint32_t>(frameOffsets_.size());
    // The reservation gave room for 360 entries; the final table needs one entry per frame.
    const std::uint64_t oldStart = kAudioStart + 4 * std::uint64_t{kReservedEntries};
    const std::uint64_t newStart = kAudioStart + 4 * std::uint64_t{totalFrames};
    if (oldStart != newStart && !moveAudio(oldStart, newStart))
        return abort(Error::Write, "cannot write " + path_.string());

    std::vector<std::uint8_t> seekTable;
    seekTable.reserve(4 * std::size_t{totalFrames});
    for (std::uint64_t offset : frameOffsets_) putLe(seekTable, newStart + offset, 4);

    // The checksum covers the audio, then the header, then the seek table.
    std::vector<std::uint8_t> header = headerBytes(totalFrames, lastFrameBlocks_);
    // Only the 24 header bytes go into the checksum, not the descriptor that will hold it.
    av_md5_update(md5_.get(), header.data() + kDescriptorBytes, kHeaderBytes);
    av_md5_update(md5_.get(), seekTable.data(), seekTable.size());
    av_md5_final(md5_.get(), header.data() + kMd5Offset);

    // Descriptor, header and seek table fill exactly newStart bytes, so this rewrite ends where
    // the audio begins.
    file_.seekp(0);
    file_.write(reinterpret_cast<const char*>(header.data()),
                static_cast<std::streamsize>(header.size()));
    file_.write(reinterpret_cast<const char*>(seekTable.data()),
                static_cast<std::streamsize>(seekTable.size()));
    file_.close();
    if (file_.fail()) return abort(Error::Write, "cannot write " + path_.string());
    std::error_code resizeError;
    // When the audio has moved toward the start, the old tail beyond its new end is cut off.
    std::filesystem::resize_file(path_, newStart + audioBytes_, resizeError);
    if (resizeError) return abort(Error::Write, "cannot write " + path_.string());
    state_ = State::Finished;
    return true;
}
