/*
 * Reads Musepack stream info from the bytes right after any ID3v2 tag. readFile looks at the first
 * 32 bytes there: "MPCK" hands over to readVersion8, which walks the header packets. Otherwise the
 * "MP+" version byte, or a bit field in older headers, picks a fixed layout, and the fields are
 * taken from fixed positions. The ID3v1 and APE tags are read afterwards, because bitRateKbps
 * subtracts their sizes and the ID3v2 size from the file size when the header carries no bit rate.
 * Duration is the sample count over the rate: frames × 1152 for the older versions, the stream
 * header's count for version 8.
 */
#include "readers/mpeg_plus.h"

#include <cmath>
#include <optional>
#include <vector>

#include "core/binary_file.h"
#include "tags/id3v2.h"

namespace {

// Indexed by a two-bit field in both header layouts.
constexpr std::uint32_t kSampleRates[4] = {44100, 48000, 37800, 32000};
// Converts the frame count of versions 4 to 7 into samples.
constexpr std::uint32_t kSamplesPerFrame = 1152;
// Channel mode for a one-channel version 8 stream; the older versions are always two-channel.
constexpr std::uint8_t kMonoModeId = 3;

// Profile by the high nibble of the quality byte (0x10 → 12, 0x50 → 9, ... 0xF0 → 8).
std::uint8_t profileFromNibble(std::uint8_t nibble) {
    static constexpr std::uint8_t kProfiles[16] = {0, 12, 0, 0, 0, 9, 10, 11,
                                                   1, 2,  3, 4, 5, 6, 7,  8};
    // The mask keeps any byte's nibble inside the table; unlisted nibbles give profile 0.
    return kProfiles[nibble & 15];
}

// Reads a version 8 variable-length number (7 bits a byte, high bit: more follow).
std::optional<std::uint64_t> readVarint(const std::vector<std::uint8_t>& buf, std::size_t& at) {
    // Each byte shifts the value left 7 bits, so 0x81 0x00 gives 128. The result is nothing when
    // the buffer runs out or no end byte comes within 9 bytes; at is advanced past every byte
    // consumed.
    std::uint64_t value = 0;
    for (int i = 0; i < 9; ++i) {
        if (at >= buf.size()) return std::nullopt;
        std::uint8_t b = buf[at++];
        value = value << 7 | (b & 0x7F);
        if (!(b & 0x80)) return value;
    }
    return std::nullopt;
}

// Packets looked at before the stream header must have turned up.
constexpr int kMaxPackets8 = 16;
// Only the first 64 bytes of each packet are read; a larger payload is cut to what arrived.
constexpr std::size_t kMaxPacketRead = 64;

}  // namespace

// Leaves the tags alone; readFile resets them itself.
void TMPEGplus::reset() {
    valid_ = false;
    streamVersion_ = 0;
    sampleRateHz_ = 0;
    channelModeId_ = 0;
    fileSize_ = 0;
    id3v2Size_ = 0;
    frameCount_ = 0;
    sampleCount8_ = 0;
    headerBitRate_ = 0;
    profileId_ = 0;
}

// Returns false only when the file cannot be opened or 32 bytes cannot be read after the ID3v2
// tag; isValid tells whether a stream was recognised.
bool TMPEGplus::readFile(const std::filesystem::path& path) {
    reset();
    id3v1_.reset();
    apeTag_.reset();
    id3v2Size_ = TID3v2::sizeInFile(path);
    auto start = std::uint64_t(id3v2Size_);
    std::uint8_t b[32];
    {
        BinaryFile file(path);
        if (!file.isOpen() || !file.readExact(start, b, sizeof b)) return false;
        fileSize_ = file.length();
    }
    if (bytes::startsWith(b, "MPCK")) {
        // The tags are read only when a version 8 stream header was found.
        if (readVersion8(path, start)) {
            id3v1_.readFromFile(path);
            apeTag_.readFromFile(path);
        }
        return true;
    }

    if (bytes::startsWith(b, "MP+") && b[3] == 0x07)
        streamVersion_ = 7;
    else if (bytes::startsWith(b, "MP+") && b[3] == 0x17)
        streamVersion_ = 71;
    else
        switch ((b[1] >> 1) & 15) {
            case 3:
                streamVersion_ = 4;
                break;
            case 7:
                streamVersion_ = 5;
                break;
            case 11:
                streamVersion_ = 6;
                break;
            default:
                streamVersion_ = 0;
        }
    // An empty file or unknown version returns with valid_ still false.
    if (fileSize_ == 0 || streamVersion_ == 0) {
        streamVersion_ = 0;
        return true;
    }

    bool sv7 = streamVersion_ == 7 || streamVersion_ == 71;
    std::uint32_t w0 = bytes::le32(b), w1 = bytes::le32(b + 4);
    valid_ = true;
    sampleRateHz_ = kSampleRates[b[10] & 3];
    // 2 is joint stereo and 1 is stereo in channelModeText's table. Version 7 uses bit 6 of byte
    // 11; older versions use the low 7 bits of byte 2.
    channelModeId_ = (sv7 ? (b[11] & 0x40) != 0 : (b[2] & 0x7F) != 0) ? 2 : 1;
    // Version 4 keeps the frame count in the upper 16 bits of the second word.
    frameCount_ = streamVersion_ == 4 ? w1 >> 16 : w1;
    // Only versions 4 and 5 carry a bit rate, in the top 9 bits of the first word; 0 makes
    // bitRateKbps compute one.
    headerBitRate_ = (streamVersion_ == 4 || streamVersion_ == 5) ? w0 >> 23 : 0;
    profileId_ = sv7 ? profileFromNibble(b[10] >> 4) : 0;
    id3v1_.readFromFile(path);
    apeTag_.readFromFile(path);
    return true;
}

// Version 8: "MPCK", then packets of a two-letter key, a variable-length size (counting the key
// and the size itself) and the payload. "SH" is the stream header, "EI" the encoder info.
bool TMPEGplus::readVersion8(const std::filesystem::path& path, std::uint64_t start) {
    BinaryFile file(path);
    if (!file.isOpen()) return false;
    // Skips the "MPCK" marker.
    std::uint64_t pos = start + 4;
    bool haveHeader = false;
    for (int i = 0; i < kMaxPackets8 && pos < file.length(); ++i) {
        std::vector<std::uint8_t> packet(kMaxPacketRead);
        packet.resize(file.readAt(pos, packet.data(), packet.size()));
        // The size follows the two-letter key.
        std::size_t at = 2;
        auto size = readVarint(packet, at);
        // Stops when the packet is too short, its size cannot be read, or the size is smaller than
        // the key and size bytes, since such a packet could not move pos forward.
        if (packet.size() < 2 || !size || *size < at) break;
        std::vector<std::uint8_t> payload(
            packet.begin() + at, packet.begin() + std::min<std::uint64_t>(*size, packet.size()));
        std::size_t p = 0;
        if (bytes::startsWith(packet.data(), "SH")) {
            // CRC (4 bytes), version, sample count, leading silence, then the bit fields.
            p = 4;
            // The version byte after the CRC must be 8.
            if (payload.size() < 5 || payload[p++] != 8) break;
            auto samples = readVarint(payload, p);
            auto silence = readVarint(payload, p);
            if (!samples || !silence || p + 2 > payload.size()) break;
            // Leading silence is taken off the sample count, floored at 0.
            sampleCount8_ = *samples > *silence ? *samples - *silence : 0;
            sampleRateHz_ = kSampleRates[(payload[p] >> 5) & 3];
            if (payload[p] >> 7) sampleRateHz_ = 0;  // rates above index 3 are not defined
            int channels = (payload[p + 1] >> 4) + 1;
            bool midSide = (payload[p + 1] & 0x08) != 0;
            // Mono gives 3, mid-side stereo 2 (joint stereo), plain stereo 1, matching
            // channelModeText.
            channelModeId_ = channels == 1 ? kMonoModeId : midSide ? 2 : 1;
            haveHeader = true;
        } else if (bytes::startsWith(packet.data(), "EI")) {
            // The quality in eighths, in the top 7 bits: the profile nibble of version 7.
            if (!payload.empty()) profileId_ = profileFromNibble(payload[0] >> 4);
        } else if (bytes::startsWith(packet.data(), "AP") ||
                   bytes::startsWith(packet.data(), "SE")) {
            break;  // audio begins: no more header packets
        }
        // Moves to the next packet by its full declared size, not just the bytes read.
        pos += *size;
    }
    if (!haveHeader) return false;
    streamVersion_ = 8;
    // A stream header found means version 8 even when the rate is undefined; validity then needs a
    // rate and a non-empty file.
    valid_ = sampleRateHz_ > 0 && fileSize_ > 0;
    return true;
}

std::uint64_t TMPEGplus::sampleCount() const {
    return streamVersion_ == 8 ? sampleCount8_ : std::uint64_t(frameCount_) * kSamplesPerFrame;
}

double TMPEGplus::durationSeconds() const {
    return sampleRateHz_ > 0 ? double(sampleCount()) / sampleRateHz_ : 0;
}

std::uint32_t TMPEGplus::bitRateKbps() const {
    std::uint64_t samples = sampleCount();
    // A header bit rate wins. With no samples the result is headerBitRate_, which is 0 then.
    if (headerBitRate_ != 0 || samples < 1) return headerBitRate_;
    // Compressed bytes: the file less the ID3v2, APE and 128-byte ID3v1 tags.
    std::int64_t compressed = static_cast<std::int64_t>(fileSize_) - id3v2Size_ - apeTag_.size() -
                              (id3v1_.exists() ? 128 : 0);
    if (compressed <= 0) return 0;
    return static_cast<std::uint32_t>(
        std::nearbyint(double(compressed) * 8 * (sampleRateHz_ / 1000.0) / double(samples)));
}

Caption TMPEGplus::channelModeText() const {
    static constexpr Caption kTexts[] = {MessageId::ChannelUnknown, MessageId::ChannelStereo,
                                         MessageId::ChannelJointStereo, MessageId::ChannelMono};
    // Index 0 is unknown, 1 stereo, 2 joint stereo and 3 mono; any other value gives unknown.
    return channelModeId_ < std::size(kTexts) ? kTexts[channelModeId_] : kTexts[0];
}

Caption TMPEGplus::profileText() const {
    static constexpr Caption kTexts[] = {MessageId::ChannelUnknown,
                                         "Thumb",
                                         MessageId::MpcProfileRadio,
                                         MessageId::MpcProfileStandard,
                                         MessageId::MpcProfileExtreme,
                                         MessageId::MpcProfileInsane,
                                         MessageId::MpcProfileBrainDead,
                                         "--quality 9",
                                         "--quality 10",
                                         "--quality 0",
                                         "--quality 1",
                                         MessageId::MpcProfileTelephone,
                                         "Experimental"};
    // profileId_ indexes the table directly; values past its end give the first entry.
    return profileId_ < std::size(kTexts) ? kTexts[profileId_] : kTexts[0];
}
