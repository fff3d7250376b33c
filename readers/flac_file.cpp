#include "readers/flac_file.h"

#include "readers/binary_file.h"

namespace {

// Block type 127 is forbidden by the format; every other type is either defined (STREAMINFO to
// PICTURE) or reserved for the future and skipped by its length.
constexpr std::uint8_t kInvalidBlockType = 127;
// A real file has a handful of metadata blocks; far more than this is damage.
constexpr int kMaxMetadataBlocks = 4096;

}  // namespace

void TFLACfile::reset() {
    id3v2_.reset();
    header_.fill(0);
    fileSize_ = 0;
    fileName_.clear();
    channelCount_ = 0;
    sampleRateHz_ = 0;
    bitsPerSample_ = 0;
    sampleCount_ = 0;
}

bool TFLACfile::readFile(const std::filesystem::path& path) {
    reset();
    id3v2_.readFromFile(path);
    BinaryFile file(path);
    if (!file.isOpen()) return false;
    fileName_ = path;
    fileSize_ = file.length();
    std::uint64_t start = id3v2_.exists() ? std::uint64_t(id3v2_.size()) : 0;
    if (!file.readExact(start, header_.data(), header_.size()) ||
        !bytes::startsWith(header_.data(), "fLaC")) {
        header_.fill(0);
        return true;
    }

    const std::uint8_t* h = header_.data();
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
    return bytes::startsWith(header_.data(), "fLaC") && channelCount_ > 0 && sampleRateHz_ > 0 &&
           bitsPerSample_ > 0 && sampleCount_ > 0;
}

double TFLACfile::durationSeconds() const {
    return isValid() ? double(sampleCount_) / sampleRateHz_ : 0;
}

std::string TFLACfile::channelText() const {
    if (!isValid()) return "";
    if (channelCount_ == 1) return "单声";
    if (channelCount_ == 2) return "立体声";
    return "多声道";
}
