#include "readers/wma_file.h"

#include <algorithm>
#include <cstring>

#include "core/binary_file.h"

namespace {

using Guid = std::uint8_t[16];

// The GUIDs as they are stored in the file (the first three groups little-endian).
constexpr Guid kHeaderObject = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kFilePropertiesObject = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                        0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kStreamPropertiesObject = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                          0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kAudioMedia = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                              0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};

bool sameGuid(const std::uint8_t* p, const Guid& guid) {
    return std::memcmp(p, guid, 16) == 0;
}

// Header object entry: 16-byte GUID and 64-bit size, then its data.
constexpr std::uint32_t kObjectHeadSize = 24;

}  // namespace

bool TWMAfile::readFile(const std::filesystem::path& path) {
    reset();
    BinaryFile file(path);
    if (!file.isOpen()) return false;

    std::uint8_t head[30];
    if (!file.readExact(0, head, sizeof head)) return false;
    if (!sameGuid(head, kHeaderObject)) return true;
    std::uint32_t objectCount = bytes::le32(head + 24);

    std::uint32_t maxBitRate = 0, channels = 0, sampleRate = 0, bytesPerSecond = 0;
    std::uint64_t playDuration = 0, preroll = 0;
    std::uint64_t pos = sizeof head;
    for (std::uint32_t i = 0; i < objectCount; ++i) {
        std::uint8_t object[104];
        std::size_t got = file.readAt(pos, object, sizeof object);
        if (got < kObjectHeadSize) return false;
        std::uint32_t size = bytes::le32(object + 16);
        // An object smaller than its own head would make the walk stand still.
        if (size < kObjectHeadSize) return false;
        if (sameGuid(object, kFilePropertiesObject)) {
            if (got < 104) return false;
            playDuration = bytes::le64(object + 64);  // 100-nanosecond units
            preroll = bytes::le64(object + 80);       // milliseconds
            maxBitRate = bytes::le32(object + 100);
        } else if (sameGuid(object, kStreamPropertiesObject)) {
            if (got < 90) return false;
            // Only an audio stream carries the audio format (a video stream has other fields).
            if (sameGuid(object + 24, kAudioMedia)) {
                channels = bytes::le16(object + 80);
                sampleRate = bytes::le32(object + 82);
                bytesPerSecond = bytes::le32(object + 86);
            }
        }
        pos += size;
    }

    bool usable = maxBitRate > 0 && channels >= 1 && channels <= 6 && sampleRate >= 8000 &&
                  sampleRate <= 96000 && bytesPerSecond > 0;
    if (!usable) return true;
    valid_ = true;
    fileSize_ = file.length();
    channelCount_ = static_cast<std::uint8_t>(channels);
    sampleRateHz_ = sampleRate;
    bitRateKbps_ = static_cast<std::uint32_t>(std::uint64_t(bytesPerSecond) * 8 / 1000);
    double played = double(playDuration) / 1e7 - double(preroll) / 1000;
    // A live or damaged header has no play duration: estimate from the size and the bit rate.
    durationSeconds_ = played > 0 ? played : double(fileSize_) * 8 / maxBitRate;
    return true;
}

std::string TWMAfile::channelText() const {
    static const char* const kTexts[] = {"未知", "单声", "立体声", "3Ch", "4Ch", "5Ch", "5.1Ch"};
    return channelCount_ < std::size(kTexts) ? kTexts[channelCount_] : kTexts[0];
}
