#include "readers/opus_file.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "core/binary_file.h"
#include "core/ogg_page.h"

namespace {

using ogg::kPageHeaderSize;
using ogg::kEndOfStream;
using ogg::LastPage;
// The largest Ogg page: its header, 255 lacing values and 255 full segments.
constexpr std::size_t kMaxPageSize = kPageHeaderSize + 255 + 255 * 255;

// The last page of the stream `serial` that ends a packet, looked for in the last pages' worth
// of the file; nothing when none is found there.
std::optional<LastPage> lastPage(BinaryFile& file, std::uint32_t serial) {
    const std::uint64_t length = file.length();
    const std::uint64_t start = length > 2 * kMaxPageSize ? length - 2 * kMaxPageSize : 0;
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(length - start));
    tail.resize(file.readAt(start, tail.data(), tail.size()));
    for (std::size_t k = tail.size() >= kPageHeaderSize ? tail.size() - kPageHeaderSize + 1 : 0;
         k-- > 0;) {
        const std::uint8_t* page = tail.data() + k;
        if (!bytes::startsWith(page, "OggS") || page[4] != 0 || bytes::le32(page + 14) != serial)
            continue;
        const std::uint64_t granule = bytes::le64(page + 6);
        if (granule != UINT64_MAX)  // -1: no packet ends on that page
            return LastPage{granule, (page[5] & kEndOfStream) != 0};
    }
    return std::nullopt;
}

}  // namespace

bool TOpusFile::readFile(const std::filesystem::path& path) {
    reset();
    BinaryFile file(path);
    if (!file.isOpen()) return false;
    fileSize_ = file.length();

    std::uint8_t page[kPageHeaderSize + 1];
    if (!file.readExact(0, page, sizeof page) || !bytes::startsWith(page, "OggS")) return true;
    const std::uint8_t segments = page[26];
    std::uint8_t head[19];
    // The identification header is the only packet of the first page, 19 bytes or more.
    if (segments == 0 || !file.readExact(kPageHeaderSize + segments, head, sizeof head) ||
        !bytes::startsWith(head, "OpusHead") || (head[8] >> 4) != 0)
        return true;
    channelCount_ = head[9];
    preSkip_ = bytes::le16(head + 10);
    inputRateHz_ = bytes::le32(head + 12);
    if (auto last = lastPage(file, bytes::le32(page + 14))) {
        sampleCount_ = last->granule > preSkip_ ? last->granule - preSkip_ : 0;
        endMarked_ = last->endMarked;
    }
    return true;
}

bool TOpusFile::isValid() const {
    return channelCount_ != 0 && durationSeconds() > 0;
}

double TOpusFile::durationSeconds() const {
    return double(sampleCount_) / kDecodeRateHz;
}

std::uint32_t TOpusFile::bitRateKbps() const {
    const double seconds = durationSeconds();
    if (!(seconds > 0)) return 0;
    return static_cast<std::uint32_t>(std::min(std::nearbyint(fileSize_ / seconds / 125), 4e9));
}
