#include "readers/aac_file.h"

#include <cmath>

#include "core/binary_file.h"

namespace {

constexpr std::uint32_t kSampleRates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                            16000, 12000, 11025, 8000,  0,     0,     0,     0};
constexpr std::uint32_t kSamplesPerFrame = 1024;
constexpr std::uint32_t kAdtsHeaderSize = 7;
constexpr std::uint32_t kVariableFullness = 0x7FF;

// `count` bits (at most 25) from bit `pos` of `data`, most significant first.
std::uint32_t bits(const std::uint8_t* data, std::size_t pos, int count) {
    const std::uint8_t* p = data + pos / 8;
    std::uint32_t word = bytes::be32(p);
    return (word << (pos % 8)) >> (32 - count);
}

}  // namespace

void TAACfile::reset() {
    fileSize_ = 0;
    headerType_ = kUnknown;
    mpegVersionId_ = 0;
    profileId_ = 0;
    channelCount_ = 0;
    sampleRateHz_ = 0;
    bitRate_ = 0;
    bitRateTypeId_ = 0;
    frameCount_ = 0;
}

bool TAACfile::readFile(const std::filesystem::path& path) {
    reset();
    if (!id3v2_.readFromFile(path) || !id3v1_.readFromFile(path) || !apeTag_.readFromFile(path))
        return false;
    BinaryFile file(path);
    if (!file.isOpen()) return false;
    fileSize_ = file.length();
    std::uint64_t start = id3v2_.exists() ? std::uint64_t(id3v2_.size()) : 0;

    std::uint8_t head[32] = {};
    if (file.readAt(start, head, sizeof head) < 4) return false;
    if (bytes::startsWith(head, "ADIF")) {
        headerType_ = kAdif;
        readAdif(head);
    } else if (head[0] == 0xFF) {
        headerType_ = kAdts;
        return readAdts(file, start);
    }
    return true;
}

void TAACfile::readAdif(const std::uint8_t* h) {
    // A 72-bit copyright identifier may follow the 32-bit "ADIF" and its presence bit.
    std::size_t p = bits(h, 32, 1) ? 107 : 35;
    bool variable = bits(h, p, 1) != 0;
    bitRateTypeId_ = variable ? 2 : 1;
    bitRate_ = bits(h, p + 1, 23);
    p += variable ? 32 : 52;
    mpegVersionId_ = 2;
    profileId_ = static_cast<std::uint8_t>(bits(h, p, 2) + 1);
    sampleRateHz_ = kSampleRates[bits(h, p + 2, 4)];
    channelCount_ = static_cast<std::uint8_t>(bits(h, p + 6, 4) + bits(h, p + 10, 4) +
                                              bits(h, p + 14, 4) + bits(h, p + 18, 2));
}

// Walks the frame headers. A constant-bit-rate stream is measured from its first frame; a
// variable one from all of them.
bool TAACfile::readAdts(BinaryFile& file, std::uint64_t start) {
    std::uint64_t walked = 0;
    for (;;) {
        std::uint8_t h[12] = {};
        ++frameCount_;
        std::size_t got = file.readAt(start + walked, h, kAdtsHeaderSize + 2);
        if (got < kAdtsHeaderSize || bits(h, 0, 12) != 0xFFF) break;
        mpegVersionId_ = bits(h, 12, 1) ? 1 : 2;
        profileId_ = static_cast<std::uint8_t>(bits(h, 16, 2) + 1);
        sampleRateHz_ = kSampleRates[bits(h, 18, 4)];
        channelCount_ = static_cast<std::uint8_t>(bits(h, 23, 3));

        // The frame length stands at bit 30. Early MPEG-4 streams put two emphasis bits in front
        // of it: take that reading only when it, and not the usual one, lands on the next frame.
        std::uint32_t length = bits(h, 30, 13);
        std::uint32_t fullness = bits(h, 43, 11);
        if (mpegVersionId_ == 2) {
            auto syncAt = [&](std::uint32_t len) {
                std::uint64_t next = start + walked + len;
                if (next == file.length()) return true;
                std::uint8_t s[2];
                return file.readExact(next, s, 2) && s[0] == 0xFF && (s[1] & 0xF0) == 0xF0;
            };
            std::uint32_t oldLength = bits(h, 32, 13);
            if (!syncAt(length) && oldLength >= kAdtsHeaderSize && syncAt(oldLength)) {
                length = oldLength;
                fullness = bits(h, 45, 11);
            }
        }
        bitRateTypeId_ = fullness == kVariableFullness ? 2 : 1;
        // A frame shorter than its header is damage; stepping by it would never end.
        if (length < kAdtsHeaderSize) break;
        walked += length;
        if (bitRateTypeId_ == 1 || start + walked >= file.length()) break;
    }
    double kbitPerFrame = double(walked) * 8 / kSamplesPerFrame / frameCount_;
    bitRate_ = static_cast<std::uint32_t>(std::nearbyint(sampleRateHz_ * kbitPerFrame));
    return true;
}

bool TAACfile::isValid() const {
    return headerType_ != kUnknown && channelCount_ != 0 && sampleRateHz_ > 0 && bitRate_ > 0;
}

double TAACfile::durationSeconds() const {
    if (bitRate_ == 0) return 0;
    std::int64_t audio = static_cast<std::int64_t>(fileSize_) - id3v2_.size();
    return audio > 0 ? double(audio) * 8 / bitRate_ : 0;
}

Caption TAACfile::channelText() const {
    static constexpr Caption kTexts[] = {MessageId::ChannelUnknown, "MONO", "STEREO"};
    return channelCount_ < std::size(kTexts) ? kTexts[channelCount_] : "MULTI";
}
