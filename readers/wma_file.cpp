/*
 * Reads a WMA file's ASF header objects through asf::walkHeader, collecting the file properties
 * (play duration, preroll, peak bit rate) and an audio stream's format, then checks those values
 * before filling the reader's fields. A file that is not ASF, or whose values fall outside the
 * accepted ranges, still returns true but stays invalid. A damaged walk or an object too short for
 * its fields returns false.
 */
#include "readers/wma_file.h"

#include <algorithm>

#include "core/asf_objects.h"

bool TWMAfile::readFile(const std::filesystem::path& path) {
    reset();
    BinaryFile file(path);
    if (!file.isOpen()) return false;

    std::uint32_t maxBitRate = 0, channels = 0, sampleRate = 0, bytesPerSecond = 0;
    std::uint64_t playDuration = 0, preroll = 0;
    bool cut = false;
    asf::Walk walk = asf::walkHeader(file, [&](const asf::Object& object) {
        std::uint8_t data[104];
        if (object.id == asf::kFilePropertiesObject) {
            // An object shorter than the bytes read from it, or a read that fails, marks the file
            // as cut and stops the walk by returning false.
            if (object.size < 104 || !file.readExact(object.offset, data, 104)) {
                cut = true;
                return false;
            }
            playDuration = bytes::le64(data + 64);  // 100-nanosecond units
            preroll = bytes::le64(data + 80);       // milliseconds
            maxBitRate = bytes::le32(data + 100);
        } else if (object.id == asf::kStreamPropertiesObject) {
            if (object.size < 90 || !file.readExact(object.offset, data, 90)) {
                cut = true;
                return false;
            }
            // Only an audio stream carries the audio format (a video stream has other fields).
            if (std::equal(asf::kAudioMedia.begin(), asf::kAudioMedia.end(), data + 24)) {
                channels = bytes::le16(data + 80);
                sampleRate = bytes::le32(data + 82);
                bytesPerSecond = bytes::le32(data + 86);
            }
        }
        return true;
    });
    if (walk == asf::Walk::NotAsf) return true;
    if (walk == asf::Walk::Damaged || cut) return false;

    bool usable = maxBitRate > 0 && channels >= 1 && channels <= 6 && sampleRate >= 8000 &&
                  sampleRate <= 96000 && bytesPerSecond > 0;
    if (!usable) return true;
    valid_ = true;
    fileSize_ = file.length();
    channelCount_ = static_cast<std::uint8_t>(channels);
    sampleRateHz_ = sampleRate;
    // The bytes per second become kbit/s, e.g. 16000 bytes per second gives 128.
    bitRateKbps_ = static_cast<std::uint32_t>(std::uint64_t(bytesPerSecond) * 8 / 1000);
    // The play duration includes the preroll, e.g. 2,000,000,000 units (200 s) minus a 3000 ms
    // preroll gives 197 s played.
    double played = double(playDuration) / 1e7 - double(preroll) / 1000;
    // A live or damaged header has no play duration: estimate from the size and the bit rate.
    exactLength_ = played > 0;
    // The estimate uses the peak bit rate from the file properties, not the stream's byte rate,
    // e.g. 1,000,000 bytes at 128000 bit/s gives 62.5 s.
    durationSeconds_ = played > 0 ? played : double(fileSize_) * 8 / maxBitRate;
    return true;
}

Caption TWMAfile::channelText() const {
    static constexpr Caption kTexts[] = {MessageId::ChannelUnknown,
                                         MessageId::ChannelMono,
                                         MessageId::ChannelStereo,
                                         "3Ch",
                                         "4Ch",
                                         "5Ch",
                                         "5.1Ch"};
    return channelCount_ < std::size(kTexts) ? kTexts[channelCount_] : kTexts[0];
}
