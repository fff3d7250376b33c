#include "engine/format_sniff.h"

#include <array>

#include "core/asf_objects.h"
#include "core/binary_file.h"

namespace engine::detail {

namespace {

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
    BinaryFile file(path);
    if (!file.isOpen()) return Sniffed::Unreadable;
    std::uint8_t magic[4];
    if (file.readExact(0, magic, sizeof magic) && bytes::startsWith(magic, "OFR "))
        return Sniffed::OptimFrog;
    return asf::isProtected(file) ? Sniffed::ProtectedWma : Sniffed::Other;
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
