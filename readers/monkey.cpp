/*
 * Reads the header of an APE stream that may follow an ID3v2 tag. The stream begins with a "MAC "
 * id and a version. Versions below 3980 carry a fixed old header, where the frame length comes
 * from the version and compression level; later versions carry a descriptor followed by a header
 * that states it directly. Both paths yield the frame counts that give the sample count and
 * duration, and readFile returns false unless all four figures are nonzero.
 */
#include "readers/monkey.h"

#include <algorithm>
#include <array>

#include "core/binary_file.h"
#include "tags/id3v2.h"

namespace {

constexpr int kDescriptorVersion = 3980;
constexpr std::uint32_t kDescriptorSize = 52;

// For example, version 3930 gives 73728, version 3850 at level 4000 gives 73728, and 3850 at any
// other level gives 9216.
std::uint32_t oldBlocksPerFrame(int version, std::uint16_t compressionLevel) {
    if (version >= 3950) return 294912;
    if (version >= 3900 || (version >= 3800 && compressionLevel == 4000)) return 73728;
    return 9216;
}

}  // namespace

bool TMonkey::readFile(const std::filesystem::path& path) {
    reset();
    BinaryFile file(path);
    if (!file.isOpen()) return false;
    fileSize_ = file.length();
    // The stream starts after an ID3v2 tag.
    std::uint64_t pos = std::uint64_t(TID3v2::sizeInFile(path));

    std::uint8_t id[6];
    if (!file.readExact(pos, id, sizeof id) || !bytes::startsWith(id, "MAC ")) return false;
    version_ = bytes::le16(id + 4);
    pos += sizeof id;

    std::uint32_t blocksPerFrame = 0, finalFrameBlocks = 0, totalFrames = 0;
    if (version_ < kDescriptorVersion) {
        std::uint8_t h[30];
        if (!file.readExact(pos, h, sizeof h)) return false;
        std::uint16_t compressionLevel = bytes::le16(h);
        std::uint16_t flags = bytes::le16(h + 2);
        channelCount_ = bytes::le16(h + 4);
        sampleRateHz_ = bytes::le32(h + 6);
        totalFrames = bytes::le32(h + 18);
        finalFrameBlocks = bytes::le32(h + 22);
        // Flag 8 is checked before flag 1, so when both are set the width is 24.
        bitsPerSample_ = (flags & 8) ? 24 : (flags & 1) ? 8 : 16;
        blocksPerFrame = oldBlocksPerFrame(version_, compressionLevel);
    } else {
        std::uint8_t d[46];
        if (!file.readExact(pos, d, sizeof d)) return false;
        std::uint32_t descriptorBytes = bytes::le32(d + 2);
        std::uint32_t headerBytes = bytes::le32(d + 6);
        // The header follows the descriptor; a descriptor shorter than its own fields is damage.
        if (descriptorBytes < kDescriptorSize) return false;
        // The 6 id bytes and the 46 read here make up the 52 known descriptor bytes; any extra
        // bytes are skipped, so a descriptorBytes of 60 skips 8 more.
        pos += sizeof d + (descriptorBytes - kDescriptorSize);
        std::array<std::uint8_t, 24> h{};
        // At most 24 header bytes are read, and a shorter header leaves the rest of h zero from
        // its initialiser.
        std::size_t want = std::min<std::size_t>(headerBytes, h.size());
        if (!file.readExact(pos, h.data(), want)) return false;
        blocksPerFrame = bytes::le32(h.data() + 4);
        finalFrameBlocks = bytes::le32(h.data() + 8);
        totalFrames = bytes::le32(h.data() + 12);
        bitsPerSample_ = bytes::le16(h.data() + 16);
        channelCount_ = bytes::le16(h.data() + 18);
        sampleRateHz_ = bytes::le32(h.data() + 20);
    }

    if (totalFrames > 0)
        sampleCount_ = std::uint64_t(totalFrames - 1) * blocksPerFrame + finalFrameBlocks;
    if (sampleRateHz_ > 0) durationSeconds_ = double(sampleCount_) / sampleRateHz_;
    valid_ = bitsPerSample_ > 0 && sampleRateHz_ > 0 && sampleCount_ > 0 && channelCount_ > 0;
    return valid_;
}

Caption TMonkey::channelText() const {
    if (channelCount_ == 1) return MessageId::ChannelMono;
    if (channelCount_ == 2) return MessageId::ChannelStereo;
    // A count of 0 reads as unknown, and any count above two as multichannel.
    return channelCount_ == 0 ? MessageId::ChannelUnknown : MessageId::ChannelMulti;
}
