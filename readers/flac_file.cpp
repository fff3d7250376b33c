#include "readers/flac_file.h"

#include <array>

#include "core/binary_file.h"
#include "tags/id3v2.h"

namespace {

// Block type 127 is forbidden by the format; every other type is either defined (STREAMINFO to
// PICTURE) or reserved for the future and skipped by its length.
constexpr std::uint8_t kInvalidBlockType = 127;
// A real file has a handful of metadata blocks; far more than this is damage.
constexpr int kMaxMetadataBlocks = 4096;

}  // namespace

bool TFLACfile::readFile(const std::filesystem::path& path) {
    reset();
    BinaryFile file(path);
    if (!file.isOpen()) return false;
    fileSize_ = file.length();
    std::uint64_t start = std::uint64_t(TID3v2::sizeInFile(path));
    // "fLaC" and the STREAMINFO block; without them every figure stays 0.
    std::array<std::uint8_t, 42> header;
    if (!file.readExact(start, header.data(), header.size()) ||
        !bytes::startsWith(header.data(), "fLaC"))
        return true;

    const std::uint8_t* h = header.data();
    sampleRateHz_ = std::uint32_t(h[18]) << 12 | std::uint32_t(h[19]) << 4 | h[20] >> 4;
    channelCount_ = static_cast<std::uint8_t>(((h[20] >> 1) & 7) + 1);
    bitsPerSample_ = static_cast<std::uint8_t>(((h[20] & 1) << 4 | h[21] >> 4) + 1);
    // All 36 bits of the count, so that very long files keep their length.
    sampleCount_ = std::uint64_t(h[21] & 0x0F) << 32 | bytes::be32(h + 22);

    bool last = (h[4] & 0x80) != 0;
    std::uint64_t pos = start + 8 + bytes::be24(h + 5);
    for (int i = 0; !last && i < kMaxMetadataBlocks; ++i) {
        std::uint8_t block[4];
        if (!file.readExact(pos, block, sizeof block)) break;
        last = (block[0] & 0x80) != 0;
        if ((block[0] & 0x7F) == kInvalidBlockType) {
            sampleCount_ = 0;
            break;
        }
        std::uint32_t length = bytes::be24(block + 1);
        if (length == 0) break;
        pos += 4 + std::uint64_t(length);
    }
    return true;
}

bool TFLACfile::isValid() const {
    return channelCount_ > 0 && sampleRateHz_ > 0 && bitsPerSample_ > 0 && sampleCount_ > 0;
}

double TFLACfile::durationSeconds() const {
    return isValid() ? double(sampleCount_) / sampleRateHz_ : 0;
}

Caption TFLACfile::channelText() const {
    if (!isValid()) return "";
    if (channelCount_ == 1) return MessageId::ChannelMono;
    if (channelCount_ == 2) return MessageId::ChannelStereo;
    return MessageId::ChannelMulti;
}
