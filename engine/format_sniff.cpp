#include "engine/format_sniff.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <vector>

#include "core/binary_file.h"

namespace engine::detail {

namespace {

// ASF objects that mark DRM-protected content.
constexpr std::array<std::uint8_t, 16> kAsfHeaderGuid = {
    0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr std::array<std::uint8_t, 16> kContentEncryptionGuid = {
    0xFB, 0xB3, 0x11, 0x22, 0x23, 0xBD, 0xD2, 0x11, 0xB4, 0xB7, 0x00, 0xA0, 0xC9, 0x55, 0xFC, 0x6E};
constexpr std::array<std::uint8_t, 16> kExtendedContentEncryptionGuid = {
    0x14, 0xE6, 0x8A, 0x29, 0x22, 0x26, 0x17, 0x4C, 0xB9, 0x35, 0xDA, 0xE0, 0x7E, 0xE9, 0x28, 0x9C};

template <std::size_t N>
bool startsWithGuid(const std::array<std::uint8_t, 16>& guid,
                    const std::array<std::uint8_t, N>& b) {
    return std::equal(guid.begin(), guid.end(), b.begin());
}

// Musepack 8 packets looked at before the stream header must have turned up.
constexpr int kMaxMusepackPackets = 16;

// A Musepack 8 variable-length number: 7 bits a byte, the high bit says more follow.
std::optional<std::uint64_t> readVarint(const std::uint8_t* p, std::size_t size, std::size_t& at) {
    std::uint64_t value = 0;
    for (int i = 0; i < 9 && at < size; ++i) {
        std::uint8_t b = p[at++];
        value = value << 7 | (b & 0x7F);
        if (!(b & 0x80)) return value;
    }
    return std::nullopt;
}

// Bytes of an ID3v2 tag at the start of the file (header, body and footer), 0 without one.
std::uint64_t leadingId3v2Size(BinaryFile& file) {
    std::uint8_t h[10];
    if (!file.readExact(0, h, sizeof h) || !bytes::startsWith(h, "ID3")) return 0;
    std::uint64_t body = std::uint64_t(h[6] & 0x7F) << 21 | std::uint64_t(h[7] & 0x7F) << 14 |
                         std::uint64_t(h[8] & 0x7F) << 7 | (h[9] & 0x7F);
    return 10 + body + ((h[5] & 0x10) ? 10 : 0);
}

}  // namespace

Sniffed sniffFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Sniffed::Unreadable;
    std::array<std::uint8_t, 30> head{};
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    if (in.gcount() >= 4 && std::memcmp(head.data(), "OFR ", 4) == 0) return Sniffed::OptimFrog;
    if (in.gcount() < 30 || !startsWithGuid(kAsfHeaderGuid, head)) return Sniffed::Other;
    std::uint64_t headerSize = bytes::le64(head.data() + 16);
    std::uint32_t objectCount = bytes::le32(head.data() + 24);
    std::uint64_t offset = 30;
    for (std::uint32_t i = 0; i < objectCount && offset + 24 <= headerSize; ++i) {
        std::array<std::uint8_t, 24> object{};
        in.seekg(static_cast<std::streamoff>(offset));
        in.read(reinterpret_cast<char*>(object.data()), object.size());
        if (in.gcount() != 24) break;
        if (startsWithGuid(kContentEncryptionGuid, object) ||
            startsWithGuid(kExtendedContentEncryptionGuid, object))
            return Sniffed::ProtectedWma;
        std::uint64_t size = bytes::le64(object.data() + 16);
        if (size < 24) break;
        offset += size;
    }
    return Sniffed::Other;
}

// "MPCK", then packets of a two-letter key, a variable-length size (counting the key and the
// size itself) and the payload; "SH", the stream header, holds the sample counts.
std::optional<std::uint64_t> musepack8SampleCount(const std::filesystem::path& path) {
    BinaryFile file(path);
    if (!file.isOpen()) return std::nullopt;
    std::uint64_t pos = leadingId3v2Size(file);
    std::uint8_t magic[4];
    if (!file.readExact(pos, magic, sizeof magic) || !bytes::startsWith(magic, "MPCK"))
        return std::nullopt;
    pos += 4;
    for (int i = 0; i < kMaxMusepackPackets; ++i) {
        std::array<std::uint8_t, 64> packet{};
        std::size_t got = file.readAt(pos, packet.data(), packet.size());
        std::size_t at = 2;
        auto size = readVarint(packet.data(), got, at);
        if (got < 2 || !size || *size < at) return std::nullopt;
        if (bytes::startsWith(packet.data(), "SH")) {
            // CRC (4 bytes), version, sample count, leading silence.
            at += 4;
            if (at >= got || packet[at++] != 8) return std::nullopt;
            auto samples = readVarint(packet.data(), got, at);
            auto silence = readVarint(packet.data(), got, at);
            if (!samples || !silence) return std::nullopt;
            return *samples > *silence ? *samples - *silence : 0;
        }
        if (bytes::startsWith(packet.data(), "AP") || bytes::startsWith(packet.data(), "SE"))
            return std::nullopt;  // audio begins without a stream header
        pos += *size;
    }
    return std::nullopt;
}

}  // namespace engine::detail
