/*
 * Reads an MPEG audio file's first usable frame and derives the bit rate, sample rate, duration
 * and channel mode from it. readFile skips an ID3v2 tag and reads fixed-size blocks, handing each
 * to searchBlock. searchBlock accepts a header only when another valid header starts exactly one
 * computed frame length later, and then readVbr looks inside that frame for a Xing/Info or VBRI
 * header. Frame positions stay block-relative until readFile adds the block's file offset.
 * durationSeconds and bitRateKbps use the VBR frame and byte counts when present, otherwise the
 * header's table bit rate over the span between that frame and the ID3v1 tag.
 */
#include "readers/mpeg_audio.h"

#include <cmath>
#include <string_view>
#include <vector>

#include "core/binary_file.h"

namespace {

// Bit rates in kbit/s by [version][layer][index]; version 1 (reserved) and layer 0 give 0.
constexpr std::uint16_t kBitRates[4][4][16] = {
    // MPEG-2.5: Layer III and II share a column, Layer I has its own.
    {{0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0}},
    {{0}, {0}, {0}, {0}},
    // MPEG-2: as MPEG-2.5.
    {{0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0}},
    // MPEG-1.
    {{0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0}},
};

// Sample rates by [version][index]. Index 3 and version 1 give 0, which frameLength and
// durationSeconds treat as unknown; for example MPEG-1 with index 0 gives 44100.
constexpr std::uint16_t kSampleRates[4][4] = {
    {11025, 12000, 8000, 0}, {0, 0, 0, 0}, {22050, 24000, 16000, 0}, {44100, 48000, 32000, 0}};

constexpr std::uint8_t kMpeg1 = 3;
constexpr std::uint8_t kLayer1 = 3;
constexpr std::uint8_t kSingleChannel = 3;

// Splits four header bytes into fields without checking them; searchBlock calls it only after
// isValidHeader has accepted the same bytes.
TMPEGaudio::Frame decodeHeader(const std::uint8_t* b) {
    TMPEGaudio::Frame f;
    std::copy(b, b + 4, f.header.begin());
    f.versionId = (b[1] >> 3) & 3;
    f.layerId = (b[1] >> 1) & 3;
    f.bitRateIndex = b[2] >> 4;
    f.sampleRateIndex = (b[2] >> 2) & 3;
    f.paddingBit = (b[2] & 2) != 0;
    f.modeId = b[3] >> 6;
    f.emphasisId = b[3] & 3;
    return f;
}

// Returns bytes per unit of bit rate over sample rate. frameLength multiplies it by kbit/s × 1000
// / Hz, and durationSeconds multiplies it by 8 to get samples per frame (MPEG-1 Layer III: 144 →
// 1152).
int coefficientOf(const TMPEGaudio::Frame& f) {
    if (f.versionId == kMpeg1) return f.layerId == kLayer1 ? 48 : 144;
    if (f.layerId == kLayer1) return 24;
    return f.layerId == 2 ? 144 : 72;
}

// The padding bit adds one slot: 4 bytes in Layer I, 1 byte otherwise.
int paddingOf(const TMPEGaudio::Frame& f) {
    if (!f.paddingBit) return 0;
    return f.layerId == kLayer1 ? 4 : 1;
}

std::uint16_t tableBitRate(const TMPEGaudio::Frame& f) {
    return kBitRates[f.versionId][f.layerId][f.bitRateIndex & 15];
}

std::uint16_t tableSampleRate(const TMPEGaudio::Frame& f) {
    return kSampleRates[f.versionId][f.sampleRateIndex & 3];
}

// Example: MPEG-1 Layer III, 128 kbit/s, 44100 Hz gives 144 × 128000 / 44100 = 417.96, truncated
// to 417, or 418 with padding. A reserved sample rate yields 0 instead of dividing by zero.
std::uint16_t frameLength(const TMPEGaudio::Frame& f) {
    std::uint16_t rate = tableSampleRate(f);
    if (rate == 0) return 0;
    auto body =
        static_cast<std::uint32_t>(double(coefficientOf(f)) * tableBitRate(f) * 1000 / rate);
    return static_cast<std::uint16_t>(body + paddingOf(f));
}

}  // namespace

// Needs four readable bytes. It checks 11 set sync bits and rejects the reserved version, reserved
// layer, bit rate indexes 0 (free format) and 15, sample rate index 3 and emphasis 2, so every
// table lookup made later gets a nonzero entry.
bool TMPEGaudio::isValidHeader(const std::uint8_t* b) {
    std::uint8_t version = (b[1] >> 3) & 3, layer = (b[1] >> 1) & 3;
    std::uint8_t bitRateIndex = b[2] >> 4, sampleRateIndex = (b[2] >> 2) & 3;
    return b[0] == 0xFF && (b[1] & 0xE0) == 0xE0 && version != 1 && layer != 0 &&
           bitRateIndex != 0 && bitRateIndex != 15 && sampleRateIndex != 3 && (b[3] & 3) != 2;
}

// Restores the defaults, so a failed search leaves frame_.found false and every derived value 0.
void TMPEGaudio::reset() {
    fileSize_ = 0;
    vbr_ = Vbr();
    frame_ = Frame();
    audioStart_ = 0;
    audioEnd_ = 0;
}

int TMPEGaudio::coefficient() const {
    return coefficientOf(frame_);
}

void TMPEGaudio::readVbr(const std::uint8_t* block, std::size_t length, std::size_t p) {
    bool mono = frame_.modeId == kSingleChannel;
    // Offset of the Xing tag from the frame header's first byte, which depends on version and
    // channel mode; for example MPEG-1 stereo gives 36.
    std::size_t xingOffset = frame_.versionId == kMpeg1 ? (mono ? 21 : 36) : (mono ? 13 : 21);
    // Every read below is guarded by fits against the block's length, so a frame near the end of a
    // short block is never read past.
    auto fits = [&](std::size_t at, std::size_t count) { return p + at + count <= length; };

    const std::uint8_t* x = block + p + xingOffset;
    if (fits(xingOffset, 8) && (bytes::startsWith(x, "Xing") || bytes::startsWith(x, "Info"))) {
        // The flags say which fields follow: bit 0 frames, bit 1 bytes, bit 2 the seek table,
        // bit 3 the quality.
        std::uint32_t flags = bytes::be32(x + 4);
        std::size_t at = 8;
        std::int64_t frames = 0, byteCount = 0;
        if (flags & 1) {
            // When a flagged field does not fit, the method returns before vbr_ is set, so the
            // Xing header counts as absent.
            if (!fits(xingOffset + at, 4)) return;
            frames = bytes::be32(x + at);
            at += 4;
        }
        if (flags & 2) {
            if (!fits(xingOffset + at, 4)) return;
            byteCount = bytes::be32(x + at);
            at += 4;
        }
        // Set before the LAME check, so the counts stand even without the extension; delay and
        // padding keep their default 0.
        vbr_ = {true, {char(x[0]), char(x[1]), char(x[2]), char(x[3])}, frames, byteCount};
        // Skips the 100-byte seek table and the 4-byte quality when they are flagged, so at lands
        // after the Xing fields.
        at += (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
        // LAME's extension (FFmpeg writes one too): delay and padding, 12 bits each, at 21.
        if (fits(xingOffset + at, 24) &&
            (bytes::startsWith(x + at, "LAME") || bytes::startsWith(x + at, "Lavc") ||
             bytes::startsWith(x + at, "Lavf"))) {
            // Example: bytes 0x12 0x34 0x56 give a delay of 0x123 = 291 and a padding of 0x456 =
            // 1110.
            const std::uint8_t* d = x + at + 21;
            vbr_.encoderDelay = (d[0] << 4) | (d[1] >> 4);
            vbr_.encoderPadding = ((d[1] & 0x0F) << 8) | d[2];
        }
        // Returning here means a VBRI header is never looked for once a Xing or Info tag has been
        // found.
        return;
    }
    // The VBRI header always stands 32 bytes after the frame header.
    constexpr std::size_t kVbriOffset = 36;
    if (fits(kVbriOffset, 18) && bytes::startsWith(block + p + kVbriOffset, "VBRI")) {
        const std::uint8_t* v = block + p + kVbriOffset;
        // Vbr's order is found, id, frames, bytes: the frame count is read from offset 14 and the
        // byte count from offset 10.
        vbr_ = {true, {'V', 'B', 'R', 'I'}, bytes::be32(v + 14), bytes::be32(v + 10)};
    }
}

bool TMPEGaudio::searchBlock(const std::uint8_t* block, std::size_t length) {
    // Cleared first, so a block with no match leaves nothing from an earlier block behind.
    frame_ = Frame();
    vbr_ = Vbr();
    constexpr std::size_t kCandidates = kBlockSize / 2 + 1;
    for (std::size_t p = 0; p < kCandidates && p + 4 <= length; ++p) {
        if (!isValidHeader(block + p)) continue;
        Frame f = decodeHeader(block + p);
        std::size_t next = p + frameLength(f);
        // A candidate counts only if the next header also lies inside this block; otherwise the
        // scan moves on by one byte.
        if (next + 4 > length || !isValidHeader(block + next)) continue;
        frame_ = f;
        frame_.found = true;
        // Block-relative here; readFile turns it into a file offset.
        frame_.position = static_cast<std::int64_t>(p);
        frame_.size = frameLength(f);
        readVbr(block, length, p);
        return true;
    }
    return false;
}

bool TMPEGaudio::readFile(const std::filesystem::path& path) {
    reset();
    BinaryFile file(path);
    if (!file.isOpen()) return false;
    // If either tag cannot be read, it returns true with the state reset and fileSize_ left at 0.
    if (!id3v2_.readFromFile(path) || !id3v1_.readFromFile(path)) return true;

    fileSize_ = file.length();
    std::uint64_t blockStart = id3v2_.exists() ? std::uint64_t(id3v2_.size()) : 0;
    std::vector<std::uint8_t> block(kBlockSize);
    for (;;) {
        std::size_t got = file.readAt(blockStart, block.data(), block.size());
        if (searchBlock(block.data(), got)) break;
        // A short read means the file's end was reached without a match.
        if (got < kBlockSize) {
            reset();
            return true;
        }
        blockStart += kBlockSize;
    }
    frame_.position += static_cast<std::int64_t>(blockStart);
    audioStart_ = frame_.position;
    std::int64_t trailing = id3v1_.totalSize();
    // The audio span stops where the ID3v1 tag bytes begin and is clamped, so it never ends before
    // it starts.
    audioEnd_ = static_cast<std::int64_t>(fileSize_) - trailing;
    if (audioEnd_ < audioStart_) audioEnd_ = audioStart_;
    return true;
}

double TMPEGaudio::durationSeconds() const {
    if (!frame_.found) return 0;
    std::uint16_t rate = tableSampleRate(frame_);
    if (vbr_.found && vbr_.frames > 0) {
        // What a gapless decoder plays: the frames less the encoder's delay and padding.
        std::int64_t samples = vbr_.frames * coefficient() * 8;
        if (vbr_.encoderDelay + vbr_.encoderPadding < samples)
            samples -= vbr_.encoderDelay + vbr_.encoderPadding;
        return rate ? double(samples) / rate : 0;
    }
    std::uint16_t kbps = tableBitRate(frame_);
    // Bytes / kbit/s / 1000 × 8: 4,000,000 bytes at 128 kbit/s gives 250 s.
    return kbps ? double(audioEnd_ - audioStart_) / kbps / 1000 * 8 : 0;
}

std::uint16_t TMPEGaudio::bitRateKbps() const {
    // An Info frame stands on a constant bit rate stream: the header's rate is the rate.
    if (vbr_.found && vbr_.frames > 0 && std::string_view(vbr_.id.data(), 4) != "Info") {
        // Example: 417,000 bytes over 1000 frames with no padding bit gives 417 bytes a frame; 417
        // × 44100 / 144 / 1000 = 127.7, rounded to 128.
        double perFrame = double(vbr_.bytes) / double(vbr_.frames) - paddingOf(frame_);
        double kbps = std::nearbyint(perFrame * tableSampleRate(frame_) / coefficient() / 1000);
        // A result outside the 16-bit range returns 0 rather than wrapping.
        return kbps < 0 || kbps > 65535 ? 0 : static_cast<std::uint16_t>(kbps);
    }
    return tableBitRate(frame_);
}

std::uint16_t TMPEGaudio::sampleRateHz() const {
    return tableSampleRate(frame_);
}

bool TMPEGaudio::isValid() const {
    std::uint16_t kbps = bitRateKbps();
    // Requires a bit rate between 8 and 448 kbit/s and at least 0.1 s of audio.
    return frame_.found && kbps >= 8 && kbps <= 448 && durationSeconds() >= 0.1;
}

Caption TMPEGaudio::channelModeText() const {
    static constexpr Caption kTexts[] = {MessageId::ChannelStereo, MessageId::ChannelJointStereo,
                                         MessageId::ChannelDual, MessageId::ChannelMono,
                                         MessageId::ChannelUnknown};
    // The default modeId of 4, or any larger value, maps to the unknown text.
    return frame_.modeId < std::size(kTexts) ? kTexts[frame_.modeId] : kTexts[4];
}
