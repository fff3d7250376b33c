/*
 * Rewrites the tags of FLAC and WAV files in place and hands MP4 and Ogg-family files to their own
 * writers; saveTagEdits picks the writer from the file's type text. The FLAC writer reads every
 * metadata block after any leading ID3v2 tag, replaces the Vorbis comment and front-cover picture
 * blocks, lets padding absorb the change in size, and streams the old prefix, the new head and the
 * audio through FileRewrite. The WAV writer walks the RIFF chunks, replaces or appends the
 * LIST/INFO chunk and an "id3 " chunk built by editedId3, then patches the RIFF size. Both writers
 * finish reading and close their BinaryFile before opening FileRewrite on the same path, and any
 * failure before commit returns false.
 */
#include "tags/file_tag_save.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/binary_file.h"
#include "core/file_rewrite.h"
#include "core/path_text.h"
#include "core/text_codec.h"
#include "tags/id3v2.h"
#include "tags/mp4_atom_save.h"
#include "tags/ogg_vorbis.h"
#include "tags/tag_edits.h"
#include "tags/tag_model_read.h"

namespace {

namespace key = tagkey;
using bytes::le32Bytes;

// A FLAC block header states its body length in 24 bits, so this is the largest body that can be
// written; the head is checked against it before anything is written.
constexpr std::uint32_t kMaxFlacBlock = 0xFFFFFF;

// Big-endian low 24 bits; higher bits are dropped, e.g. 0x01020304 gives 02 03 04, which is why
// callers stay within kMaxFlacBlock.
std::string be24Bytes(std::uint32_t v) {
    return {static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// ---- FLAC ----

struct FlacBlock {
    // The 7-bit block type only: the last-block flag is not kept here but recomputed from the
    // position when the head is written.
    int type = 0;
    std::string body;
};

enum FlacType { kStreamInfo = 0, kPadding = 1, kVorbisComment = 4, kPicture = 6 };

// Vorbis comment layout: a le32 vendor length, the vendor, a le32 field count, then a le32 length
// and bytes for each field. `length` fails when 4 bytes do not remain or the stated length runs
// past the end, so a huge count fails once the bytes run out. Fields are appended, not cleared.
bool parseComments(const std::string& body, std::string& vendor, std::vector<std::string>& fields) {
    std::size_t at = 0;
    auto length = [&](std::uint32_t& n) {
        if (body.size() - at < 4) return false;
        n = bytes::le32(body, at);
        at += 4;
        return n <= body.size() - at;
    };
    std::uint32_t n = 0;
    if (!length(n)) return false;
    vendor = body.substr(at, n);
    at += n;
    if (body.size() - at < 4) return false;
    const std::uint32_t count = bytes::le32(body, at);
    at += 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!length(n)) return false;
        fields.push_back(body.substr(at, n));
        at += n;
    }
    return true;
}

// Inverse of parseComments; no framing byte is added.
std::string commentBlock(const std::string& vendor, const std::vector<std::string>& fields) {
    std::string body = le32Bytes(static_cast<std::uint32_t>(vendor.size())) + vendor +
                       le32Bytes(static_cast<std::uint32_t>(fields.size()));
    for (const auto& f : fields) body += le32Bytes(static_cast<std::uint32_t>(f.size())) + f;
    return body;
}

bool saveFlac(const std::string& path, const TagEdits& edits) {
    BinaryFile file(path);
    if (!file.isOpen()) return false;
    // An ID3v2 tag some taggers put before the stream stays as it is.
    const std::uint64_t start =
        static_cast<std::uint64_t>(std::max<std::int64_t>(0, TID3v2::sizeInFile(path)));
    char magic[4];
    if (!file.readExact(start, magic, 4) || std::memcmp(magic, "fLaC", 4) != 0) return false;
    std::vector<FlacBlock> blocks;
    std::uint64_t at = start + 4, metadata = 0;
    for (bool last = false; !last;) {
        std::uint8_t h[4];
        if (!file.readExact(at, h, 4)) return false;
        last = (h[0] & 0x80) != 0;
        FlacBlock b;
        b.type = h[0] & 0x7F;
        const std::uint32_t size = bytes::be24(h + 1);
        metadata += size;
        // Type 127 is invalid in FLAC, and the running sum of body sizes caps the memory read at
        // kMaxTagBytes; a block running past the file end also fails.
        if (b.type == 127 || metadata > kMaxTagBytes || at + 4 + size > file.length()) return false;
        b.body.resize(size);
        if (!file.readExact(at + 4, b.body.data(), size)) return false;
        blocks.push_back(std::move(b));
        at += 4 + size;
    }
    // Offset of the first audio byte, right after the block flagged last.
    const std::uint64_t audio = at;
    if (blocks.empty() || blocks.front().type != kStreamInfo) return false;
    auto bytesOf = [](const std::vector<FlacBlock>& list) {
        std::uint64_t n = 0;
        for (const auto& b : list) n += 4 + b.body.size();
        return n;
    };
    // Includes each 4-byte header, so it matches the bytes between "fLaC" and the audio.
    const std::uint64_t oldSize = bytesOf(blocks);

    // The comment block, made after the stream info when the file has none.
    auto comments = std::find_if(blocks.begin(), blocks.end(),
                                 [](const FlacBlock& b) { return b.type == kVorbisComment; });
    // Inserted at index 1, right after STREAMINFO, with no fields and a vendor string.
    if (comments == blocks.end())
        comments = blocks.insert(blocks.begin() + 1,
                                 FlacBlock{kVorbisComment, commentBlock("Quillatone", {})});
    std::string vendor;
    std::vector<std::string> fields;
    if (!parseComments(comments->body, vendor, fields)) return false;
    // The vendor is kept; only the field list is rebuilt from the edits.
    comments->body = commentBlock(vendor, tagedit::vorbisFields(fields, edits, false));
    // Kept as an index because the erase and insert below invalidate iterators.
    const auto commentsAt = comments - blocks.begin();

    // A set cover with empty data removes every front cover; non-empty data replaces them all with
    // one.
    if (edits.frontCover) {
        auto frontCover = [](const FlacBlock& b) {
            TagPicture p;
            return b.type == kPicture && tagmodel::parseFlacPictureBlock(b.body, p) &&
                   p.type == TagPicture::kFrontCover;
        };
        auto first = std::find_if(blocks.begin(), blocks.end(), frontCover);
        // Taken before erasing: all removed covers sit at or after the first one, so its index
        // still names the right slot afterwards.
        auto place = first == blocks.end() ? commentsAt + 1 : first - blocks.begin();
        blocks.erase(std::remove_if(blocks.begin(), blocks.end(), frontCover), blocks.end());
        if (!edits.frontCover->data.empty())
            blocks.insert(blocks.begin() + std::min<std::ptrdiff_t>(place, blocks.size()),
                          FlacBlock{kPicture, tagmodel::flacPictureBlock(*edits.frontCover)});
    }

    // Padding takes up a change in size where it can, so that the audio keeps its offset.
    const std::uint64_t newSize = bytesOf(blocks);
    auto padding = std::find_if(blocks.begin(), blocks.end(),
                                [](const FlacBlock& b) { return b.type == kPadding; });
    // E.g. padding 1000 bytes and blocks grown by 300 gives padding 700, so the audio keeps its
    // offset. If padding is too small it stays as is and the file grows.
    if (padding != blocks.end() && newSize != oldSize) {
        const std::int64_t resized =
            static_cast<std::int64_t>(padding->body.size()) -
            (static_cast<std::int64_t>(newSize) - static_cast<std::int64_t>(oldSize));
        if (resized >= 0) padding->body.assign(static_cast<std::size_t>(resized), '\0');
    }

    std::string head = "fLaC";
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto& b = blocks[i];
        // Checked before any write, so an oversized block leaves the file untouched.
        if (b.body.size() > kMaxFlacBlock) return false;
        const bool last = i + 1 == blocks.size();
        // The high bit marks the final block; inserting or removing blocks can change which one
        // that is.
        head += static_cast<char>(b.type | (last ? 0x80 : 0));
        head += be24Bytes(static_cast<std::uint32_t>(b.body.size())) + b.body;
    }
    const std::uint64_t length = file.length();
    file.close();
    FileRewrite out(path);
    // Copies the bytes before `start` (the ID3v2 tag), the new head, then the audio from its old
    // offset to the end.
    return out.copyFrom(path, 0, start) && out.write(head) &&
           out.copyFrom(path, audio, length - audio) && out.commit();
}

// ---- WAV ----

struct Chunk {
    // `size` is the stated body length, without the pad byte that follows an odd body.
    std::uint64_t at = 0;  // of its header
    std::string id;
    std::uint32_t size = 0;
};

// An odd body gets a zero pad byte after it; the size field still states the unpadded length.
std::string chunkBytes(const std::string& id, const std::string& body) {
    std::string c = id + le32Bytes(static_cast<std::uint32_t>(body.size())) + body;
    if (body.size() & 1) c += '\0';
    return c;
}

bool isId3Chunk(const Chunk& c) {
    return c.id == "id3 " || c.id == "ID3 ";
}

// The "id3 " chunk's tag with the edits made, through the ID3v2 class and a scratch file:
// every frame not edited stays as the class keeps it. A new tag starts from what the
// file's other tags show, so that it does not contradict them.
bool editedId3(const std::string& tag, const TagEdits& edits, const TagModel* seed,
               std::string& out) {
    // The scratch file from mkstemp is removed by Scratch's destructor on every return path below.
    std::error_code ec;
    std::string name =
        (std::filesystem::temp_directory_path(ec) / "quillatone-id3-XXXXXX").string();
    if (ec) return false;
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    ::close(fd);
    struct Scratch {
        std::string path;
        ~Scratch() { ::unlink(path.c_str()); }
    } scratch{name};
    const std::filesystem::path path = name;
    TID3v2 id3;
    // An empty tag means a new one, so a failed read is accepted only then.
    if (!fileio::writeAt(path, 0, tag) || (!id3.readFromFile(path) && !tag.empty())) return false;
    // An edited value wins; otherwise the seed's first value is set, and with no seed the frame is
    // left as read.
    auto set = [&](void (TID3v2::*setter)(const std::string&), const std::optional<std::string>& v,
                   const char* name) {
        if (v)
            (id3.*setter)(*v);
        else if (seed)
            (id3.*setter)(seed->first(name));
    };
    set(&TID3v2::setTitle, edits.title, key::kTitle);
    set(&TID3v2::setArtist, edits.artist, key::kArtist);
    set(&TID3v2::setAlbum, edits.album, key::kAlbum);
    set(&TID3v2::setYear, edits.year, key::kDate);
    set(&TID3v2::setGenre, edits.genre, key::kGenre);
    set(&TID3v2::setComment, edits.comment, key::kComment);
    // A copy, so that the seed's track numbers never change the caller's edits.
    TagEdits extras = edits;
    if (seed && !extras.track)
        extras.track = tagmodel::numberAndTotal(*seed, key::kTrackNumber, key::kTrackTotal);
    id3.setExtras(extras);
    // After saving, the scratch file holds exactly the tag, so its whole size is read back as the
    // chunk body.
    const std::int64_t size = id3.saveToFile(path) ? fileio::fileSize(path) : -1;
    return size >= 0 && fileio::readAt(path, 0, static_cast<std::size_t>(size), out);
}

bool saveWav(const std::string& path, const TagEdits& edits) {
    BinaryFile file(path);
    char h[12];
    if (!file.isOpen() || !file.readExact(0, h, 12) || std::memcmp(h, "RIFF", 4) != 0 ||
        std::memcmp(h + 8, "WAVE", 4) != 0)
        return false;
    const std::uint64_t length = file.length();
    std::vector<Chunk> chunks;
    std::uint64_t at = 12;
    while (at + 8 <= length) {
        std::uint8_t c[8];
        if (!file.readExact(at, c, 8)) return false;
        Chunk chunk{at, std::string(reinterpret_cast<const char*>(c), 4), bytes::le32(c + 4)};
        // A chunk that claims more than the file holds hides what follows: nothing is rewritten.
        if (chunk.size > length - at - 8) return false;
        chunks.push_back(chunk);
        at += 8 + chunk.size + (chunk.size & 1);
    }
    // Ends the walk either exactly at the end, one byte short (a stray byte), or one past it (a
    // last odd chunk missing its pad). E.g. length 1000 and at 998 fails.
    if (at < length - std::min<std::uint64_t>(length, 1)) return false;  // a stray tail byte only
    // Reads from `from` to the end of the chunk body; for INFO, `from` skips the 4-byte "INFO"
    // type, so size - 4 bytes are read.
    auto read = [&](const Chunk& c, std::uint64_t from, std::string& out) {
        out.resize(c.size - (from - c.at - 8));
        return file.readExact(from, out.data(), out.size());
    };
    // Only a LIST chunk typed INFO counts; other LIST chunks are copied untouched.
    auto isInfo = [&](const Chunk& c) {
        char type[4];
        return c.id == "LIST" && c.size >= 4 && file.readExact(c.at + 8, type, 4) &&
               std::memcmp(type, "INFO", 4) == 0;
    };
    // Only the first INFO and first id3 chunk are edited; any later duplicates are copied as they
    // are.
    auto info = std::find_if(chunks.begin(), chunks.end(), isInfo);
    auto id3 = std::find_if(chunks.begin(), chunks.end(), isId3Chunk);

    std::string oldInfo;
    if (info != chunks.end() && (info->size > kMaxTagBytes || !read(*info, info->at + 12, oldInfo)))
        return false;
    // An empty result drops the INFO chunk, or adds none.
    const std::string newInfo = tagedit::riffInfo(oldInfo, edits);
    // INFO has no place for a disc, an album artist or a picture: an "id3 " chunk carries them.
    const bool needId3 = id3 != chunks.end() || edits.disc || edits.albumArtist ||
                         (edits.frontCover && !edits.frontCover->data.empty());
    std::string newId3;
    if (needId3) {
        std::string oldId3;
        if (id3 != chunks.end() && (id3->size > kMaxTagBytes || !read(*id3, id3->at + 8, oldId3)))
            return false;
        // Read from the file before it is closed, and only when no id3 chunk exists yet.
        const TagModel seed = id3 == chunks.end() ? tagread::fromFile(path) : TagModel();
        if (!editedId3(oldId3, edits, id3 == chunks.end() ? &seed : nullptr, newId3)) return false;
    }
    // Closed so that FileRewrite is the only handle on the file.
    file.close();

    FileRewrite out(path);
    // The RIFF header is copied as is; its size field is patched once the output length is known.
    if (!out.write(std::string(h, 12))) return false;
    auto put = [&](const std::string& bytes) { return out.write(bytes); };
    // A last chunk of odd size whose pad byte is missing gets one: chunks may follow it now.
    auto copyChunk = [&](const Chunk& c) {
        const std::uint64_t whole = 8 + std::uint64_t(c.size);
        return out.copyFrom(path, c.at, whole) &&
               ((c.size & 1) == 0 || (c.at + whole < length ? out.copyFrom(path, c.at + whole, 1)
                                                            : put(std::string(1, '\0'))));
    };
    bool ok = true;
    for (auto c = chunks.begin(); c != chunks.end() && ok; ++c) {
        if (c == info)
            ok = newInfo.empty() || put(chunkBytes("LIST", "INFO" + newInfo));
        else if (c == id3)
            ok = put(chunkBytes(c->id, newId3));
        else
            ok = copyChunk(*c);
    }
    // Missing INFO and id3 chunks are appended after all existing chunks.
    if (ok && info == chunks.end() && !newInfo.empty())
        ok = put(chunkBytes("LIST", "INFO" + newInfo));
    if (ok && id3 == chunks.end() && needId3) ok = put(chunkBytes("id3 ", newId3));
    // A stray byte after the last chunk stays where it was.
    if (ok && at < length) ok = out.copyFrom(path, at, length - at);
    // The RIFF size counts everything after its first 8 bytes and must fit 32 bits.
    if (!ok || out.position() - 8 > 0xFFFFFFFFu) return false;
    const std::string riffSize = le32Bytes(static_cast<std::uint32_t>(out.position() - 8));
    return out.writeAt(4, riffSize.data(), 4) && out.commit();
}

}  // namespace

// The type text is uppercased, so "song.flac" matches "FLAC"; files that are not regular or not
// writable are refused before any writer runs.
bool saveTagEdits(const std::string& path, const TagEdits& edits) {
    const std::string type = textcodec::upperAscii(pathtext::typeText(path));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec) || !fileio::isWritable(path)) return false;
    if (type == "FLAC") return saveFlac(path, edits);
    if (type == "WAV") return saveWav(path, edits);
    if (type == "M4A" || type == "MP4" || type == "M4B") return saveMp4AtomEdits(path, edits);
    if (type == "SPX" || type == "OPUS" || type == "OGG" || type == "OGA")
        return saveOggCommentFields(path, [&](const std::vector<std::string>& fields) {
            return tagedit::vorbisFields(fields, edits, true);
        });
    return false;
}
