#include "readers/speex.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/binary_file.h"
#include "core/ogg_page.h"

namespace {

using ogg::kEndOfStream;
using ogg::kPageHeaderSize;
using ogg::LastPage;
// The longer of the two first packets this reader understands.
constexpr std::size_t kSpeexHeaderSize = 80;

// The granule position of the last page found in the windows from the end, 0 when none holds
// a page, and whether that page ends the stream.
LastPage lastPage(BinaryFile& file) {
    std::uint64_t length = file.length();
    for (int i = 1; i <= TSpeex::kWindowCount; ++i) {
        std::uint64_t back = std::uint64_t(i) * TSpeex::kWindowStep + 10;
        std::uint64_t start = back < length ? length - back : 0;
        std::array<std::uint8_t, TSpeex::kWindowSize> window{};
        std::size_t got = file.readAt(start, window.data(), window.size());
        for (std::size_t j = 0; j <= TSpeex::kWindowStep; ++j) {
            std::size_t k = TSpeex::kWindowStep - j;
            if (k + 4 > got || !bytes::startsWith(window.data() + k, "OggS")) continue;
            std::uint8_t page[kPageHeaderSize];
            // Too near the end to be a page header: look further back.
            if (!file.readExact(start + k, page, sizeof page)) continue;
            std::uint64_t granule = bytes::le64(page + 6);
            // -1: no packet ends on that page.
            return {granule == UINT64_MAX ? 0 : granule, (page[5] & kEndOfStream) != 0};
        }
        if (start == 0) break;
    }
    return {};
}

std::string trimmed(const std::uint8_t* text, std::size_t length) {
    std::string s(reinterpret_cast<const char*>(text), length);
    s = s.substr(0, s.find('\0'));
    auto end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

}  // namespace

bool TSpeex::readFile(const std::filesystem::path& path) {
    reset();
    BinaryFile file(path);
    if (!file.isOpen()) return false;
    fileSize_ = file.length();

    std::uint8_t page[kPageHeaderSize];
    if (!file.readExact(0, page, sizeof page) || !bytes::startsWith(page, "OggS")) return false;
    std::uint8_t segments = page[26];
    std::array<std::uint8_t, 255> lacing{};
    if (!file.readExact(kPageHeaderSize, lacing.data(), segments)) return false;
    std::size_t packetSize = 0;
    for (std::size_t i = 0; i < segments; ++i) {
        packetSize += lacing[i];
        if (lacing[i] < 255) break;
    }
    // Only the first 80 bytes matter; a shorter packet leaves the rest zero.
    std::array<std::uint8_t, kSpeexHeaderSize> packet{};
    file.readAt(kPageHeaderSize + segments, packet.data(),
                std::min<std::size_t>(packetSize, packet.size()));
    const std::uint8_t* p = packet.data();

    if (p[0] == 1 && bytes::startsWith(p + 1, "vorbis")) {
        channelCount_ = p[11];
        sampleRateHz_ = bytes::le32(p + 12);
        auto nominal = static_cast<std::int32_t>(bytes::le32(p + 20));  // may be -1: not given
        nominalKbps_ =
            nominal > 0 ? static_cast<std::uint32_t>(std::nearbyint(nominal / 1000.0)) : 0;
    } else if (bytes::startsWith(p, "Speex   ")) {
        speexHeader_ = true;
        versionText_ = trimmed(p + 8, 20);
        sampleRateHz_ = bytes::le32(p + 36);
        channelCount_ = static_cast<std::uint8_t>(bytes::le32(p + 48));
    } else {
        return false;
    }
    const LastPage last = lastPage(file);
    sampleCount_ = last.granule;
    endMarked_ = last.endMarked;
    return true;
}

double TSpeex::durationSeconds() const {
    if (sampleCount_ >= 1) return sampleRateHz_ ? double(sampleCount_) / sampleRateHz_ : 0;
    if (nominalKbps_ != 0 && channelCount_ != 0)
        return double(fileSize_) / nominalKbps_ / channelCount_ / 125 * 2;
    return 0;
}

std::uint32_t TSpeex::bitRateKbps() const {
    double seconds = durationSeconds();
    if (!(seconds > 0)) return 0;
    // A header can claim a tiny duration for a big file: the rate saturates, it does not wrap.
    return static_cast<std::uint32_t>(std::min(std::nearbyint(fileSize_ / seconds / 125), 4e9));
}

bool TSpeex::isValid() const {
    return (channelCount_ == 1 || channelCount_ == 2) && sampleRateHz_ != 0 &&
           durationSeconds() > 0.1 && bitRateKbps() != 0;
}

Caption TSpeex::channelText() const {
    static constexpr Caption kTexts[] = {MessageId::ChannelUnknown, MessageId::ChannelMono,
                                         MessageId::ChannelStereo};
    return channelCount_ < std::size(kTexts) ? kTexts[channelCount_] : kTexts[0];
}
