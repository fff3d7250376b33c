#include "readers/wav_file.h"

#include <algorithm>
#include <array>

#include "core/binary_file.h"

namespace {

// Enough for the odd tagged file; a walk through more chunks than this is not a WAV file we list.
constexpr int kMaxChunksBeforeData = 256;

// The "data" chunk, found by walking the chunks that follow "fmt " (a "fact" or "LIST" chunk
// often stands between them): the size its header gives, and the bytes the file really holds
// of it. Both 0 when there is no data chunk.
struct DataChunk {
    std::uint64_t declared = 0;
    std::uint64_t present = 0;
};

DataChunk dataChunk(BinaryFile& file, std::uint32_t formatSize) {
    std::uint64_t pos = 20 + std::uint64_t(formatSize) + (formatSize & 1);
    for (int i = 0; i < kMaxChunksBeforeData && pos + 8 <= file.length(); ++i) {
        std::uint8_t head[8];
        if (!file.readExact(pos, head, sizeof head)) return {};
        std::uint32_t size = bytes::le32(head + 4);
        if (bytes::startsWith(head, "data"))
            return {size, std::min<std::uint64_t>(size, file.length() - pos - 8)};
        pos += 8 + std::uint64_t(size) + (size & 1);
    }
    return {};
}

// Sizes that stream writers put in a header they never came back to: no promise of a length.
bool isPlaceholderSize(std::uint64_t size) {
    return size == 0 || size >= 0x7FFFF000;
}

}  // namespace

bool TWAVfile::readFile(const std::filesystem::path& path) {
    reset();
    BinaryFile file(path);
    std::array<std::uint8_t, 36> h{};
    if (!file.isOpen() || !file.readExact(0, h.data(), h.size())) return false;

    std::uint16_t channels = bytes::le16(h.data() + 22);
    bool headerOk = bytes::startsWith(h.data(), "RIFF") &&
                    bytes::startsWith(h.data() + 8, "WAVE") &&
                    bytes::startsWith(h.data() + 12, "fmt ") &&
                    (channels == 1 || channels == 2 || channels == 6);
    if (!headerOk) return true;

    valid_ = true;
    fileName_ = path;
    formatSize_ = bytes::le32(h.data() + 16);
    formatTag_ = bytes::le16(h.data() + 20);
    channelCount_ = static_cast<std::uint8_t>(channels);
    sampleRateHz_ = bytes::le32(h.data() + 24);
    bytesPerSecond_ = bytes::le32(h.data() + 28);
    blockAlign_ = bytes::le16(h.data() + 32);
    bitsPerSample_ = static_cast<std::uint8_t>(bytes::le16(h.data() + 34));
    fileSize_ = file.length();
    headerSize_ = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t(formatSize_) + 28, fileSize_));
    // Without a block size the sample count is unknown: the duration then comes from the byte rate.
    if (blockAlign_ > 0) {
        DataChunk data = dataChunk(file, formatSize_);
        sampleCount_ = static_cast<std::uint32_t>(data.present / blockAlign_);
        promisedSamples_ = isPlaceholderSize(data.declared)
                               ? sampleCount_
                               : static_cast<std::uint32_t>(data.declared / blockAlign_);
    }
    return true;
}

LengthPromise TWAVfile::promisedLength() const {
    if (promisedSamples_ > 0 && sampleRateHz_ > 0)
        return {double(promisedSamples_) / sampleRateHz_, true};
    return {durationSeconds(), true};
}

double TWAVfile::durationSeconds() const {
    if (!valid_) return 0;
    if (sampleCount_ > 0 && sampleRateHz_ > 0) return double(sampleCount_) / sampleRateHz_;
    if (sampleCount_ == 0 && bytesPerSecond_ > 0)
        return double(fileSize_ - headerSize_) / bytesPerSecond_;
    return 0;
}

Caption TWAVfile::channelText() const {
    static constexpr Caption kTexts[] = {MessageId::ChannelUnknown,
                                         MessageId::ChannelMono,
                                         MessageId::ChannelStereo,
                                         "3CH",
                                         "4CH",
                                         "5CH",
                                         "5.1CH"};
    return channelCount_ < std::size(kTexts) ? kTexts[channelCount_] : kTexts[0];
}
