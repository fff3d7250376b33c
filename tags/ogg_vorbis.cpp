#include "tags/ogg_vorbis.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <sstream>

#include "core/binary_file.h"
#include "core/file_rewrite.h"
#include "core/ogg_page.h"
#include "core/text_codec.h"
#include "tags/id3v2.h"
#include "tags/tag_edits.h"

namespace {

constexpr std::size_t kPageHeaderSize = 27;
constexpr std::size_t kMaxPageSize = kPageHeaderSize + 255 + 255 * 255;
using ogg::kEndOfStream;

// Managed comment names, in the order of writing; PERFORMER and DESCRIPTION are the fallbacks
// for ARTIST and COMMENT.
enum Field { Title, Artist, Album, TrackNumber, Date, Genre, Comment, Performer, Description };
constexpr std::array<const char*, 9> kFieldNames = {"TITLE",       "ARTIST",    "ALBUM",
                                                    "TRACKNUMBER", "DATE",      "GENRE",
                                                    "COMMENT",     "PERFORMER", "DESCRIPTION"};

using bytes::le32;
using bytes::le32Bytes;

// Sets the checksum of a page held whole in `page`, its header `headerSize` bytes long.
void setPageChecksum(std::string& page, std::size_t headerSize) {
    auto* data = reinterpret_cast<unsigned char*>(page.data());
    ogg_page og{data, static_cast<long>(headerSize), data + headerSize,
                static_cast<long>(page.size() - headerSize)};
    ogg_page_checksum_set(&og);
}

// The managed field a "NAME=value" comment stands for, or -1.
int fieldIndex(const std::string& comment) {
    std::size_t eq = comment.find('=');
    if (eq == std::string::npos) return -1;
    std::string name = textcodec::upperAscii(textcodec::trim(comment.substr(0, eq)));
    for (std::size_t i = 0; i < kFieldNames.size(); ++i)
        if (name == kFieldNames[i]) return static_cast<int>(i);
    return -1;
}

struct Page {
    std::int64_t pos = 0;
    std::uint8_t flags = 0;
    std::int64_t granule = 0;
    std::uint32_t serial = 0;
    std::uint32_t sequence = 0;
    std::string lacing;
    std::int64_t bodySize = 0;
    std::int64_t size() const {
        return static_cast<std::int64_t>(kPageHeaderSize + lacing.size()) + bodySize;
    }
};

bool readPage(std::istream& in, std::int64_t pos, std::int64_t fileSize, Page& page,
              std::string* bytes) {
    if (pos < 0 || pos + static_cast<std::int64_t>(kPageHeaderSize) > fileSize) return false;
    std::string header(kPageHeaderSize, '\0');
    in.clear();
    in.seekg(pos);
    if (!in.read(header.data(), kPageHeaderSize)) return false;
    if (header.compare(0, 4, "OggS") != 0 || header[4] != 0) return false;
    page.pos = pos;
    page.flags = static_cast<std::uint8_t>(header[5]);
    page.granule =
        static_cast<std::int64_t>(bytes::le64(reinterpret_cast<const std::uint8_t*>(&header[6])));
    page.serial = le32(header, 14);
    page.sequence = le32(header, 18);
    page.lacing.assign(static_cast<unsigned char>(header[26]), '\0');
    if (!in.read(page.lacing.data(), static_cast<std::streamsize>(page.lacing.size())))
        return false;
    page.bodySize = 0;
    for (char v : page.lacing) page.bodySize += static_cast<unsigned char>(v);
    if (pos + page.size() > fileSize) return false;
    if (bytes) {
        *bytes = header + page.lacing;
        std::string body(static_cast<std::size_t>(page.bodySize), '\0');
        if (!in.read(body.data(), page.bodySize)) return false;
        *bytes += body;
    }
    return true;
}

// The header packets of the first stream (three for Vorbis, two for Opus, two and the extra
// ones for Speex) and the pages that carry them.
struct Headers {
    std::int64_t firstPage = 0;
    std::uint32_t serial = 0;
    std::vector<std::string> packets;
    std::vector<bool> packetEndsPage;
    std::int64_t end = 0;        // after the page on which the last header packet ends
    int pageCount = 0;           // pages of this stream up to `end`
    bool setupEndsPage = false;  // nothing follows the last header packet on its page
    std::vector<Page> pages;     // every page up to `end`, other streams' among them
};

// How many header packets a stream whose first packet is `id` has; 0 when it is none we know.
std::size_t headerPacketCount(const std::string& id) {
    if (id.compare(0, 7, "\x01vorbis") == 0) return 3;
    if (id.compare(0, 8, "OpusHead") == 0) return 2;
    // A Speex header counts its extra headers; a hostile count is not followed.
    if (id.compare(0, 8, "Speex   ") == 0 && id.size() >= 72) {
        const std::uint32_t extra = le32(id, 68);
        return extra <= 16 ? 2 + extra : 0;
    }
    return 0;
}

bool readHeaders(std::istream& in, std::int64_t fileSize, std::int64_t start, Headers& h) {
    h = Headers();
    h.firstPage = start;
    std::int64_t pos = start;
    std::string packet;
    std::string bytes;
    Page page;
    std::size_t wanted = 3;
    while (h.packets.size() < wanted) {
        if (!readPage(in, pos, fileSize, page, &bytes)) return false;
        pos += page.size();
        h.pages.push_back(page);
        if (h.pageCount == 0 && page.pos == start) {
            h.serial = page.serial;
        } else if (page.serial != h.serial) {
            continue;
        }
        ++h.pageCount;
        std::size_t at = kPageHeaderSize + page.lacing.size();
        for (std::size_t i = 0; i < page.lacing.size(); ++i) {
            auto v = static_cast<unsigned char>(page.lacing[i]);
            if (h.packets.size() == wanted) {
                h.setupEndsPage = false;
                break;
            }
            packet.append(bytes, at, v);
            at += v;
            if (v < 255) {
                h.packets.push_back(std::move(packet));
                packet.clear();
                h.packetEndsPage.push_back(i + 1 == page.lacing.size());
                if (h.packets.size() == 1) {
                    wanted = headerPacketCount(h.packets[0]);
                    if (wanted == 0) return false;
                }
                h.setupEndsPage = h.packets.size() == wanted;
            }
        }
        if (h.pageCount == 1 && h.packets.empty()) return false;  // no identification header
    }
    h.end = pos;
    return true;
}

// What stands before the comment fields in a stream's comment packet.
std::string commentPrefix(const std::string& id) {
    if (id.compare(0, 7, "\x01vorbis") == 0) return "\x03vorbis";
    if (id.compare(0, 8, "OpusHead") == 0) return "OpusTags";
    return {};
}

}  // namespace

void TVorbisComment::clear() {
    *this = TVorbisComment();
}

bool TVorbisComment::loadFromStream(std::istream& stream) {
    clear();
    // Lengths are not trusted: the bytes are read in pieces, so an absurd length costs nothing.
    auto readLength = [&](std::uint32_t& v) {
        char b[4];
        if (!stream.read(b, 4)) return false;
        v = le32(reinterpret_cast<const std::uint8_t*>(b));
        return true;
    };
    auto readBytes = [&](std::uint32_t n, std::string& out) {
        out.clear();
        char buffer[4096];
        while (n > 0) {
            std::uint32_t piece = std::min<std::uint32_t>(n, sizeof buffer);
            if (!stream.read(buffer, piece)) return false;
            out.append(buffer, piece);
            n -= piece;
        }
        return true;
    };
    std::uint32_t length = 0;
    if (!readLength(length) || !readBytes(length, vendor)) return false;
    std::uint32_t declared = 0;
    if (!readLength(declared)) return false;
    for (std::uint32_t i = 0; i < declared; ++i) {
        std::string text;
        if (!readLength(length) || !readBytes(length, text)) return false;
        comments.push_back(std::move(text));
        count = static_cast<std::uint32_t>(comments.size());
    }
    return true;
}

void TOggVorbis::reset() {
    *this = TOggVorbis();
}

Message TOggVorbis::channelModeName() const {
    switch (channelCount_) {
        case 0:
            return MessageId::ChannelUnknown;
        case 1:
            return MessageId::ChannelMono;
        case 2:
            return MessageId::ChannelStereo;
        default:
            return Message(MessageId::ChannelCount, {{"count", std::to_string(channelCount_)}});
    }
}

double TOggVorbis::durationSeconds() const {
    if (sampleCount_ > 0) return sampleRateHz_ > 0 ? double(sampleCount_) / sampleRateHz_ : 0.0;
    if (bitRateNominal_ != 0 && channelCount_ != 0)
        return double(fileSize_ - id3v2Size_) / bitRateNominal_ / channelCount_ / 125.0 * 2.0;
    return 0.0;
}

int TOggVorbis::bitRateKbps() const {
    double d = durationSeconds();
    return d > 0 ? static_cast<int>(std::lround(double(fileSize_ - id3v2Size_) / d / 125.0)) : 0;
}

bool TOggVorbis::isValid() const {
    // More than two channels are decoded too (mixed down), so they count as valid.
    return channelCount_ >= 1 && sampleRateHz_ > 0 && durationSeconds() > 0.1 &&
           (bitRateKbps() & 0xFFFF) != 0;
}

bool TOggVorbis::readFromFile(const std::filesystem::path& path) {
    reset();
    std::ifstream in(path, std::ios::binary);
    const std::int64_t size = fileio::fileSize(path);
    if (!in || size < 0) return false;
    fileSize_ = size;
    id3v2Size_ = TID3v2::sizeInFile(path);
    Headers h;
    // An incomplete set of headers still gives the stream information of the first packet.
    readHeaders(in, size, id3v2Size_, h);
    if (h.packets.empty() || h.packets[0].size() < 30 ||
        h.packets[0].compare(0, 7, "\x01vorbis") != 0) {
        reset();
        return false;
    }
    const std::string& id = h.packets[0];
    channelCount_ = static_cast<std::uint8_t>(id[11]);
    sampleRateHz_ = static_cast<int>(std::min<std::uint32_t>(le32(id, 12), 0x7FFFFFFF));
    auto nominal = static_cast<std::int32_t>(le32(id, 20));
    bitRateNominal_ =
        nominal > 0 ? static_cast<std::uint16_t>(std::min(std::lround(nominal / 1000.0), 65535L))
                    : 0;

    if (h.packets.size() >= 2 && h.packets[1].compare(0, 7, "\x03vorbis") == 0) {
        std::istringstream comments(h.packets[1].substr(7));
        TVorbisComment block;
        block.loadFromStream(comments);
        vendor_ = textcodec::fromLegacy(block.vendor);
        fields_ = block.comments;
        std::array<std::string, kFieldNames.size()> values;
        std::array<bool, kFieldNames.size()> seen{};
        for (const std::string& field : fields_) {
            int index = fieldIndex(field);
            if (index < 0) continue;
            values[index] =
                textcodec::fromLegacy(textcodec::trim(field.substr(field.find('=') + 1)));
            seen[index] = true;
        }
        title_ = values[Title];
        artist_ = seen[Artist] ? values[Artist] : values[Performer];
        album_ = values[Album];
        track_ = static_cast<std::uint16_t>(textcodec::leadingNumber(values[TrackNumber]));
        date_ = values[Date];
        genre_ = values[Genre];
        comment_ = seen[Comment] ? values[Comment] : values[Description];
    }

    // The last page of the stream gives the sample count: search the end of the file, which
    // holds at least one whole page.
    const std::int64_t window = std::min<std::int64_t>(size, 2 * kMaxPageSize);
    std::string tail(static_cast<std::size_t>(window), '\0');
    in.clear();
    in.seekg(size - window);
    if (in.read(tail.data(), window)) {
        for (std::size_t at = tail.rfind("OggS"); at != std::string::npos;
             at = at == 0 ? std::string::npos : tail.rfind("OggS", at - 1)) {
            Page page;
            if (readPage(in, size - window + static_cast<std::int64_t>(at), size, page, nullptr) &&
                page.serial == h.serial && page.granule >= 0) {
                sampleCount_ = page.granule;
                endMarked_ = (page.flags & kEndOfStream) != 0;
                break;
            }
        }
    }
    return true;
}

std::vector<std::string> TOggVorbis::editedFields(const std::vector<std::string>& comments,
                                                  const TOggVorbis& read) const {
    // A changed value replaces the field that was shown (its name's letter case and its place
    // kept) and drops the other fields of that name; PERFORMER and DESCRIPTION are that field
    // where they stood in for a missing ARTIST or COMMENT. Every other field stays as it was.
    bool hasName[kFieldNames.size()] = {};
    for (const std::string& field : comments)
        if (int index = fieldIndex(field); index >= 0) hasName[index] = true;
    const std::string newValues[] = {
        textcodec::trim(title_),  textcodec::trim(artist_),
        textcodec::trim(album_),  track_ != 0 ? std::to_string(track_) : std::string(),
        textcodec::trim(date_),   textcodec::trim(genre_),
        textcodec::trim(comment_)};
    const std::string oldValues[] = {
        read.title_,  read.artist_,
        read.album_,  read.track_ != 0 ? std::to_string(read.track_) : std::string(),
        read.date_,   read.genre_,
        read.comment_};
    int source[Comment + 1];
    bool replace[kFieldNames.size()] = {};
    for (int i = Title; i <= Comment; ++i) {
        source[i] = i;
        if (i == Artist && !hasName[Artist] && hasName[Performer]) source[i] = Performer;
        if (i == Comment && !hasName[Comment] && hasName[Description]) source[i] = Description;
        replace[source[i]] = newValues[i] != oldValues[i];
    }
    bool written[kFieldNames.size()] = {};
    std::vector<std::string> fields;
    for (const std::string& field : comments) {
        const int index = fieldIndex(field);
        if (index < 0 || !replace[index]) {
            fields.push_back(field);
            continue;
        }
        if (written[index]) continue;
        written[index] = true;
        const int shown = index == Performer ? Artist : index == Description ? Comment : index;
        if (!newValues[shown].empty())
            fields.push_back(field.substr(0, field.find('=') + 1) + newValues[shown]);
    }
    for (int i = Title; i <= Comment; ++i)
        if (replace[source[i]] && !written[source[i]] && !newValues[i].empty())
            fields.push_back(std::string(kFieldNames[i]) + "=" + newValues[i]);
    return fields;
}

bool TOggVorbis::saveTag(const std::filesystem::path& path) {
    TOggVorbis target;
    if (!target.readFromFile(path)) return false;
    const TagEdits extras = extras_;
    if (!saveOggCommentFields(path, [&](const std::vector<std::string>& fields) {
            return tagedit::vorbisFields(editedFields(fields, target), extras, true);
        }))
        return false;
    extras_ = TagEdits();
    return true;
}

bool saveOggCommentFields(
    const std::filesystem::path& path,
    const std::function<std::vector<std::string>(const std::vector<std::string>&)>& edit) {
    if (!fileio::isWritable(path)) return false;
    std::ifstream in(path, std::ios::binary);
    const std::int64_t size = fileio::fileSize(path);
    Headers h;
    if (!in || !readHeaders(in, size, TID3v2::sizeInFile(path), h)) return false;
    const std::string prefix = commentPrefix(h.packets[0]);
    if (h.packets[1].compare(0, prefix.size(), prefix) != 0) return false;
    // Audio data on the last header's page cannot stay byte-identical through a repagination.
    if (!h.setupEndsPage) return false;

    // The old comment packet: vendor, fields and what follows them (the framing byte).
    std::istringstream oldStream(h.packets[1].substr(prefix.size()));
    TVorbisComment old;
    if (!old.loadFromStream(oldStream)) return false;
    std::string trailer =
        h.packets[1].substr(prefix.size() + static_cast<std::size_t>(oldStream.tellg()));
    if (trailer.empty() && prefix == "\x03vorbis") trailer = "\x01";

    std::vector<std::string> fields = edit(old.comments);
    std::string packet = prefix + le32Bytes(static_cast<std::uint32_t>(old.vendor.size())) +
                         old.vendor + le32Bytes(static_cast<std::uint32_t>(fields.size()));
    for (const std::string& field : fields)
        packet += le32Bytes(static_cast<std::uint32_t>(field.size())) + field;
    packet += trailer;

    // The header packets are paginated afresh, keeping the page break after the comment packet
    // where there was one.
    ogg_stream_state os;
    if (ogg_stream_init(&os, static_cast<int>(h.serial)) != 0) return false;
    std::vector<std::string> headerPages;
    auto flush = [&] {
        ogg_page og;
        while (ogg_stream_flush(&os, &og) != 0) {
            headerPages.emplace_back(reinterpret_cast<const char*>(og.header), og.header_len);
            headerPages.back().append(reinterpret_cast<const char*>(og.body), og.body_len);
        }
    };
    const std::size_t count = h.packets.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& p = i == 1 ? packet : h.packets[i];
        ogg_packet op{};
        op.packet = reinterpret_cast<unsigned char*>(const_cast<char*>(p.data()));
        op.bytes = static_cast<long>(p.size());
        op.b_o_s = i == 0;
        op.packetno = static_cast<ogg_int64_t>(i);
        if (ogg_stream_packetin(&os, &op) != 0) {
            ogg_stream_clear(&os);
            return false;
        }
        if (i == 0 || i + 1 == count || h.packetEndsPage[i]) flush();
    }
    ogg_stream_clear(&os);
    const auto shift =
        static_cast<std::uint32_t>(headerPages.size()) - static_cast<std::uint32_t>(h.pageCount);

    // The new header pages take the places of the old ones; pages of other streams (a grouped
    // file's other first pages above all, which must stay before any data page) stay where
    // they stand between them. The last old header page's place takes the new ones left over.
    FileRewrite out(path);
    if (!out.copyFrom(path, 0, static_cast<std::uint64_t>(h.firstPage))) return false;
    std::size_t next = 0;
    int own = 0;
    for (const Page& page : h.pages) {
        bool written = true;
        if (page.serial != h.serial) {
            written = out.copyFrom(path, static_cast<std::uint64_t>(page.pos),
                                   static_cast<std::uint64_t>(page.size()));
        } else {
            const std::size_t until = ++own == h.pageCount ? headerPages.size() : next + 1;
            for (; next < std::min(until, headerPages.size()) && written; ++next)
                written = out.write(headerPages[next]);
        }
        if (!written) return false;
    }
    std::int64_t pos = h.end;
    if (shift != 0) {
        // Later pages of this stream get new sequence numbers and checksums; their packets stay.
        std::string bytes;
        Page page;
        bool ended = false;
        while (!ended && readPage(in, pos, size, page, &bytes)) {
            if (page.serial == h.serial) {
                bytes.replace(18, 4, le32Bytes(page.sequence + shift));
                setPageChecksum(bytes, kPageHeaderSize + page.lacing.size());
                ended = page.flags & kEndOfStream;
            }
            if (!out.write(bytes)) return false;
            pos += page.size();
        }
    }
    if (!out.copyFrom(path, static_cast<std::uint64_t>(pos),
                      static_cast<std::uint64_t>(size - pos)) ||
        !out.commit())
        return false;
    return true;
}
