/*
 * Reads audio facts from an MP4 file by walking its boxes. The bodies of all top-level mdat boxes
 * are summed, and moov's mvhd supplies the movie timescale. The first trak whose handler is "soun"
 * then supplies the media duration, an optional single edit's duration, its total sample bytes and
 * its sample entry. readSampleEntry parses the mp4a or alac entry along with its esds or alac
 * child, and bitRate and codecText derive their results from the stored fields.
 */
#include "readers/mp4_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/binary_file.h"
#include "core/mp4_boxes.h"

namespace {

// Enough of any sample entry, esds or alac box for the fields read here; the rest is skipped.
constexpr std::size_t kEntryReadLimit = 4096;

std::uint64_t be64(const std::uint8_t* p) {
    return std::uint64_t(bytes::be32(p)) << 32 | bytes::be32(p + 4);
}

// Timescale and duration of an "mvhd" or "mdhd" body (version 0 or 1).
bool readTimes(BinaryFile& file, const mp4::Box& box, std::uint32_t& scale,
               std::uint64_t& duration) {
    std::uint8_t b[32];
    // In version 0 the timescale and duration are 32-bit values at body offsets 12 and 16; version
    // 1 has 64-bit times, so the timescale sits at 20 and a 64-bit duration at 24.
    if (box.bodySize() < 20 || !file.readExact(box.bodyOffset(), b, 20)) return false;
    if (b[0] == 1) {
        if (box.bodySize() < 32 || !file.readExact(box.bodyOffset(), b, 32)) return false;
        scale = bytes::be32(b + 20);
        duration = be64(b + 24);
    } else {
        scale = bytes::be32(b + 12);
        duration = bytes::be32(b + 16);
    }
    // A zero timescale returns false, so callers that check the result never divide by it.
    return scale != 0;
}

// The bytes of a track's samples, from its "stsz" box; 0 when it has none.
std::uint64_t sampleBytes(BinaryFile& file, const mp4::Box& trak) {
    const auto stsz = mp4::findPath(file, trak, "mdia/minf/stbl/stsz");
    std::uint8_t h[12];
    if (!stsz || stsz->bodySize() < 12 || !file.readExact(stsz->bodyOffset(), h, 12)) return 0;
    const std::uint64_t count = bytes::be32(h + 8);
    // When all samples share one size the total is size times count, computed in 64 bits; for
    // example, 4096 times 1000 gives 4096000.
    if (const std::uint32_t size = bytes::be32(h + 4)) return size * count;
    // A count larger than the table the body can hold yields 0 instead of a partial total.
    if (count > (stsz->bodySize() - 12) / 4) return 0;
    std::uint64_t total = 0;
    // The buffer is capped at 64 KiB, so the sizes are read in chunks of up to 16384 entries; a
    // count of 0 skips the loop and returns 0.
    std::vector<std::uint8_t> sizes(std::min<std::uint64_t>(count * 4, 1 << 16));
    for (std::uint64_t done = 0; done < count;) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(count - done, sizes.size() / 4));
        if (!file.readExact(stsz->bodyOffset() + 12 + done * 4, sizes.data(), n * 4)) return 0;
        for (std::size_t i = 0; i < n; ++i) total += bytes::be32(sizes.data() + i * 4);
        done += n;
    }
    return total;
}

// An MPEG-4 descriptor's tag and length (up to four 7-bit bytes); false past `end`.
bool readDescriptor(const std::vector<std::uint8_t>& d, std::size_t& at, std::uint8_t& tag,
                    std::size_t& length) {
    if (at >= d.size()) return false;
    tag = d[at++];
    length = 0;
    for (int i = 0; i < 4; ++i) {
        if (at >= d.size()) return false;
        const std::uint8_t byte = d[at++];
        // Each byte adds 7 bits and a byte with a clear top bit ends the length; 0x80 0x80 0x80
        // 0x22 gives 34.
        length = length << 7 | (byte & 0x7F);
        if (!(byte & 0x80)) break;
    }
    // On success `at` points at the descriptor's body and its whole length lies inside d.
    return length <= d.size() - at;
}

}  // namespace

bool TMP4file::readFile(const std::filesystem::path& path) {
    reset();
    BinaryFile file(path);
    if (!file.isOpen()) return false;
    fileSize_ = file.length();

    mp4::walk(file, 0, file.length(), [&](const mp4::Box& box) {
        if (box.is("mdat")) mediaBytes_ += box.bodySize();
        return true;
    });
    const auto moov = mp4::findPath(file, "moov");
    // Without moov, readFile returns true with every figure at zero, so isValid is false.
    if (!moov) return true;

    std::uint32_t movieScale = 0;
    std::uint64_t movieDuration = 0;
    if (auto mvhd = mp4::findPath(file, *moov, "mvhd"))
        readTimes(file, *mvhd, movieScale, movieDuration);

    // The first track whose handler is "soun".
    mp4::walk(file, moov->bodyOffset(), moov->end(), [&](const mp4::Box& trak) {
        // Returning true moves on to the next box; the return of false below stops the walk after
        // the first sound track.
        if (!trak.is("trak")) return true;
        const auto hdlr = mp4::findPath(file, trak, "mdia/hdlr");
        std::uint8_t h[12];
        if (!hdlr || hdlr->bodySize() < 12 || !file.readExact(hdlr->bodyOffset(), h, 12) ||
            !bytes::startsWith(h + 8, "soun"))
            return true;
        std::uint32_t scale = 0;
        std::uint64_t duration = 0;
        if (auto mdhd = mp4::findPath(file, trak, "mdia/mdhd"))
            if (readTimes(file, *mdhd, scale, duration)) seconds_ = double(duration) / scale;
        // One edit over the media gives the presentation: the encoder's priming left out.
        if (auto elst = mp4::findPath(file, trak, "edts/elst"); elst && movieScale != 0) {
            std::uint8_t e[16];
            // Only a version 0 list with exactly one entry of nonzero segment duration is taken;
            // that duration is in the movie's timescale and replaces the media duration.
            if (elst->bodySize() >= 16 && file.readExact(elst->bodyOffset(), e, 16) && e[0] == 0 &&
                bytes::be32(e + 4) == 1 && bytes::be32(e + 8) != 0)
                seconds_ = double(bytes::be32(e + 8)) / movieScale;
        }
        sampleBytes_ = sampleBytes(file, trak);
        if (auto stsd = mp4::findPath(file, trak, "mdia/minf/stbl/stsd"))
            readSampleEntry(file, stsd->bodyOffset() + 8, stsd->end());
        return false;
    });
    return true;
}

void TMP4file::readSampleEntry(BinaryFile& file, std::uint64_t begin, std::uint64_t end) {
    auto entry = mp4::find(file, begin, end, "mp4a");
    if (!entry) entry = mp4::find(file, begin, end, "alac");
    if (!entry) return;
    std::uint8_t a[28];
    if (entry->bodySize() < 28 || !file.readExact(entry->bodyOffset(), a, 28)) return;
    codec_ = entry->is("mp4a") ? Codec::Aac : Codec::Alac;
    // The rate is 16.16 fixed point, so the shift keeps the integer part; for example, 0xAC440000
    // gives 44100.
    channelCount_ = static_cast<std::uint16_t>(a[16] << 8 | a[17]);
    bitsPerSample_ = codec_ == Codec::Alac ? static_cast<std::uint16_t>(a[18] << 8 | a[19]) : 0;
    sampleRateHz_ = bytes::be32(a + 24) >> 16;
    // QuickTime sound entries of versions 1 and 2 carry more fields before their children.
    const std::uint16_t version = static_cast<std::uint16_t>(a[8] << 8 | a[9]);
    // The children start after the 28 common bytes, plus 16 more for version 1 or 36 more for
    // version 2.
    std::uint64_t children = entry->bodyOffset() + 28 + (version == 1 ? 16 : version == 2 ? 36 : 0);
    if (version == 2) {
        std::uint8_t v2[16];
        if (entry->bodySize() >= 44 && file.readExact(entry->bodyOffset() + 28, v2, 16)) {
            std::uint64_t bits = be64(v2 + 4);
            double rate;
            static_assert(sizeof rate == sizeof bits);
            // Version 2 stores the rate as the bit pattern of a 64-bit double; memcpy reinterprets
            // it, and only finite values from 1 to 1e7 replace the rate.
            std::memcpy(&rate, &bits, sizeof rate);
            if (std::isfinite(rate) && rate >= 1 && rate <= 1e7)
                sampleRateHz_ = static_cast<std::uint32_t>(rate);
            channelCount_ = static_cast<std::uint16_t>(bytes::be32(v2 + 12));
        }
    }
    if (children >= entry->end()) return;

    auto body = [&](const mp4::Box& box) {
        std::vector<std::uint8_t> d(std::min<std::uint64_t>(box.bodySize(), kEntryReadLimit));
        // d is shrunk to the bytes actually read, so later size checks are made against real data.
        d.resize(file.readAt(box.bodyOffset(), d.data(), d.size()));
        return d;
    };
    if (codec_ == Codec::Alac) {
        if (auto alac = mp4::find(file, children, entry->end(), "alac")) {
            const auto d = body(*alac);
            if (d.size() >= 28) {
                // The values in the ALAC child replace the sample entry's width, channels and
                // rate, and they also supply the average bit rate.
                bitsPerSample_ = d[9];
                channelCount_ = d[13];
                averageBitRate_ = bytes::be32(d.data() + 20);
                sampleRateHz_ = bytes::be32(d.data() + 24);
            }
        }
        return;
    }
    const auto esds = mp4::find(file, children, entry->end(), "esds");
    if (!esds) return;
    const auto d = body(*esds);
    std::size_t at = 4;  // version and flags
    std::uint8_t tag = 0;
    std::size_t length = 0;
    // After the ES descriptor's 2-byte id and its flags byte, flag 0x80 adds 2 bytes, flag 0x40
    // adds a length-prefixed URL, and flag 0x20 adds 2 more bytes before the decoder config.
    if (!readDescriptor(d, at, tag, length) || tag != 0x03 || length < 3) return;
    const std::uint8_t flags = d[at + 2];
    at += 3 + ((flags & 0x80) ? 2 : 0);
    if ((flags & 0x40) && at < d.size()) at += 1 + d[at];
    if (flags & 0x20) at += 2;
    if (!readDescriptor(d, at, tag, length) || tag != 0x04 || length < 13) return;
    // The average bit rate sits 9 bytes into the decoder config, and skipping its 13 fixed bytes
    // reaches the decoder-specific info.
    averageBitRate_ = bytes::be32(d.data() + at + 9);
    at += 13;
    if (readDescriptor(d, at, tag, length) && tag == 0x05 && length >= 2) {
        // The object type is the top 5 bits, and the channel configuration is the 4 bits that
        // follow the 4-bit frequency index. Configuration 7 means 8 channels, while 0 or values
        // above 7 keep the entry's count.
        aacObjectType_ = d[at] >> 3;
        const std::uint8_t channels = (d[at + 1] >> 3) & 0x0F;
        if (channels >= 1 && channels <= 7) channelCount_ = channels == 7 ? 8 : channels;
    }
}

bool TMP4file::isValid() const {
    // All four conditions must hold, so an entry that is neither mp4a nor alac is never valid,
    // whatever its figures.
    return codec_ != Codec::Unknown && sampleRateHz_ != 0 && channelCount_ != 0 &&
           durationSeconds() > 0;
}

double TMP4file::durationSeconds() const {
    // A NaN, infinite or non-positive duration is reported as 0.
    return std::isfinite(seconds_) && seconds_ > 0 ? seconds_ : 0;
}

std::uint32_t TMP4file::bitRate() const {
    // ALAC encoders put the uncompressed rate in the cookie's average (FFmpeg does): the
    // track's own bytes tell the real one.
    if (averageBitRate_ != 0 && (codec_ != Codec::Alac || sampleBytes_ == 0))
        return averageBitRate_;
    const double seconds = durationSeconds();
    // Without a positive duration there is no rate, and 0 is returned.
    if (!(seconds > 0)) return 0;
    const double bits = (sampleBytes_ != 0 ? sampleBytes_ : mediaBytes_) * 8.0;
    // The track's sample bytes are preferred over the summed mdat bytes; for example, 1000000
    // bytes over 10 s gives 800000. The result is capped at 4e9 so it fits in 32 bits.
    return static_cast<std::uint32_t>(std::min(std::nearbyint(bits / seconds), 4e9));
}

std::string TMP4file::codecText() const {
    if (codec_ == Codec::Alac) return "ALAC";
    if (codec_ != Codec::Aac) return "";
    // Object types 2, 5 and 29 have their own names, and any other AAC type reads as plain "AAC".
    switch (aacObjectType_) {
        case 2:
            return "AAC LC";
        case 5:
            return "HE-AAC";
        case 29:
            return "HE-AAC v2";
        default:
            return "AAC";
    }
}
