#include "readers/wavpack_file.h"

#include "core/binary_file.h"

namespace {

constexpr std::uint32_t kSampleRates[15] = {6000,  8000,  9600,  11025, 12000, 16000, 22050, 24000,
                                            32000, 44100, 48000, 64000, 88200, 96000, 192000};
constexpr std::uint32_t kMonoFlag = 0x4;
constexpr std::uint32_t kInitialBlockFlag = 0x800;
constexpr std::uint32_t kFinalBlockFlag = 0x1000;
constexpr std::uint32_t kUnknownSamples = 0xFFFFFFFF;
constexpr std::size_t kBlockHeaderSize = 32;
// Channels beyond two are carried by further blocks of the same samples; no real file needs
// more blocks than this for one group.
constexpr int kMaxBlocksPerGroup = 256;

struct BlockHeader {
    std::uint32_t blockBytes = 0;  // after the 8-byte chunk head
    std::uint32_t blockSamples = 0;
    std::uint32_t flags = 0;
};

bool readBlockHeader(BinaryFile& file, std::uint64_t pos, BlockHeader& out) {
    std::uint8_t h[kBlockHeaderSize];
    if (!file.readExact(pos, h, sizeof h) || !bytes::startsWith(h, "wvpk")) return false;
    out.blockBytes = bytes::le32(h + 4);
    out.blockSamples = bytes::le32(h + 20);
    out.flags = bytes::le32(h + 24);
    // A block smaller than its own header would make a walk stand still.
    return out.blockBytes >= kBlockHeaderSize - 8;
}

std::uint64_t nextBlock(std::uint64_t pos, const BlockHeader& block) {
    return pos + 8 + block.blockBytes;
}

// Channels of the first group of blocks: each block holds one or two of them, the last one
// carries the final-block flag.
int channelsOfFirstGroup(BinaryFile& file) {
    int channels = 0;
    std::uint64_t pos = 0;
    BlockHeader block;
    for (int i = 0; i < kMaxBlocksPerGroup && readBlockHeader(file, pos, block); ++i) {
        channels += (block.flags & kMonoFlag) ? 1 : 2;
        if (block.flags & kFinalBlockFlag) return channels;
        pos = nextBlock(pos, block);
    }
    return 0;
}

// When the header does not know the length (a stream written through a pipe), add up the
// samples of every group's first block.
std::uint64_t countSamples(BinaryFile& file) {
    std::uint64_t samples = 0, pos = 0;
    BlockHeader block;
    while (pos < file.length() && readBlockHeader(file, pos, block)) {
        if (block.flags & kInitialBlockFlag) samples += block.blockSamples;
        pos = nextBlock(pos, block);
    }
    return samples;
}

}  // namespace

bool TWAVPackfile::readFile(const std::filesystem::path& path) {
    reset();
    BinaryFile file(path);
    if (!file.isOpen()) return false;
    fileSize_ = file.length();
    std::uint8_t id[4];
    if (!file.readExact(0, id, sizeof id)) return false;
    if (bytes::startsWith(id, "RIFF"))
        readRiffLayout(file);
    else if (bytes::startsWith(id, "wvpk"))
        readBlockLayout(file);
    return valid_;
}

void TWAVPackfile::readBlockLayout(BinaryFile& file) {
    std::uint8_t h[kBlockHeaderSize];
    if (!file.readExact(0, h, sizeof h) || !bytes::startsWith(h, "wvpk")) return;
    std::uint32_t flags = bytes::le32(h + 24);
    valid_ = true;
    version_ = bytes::le16(h + 8) >> 8;
    int groupChannels = channelsOfFirstGroup(file);
    channelCount_ = groupChannels > 0 ? groupChannels : (flags & kMonoFlag) ? 1 : 2;
    bitsPerSample_ = ((flags & 3) + 1) * 8;
    std::uint32_t rateIndex = (flags >> 23) & 15;
    sampleRateHz_ = rateIndex < std::size(kSampleRates) ? kSampleRates[rateIndex] : 44100;
    std::uint32_t total = bytes::le32(h + 12);
    // Byte 11 holds the count's upper bits in files from version 5 on (0 in older ones).
    sampleCount_ =
        total == kUnknownSamples ? countSamples(file) : std::uint64_t(h[11]) << 32 | total;
    durationSeconds_ = double(sampleCount_) / sampleRateHz_;
}

void TWAVPackfile::readRiffLayout(BinaryFile& file) {
    std::uint8_t riff[12];
    if (!file.readExact(0, riff, sizeof riff) || !bytes::startsWith(riff + 8, "WAVE")) return;
    bool haveFormat = false;
    std::uint64_t pos = sizeof riff;
    while (pos < file.length()) {
        std::uint8_t head[8];
        if (!file.readExact(pos, head, sizeof head)) return;
        std::uint32_t size = bytes::le32(head + 4);
        if (size == 0) return;
        pos += sizeof head;
        if (bytes::startsWith(head, "fmt ")) {
            std::uint8_t fmt[16];
            if (size < 16 || !file.readExact(pos, fmt, sizeof fmt)) return;
            valid_ = true;
            channelCount_ = bytes::le16(fmt + 2);
            sampleRateHz_ = bytes::le32(fmt + 4);
            bitsPerSample_ = bytes::le16(fmt + 14);
            haveFormat = true;
            pos += size;
        } else if (bytes::startsWith(head, "data") && haveFormat) {
            std::uint8_t wv[36];
            if (!file.readExact(pos, wv, sizeof wv) || !bytes::startsWith(wv, "wvpk")) return;
            version_ = bytes::le16(wv + 8);
            channelCount_ = 2 - (bytes::le16(wv + 12) & 1);
            sampleCount_ = bytes::le32(wv + 16);
            if (sampleRateHz_ < 1) sampleRateHz_ = 44100;
            durationSeconds_ = double(sampleCount_) / sampleRateHz_;
            return;
        } else {
            return;
        }
    }
}

Caption TWAVPackfile::channelText() const {
    if (channelCount_ == 1) return MessageId::ChannelMono;
    return channelCount_ == 2 ? MessageId::ChannelStereo : MessageId::ChannelSurround;
}
