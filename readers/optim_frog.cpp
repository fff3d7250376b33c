/*
 * Reads the fixed 23-byte OptimFROG header that follows any ID3v2 tag into header_ and answers
 * every query from fixed offsets in it. readFile fills it, or zeroes it when it cannot be read
 * whole.
 */
#include "readers/optim_frog.h"

#include "core/binary_file.h"
#include "tags/id3v2.h"

bool TOptimFrog::readFile(const std::filesystem::path& path) {
    header_.fill(0);
    fileSize_ = 0;
    BinaryFile file(path);
    if (!file.isOpen()) return false;
    fileSize_ = file.length();
    // The stream starts after an ID3v2 tag.
    std::uint64_t start = std::uint64_t(TID3v2::sizeInFile(path));
    // A short read leaves an all-zero header, so isValid fails.
    if (!file.readExact(start, header_.data(), header_.size())) header_.fill(0);
    return bytes::startsWith(header_.data(), "OFR ");
}

std::uint32_t TOptimFrog::sampleRateHz() const {
    return bytes::le32(header_.data() + 16);
}
std::uint16_t TOptimFrog::encoderId() const {
    return bytes::le16(header_.data() + 20);
}

bool TOptimFrog::isValid() const {
    // Bounds the sample type to the bitsPerSample table, the channel mode to mono or stereo, and
    // the compression byte's top bits.
    return bytes::startsWith(header_.data(), "OFR ") && sampleRateHz() > 0 && sampleType() <= 10 &&
           channelMode() <= 1 && (compressionId() >> 3) < 10;
}

int TOptimFrog::bitsPerSample() const {
    static constexpr int kBits[] = {8, 8, 16, 16, 24, 24, 32, 32, -32, -32, -32};
    return sampleType() < std::size(kBits) ? kBits[sampleType()] : 0;
}

std::uint64_t TOptimFrog::sampleCount() const {
    std::uint64_t values =
        std::uint64_t(bytes::le16(header_.data() + 12)) << 32 | bytes::le32(header_.data() + 8);
    // The length counts the values of all channels: halve it for stereo.
    return channelMode() <= 1 ? values >> channelMode() : 0;
}

double TOptimFrog::durationSeconds() const {
    return sampleRateHz() > 0 ? double(sampleCount()) / sampleRateHz() : 0;
}

Caption TOptimFrog::channelText() const {
    if (channelMode() == 0) return MessageId::ChannelMono;
    return channelMode() == 1 ? MessageId::ChannelStereo : MessageId::ChannelUnknown;
}
