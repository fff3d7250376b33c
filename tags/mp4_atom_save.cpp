#include "tags/mp4_atom_save.h"

#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include "core/binary_file.h"
#include "core/file_rewrite.h"
#include "core/mp4_boxes.h"
#include "core/text_codec.h"

namespace {

constexpr std::size_t kOutsideMedia = std::numeric_limits<std::size_t>::max();

// Where a file's audio lies: the media data boxes' bodies, and every track's chunk offsets as
// (media data box, offset into its body).
struct AudioLayout {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> media;  // body offset, size
    std::vector<std::pair<std::size_t, std::uint64_t>> chunks;

    bool sameAudioAs(const AudioLayout& o) const {
        if (chunks != o.chunks || media.size() != o.media.size()) return false;
        for (std::size_t i = 0; i < media.size(); ++i)
            if (media[i].second != o.media[i].second) return false;
        return true;
    }
};

// The chunk offsets of a track's "stco" or "co64" box, placed in the media data.
bool readChunkOffsets(BinaryFile& file, const mp4::Box& trak, AudioLayout& layout) {
    const auto stbl = mp4::findPath(file, trak, "mdia/minf/stbl");
    if (!stbl) return true;
    auto table = mp4::find(file, stbl->bodyOffset(), stbl->end(), "stco");
    const bool wide = !table;
    if (wide) table = mp4::find(file, stbl->bodyOffset(), stbl->end(), "co64");
    if (!table) return true;
    std::uint8_t head[8];
    if (table->bodySize() < 8 || !file.readExact(table->bodyOffset(), head, 8)) return false;
    const std::uint64_t count = bytes::be32(head + 4);
    const std::uint64_t width = wide ? 8 : 4;
    if (count > (table->bodySize() - 8) / width || count * width > kMaxTagBytes) return false;
    std::vector<std::uint8_t> entries(static_cast<std::size_t>(count * width));
    if (!file.readExact(table->bodyOffset() + 8, entries.data(), entries.size())) return false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = entries.data() + i * width;
        const std::uint64_t offset =
            wide ? std::uint64_t(bytes::be32(p)) << 32 | bytes::be32(p + 4) : bytes::be32(p);
        std::pair<std::size_t, std::uint64_t> place{kOutsideMedia, offset};
        for (std::size_t m = 0; m < layout.media.size(); ++m) {
            const auto& [body, size] = layout.media[m];
            if (offset >= body && offset - body < size) place = {m, offset - body};
        }
        layout.chunks.push_back(place);
    }
    return true;
}

// True when a chunk offset table holds the entries it counts: TagLib rewrites every one it finds
// and would step through a count of billions.
bool tableFits(BinaryFile& file, const mp4::Box& table) {
    std::uint8_t head[8];
    if (table.bodySize() < 8 || !file.readExact(table.bodyOffset(), head, 8)) return false;
    return bytes::be32(head + 4) <= (table.bodySize() - 8) / (table.is("co64") ? 8 : 4);
}

// True when the boxes TagLib descends into walk to their ends (it would read a box that claims
// gigabytes whole) and every chunk offset table in them fits.
bool wellFormed(BinaryFile& file, std::uint64_t begin, std::uint64_t end, int depth) {
    static constexpr const char* kContainers[] = {"moov", "trak", "mdia", "minf", "stbl", "udta",
                                                  "meta", "ilst", "moof", "traf", "edts", "dinf"};
    if (depth > 16) return false;
    bool good = true;
    const bool whole = mp4::walk(file, begin, end, [&](const mp4::Box& b) {
        if (b.is("stco") || b.is("co64")) {
            good = tableFits(file, b);
        } else if (std::any_of(std::begin(kContainers), std::end(kContainers),
                               [&](const char* type) { return b.is(type); })) {
            // TagLib takes every "meta" for a full box.
            const std::uint64_t skip = b.is("meta") ? 4 : 0;
            good =
                b.bodySize() >= skip && wellFormed(file, b.bodyOffset() + skip, b.end(), depth + 1);
        }
        return good;
    });
    return whole && good;
}

// False for a file whose boxes do not walk to its end or that has no whole movie box.
bool readLayout(const std::string& path, AudioLayout& layout) {
    BinaryFile file(path);
    if (!file.isOpen()) return false;
    std::optional<mp4::Box> moov;
    const bool whole = mp4::walk(file, 0, file.length(), [&](const mp4::Box& box) {
        if (box.is("mdat")) layout.media.emplace_back(box.bodyOffset(), box.bodySize());
        if (box.is("moov") && !moov) moov = box;
        return true;
    });
    if (!whole || !moov || moov->bodySize() > kMaxTagBytes ||
        !wellFormed(file, moov->bodyOffset(), moov->end(), 0))
        return false;
    bool good = true;
    const bool movieWhole =
        mp4::walk(file, moov->bodyOffset(), moov->end(), [&](const mp4::Box& b) {
            if (b.is("trak")) good = readChunkOffsets(file, b, layout);
            return good;
        });
    return good && movieWhole;
}

// The media data of two files, byte for byte.
bool sameMedia(const std::string& a, const AudioLayout& la, const std::string& b,
               const AudioLayout& lb) {
    BinaryFile fa(a), fb(b);
    if (!fa.isOpen() || !fb.isOpen()) return false;
    std::vector<char> ba(1 << 20), bb(1 << 20);
    for (std::size_t m = 0; m < la.media.size(); ++m) {
        std::uint64_t left = la.media[m].second;
        std::uint64_t at = la.media[m].first, bt = lb.media[m].first;
        while (left > 0) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(left, ba.size()));
            if (!fa.readExact(at, ba.data(), n) || !fb.readExact(bt, bb.data(), n) ||
                std::memcmp(ba.data(), bb.data(), n) != 0)
                return false;
            at += n;
            bt += n;
            left -= n;
        }
    }
    return true;
}

// One ilst item as readers see it: its atom name (with the mean and name of a freeform item)
// and the values of its data atoms, without their type indicators, which TagLib may write anew.
using Item = std::pair<std::string, std::vector<std::string>>;

// The items of the file's moov/udta/meta/ilst but those named in `skipped`, sorted (TagLib
// writes them in an order of its own); false when they cannot be read.
bool readItems(const std::string& path, const std::vector<std::string>& skipped,
               std::vector<Item>& items) {
    BinaryFile file(path);
    if (!file.isOpen()) return false;
    const auto ilst = mp4::findItemList(file);
    if (!ilst) return true;
    auto body = [&](const mp4::Box& box, std::uint64_t skip, std::string& out) {
        if (box.bodySize() < skip || box.bodySize() - skip > kMaxTagBytes) return false;
        out.assign(static_cast<std::size_t>(box.bodySize() - skip), '\0');
        return file.readExact(box.bodyOffset() + skip, out.data(), out.size());
    };
    bool good = true;
    const bool whole = mp4::walk(file, ilst->bodyOffset(), ilst->end(), [&](const mp4::Box& box) {
        Item item{std::string(box.type.data(), 4), {}};
        if (std::find(skipped.begin(), skipped.end(), item.first) != skipped.end()) return true;
        good = mp4::walk(file, box.bodyOffset(), box.end(), [&](const mp4::Box& part) {
            std::string bytes;
            if (!body(part, part.is("data") ? 8 : 0, bytes)) return false;
            if (part.is("data"))
                item.second.push_back(std::move(bytes));
            else
                item.first += std::string(part.type.data(), 4) + bytes;
            return true;
        });
        items.push_back(std::move(item));
        return good;
    });
    std::sort(items.begin(), items.end());
    return whole && good;
}

// The atoms the edits write: texts, and number pairs ("3/12").
struct EditedAtom {
    std::optional<std::string> TagEdits::*field;
    const char* atom;
    bool pair;
};
constexpr EditedAtom kEditedAtoms[] = {
    {&TagEdits::title, "\251nam", false},    {&TagEdits::artist, "\251ART", false},
    {&TagEdits::album, "\251alb", false},    {&TagEdits::year, "\251day", false},
    {&TagEdits::genre, "\251gen", false},    {&TagEdits::comment, "\251cmt", false},
    {&TagEdits::albumArtist, "aART", false}, {&TagEdits::track, "trkn", true},
    {&TagEdits::disc, "disk", true},
};

// The atoms a save of `edits` may change.
std::vector<std::string> editedAtoms(const TagEdits& e) {
    std::vector<std::string> atoms;
    for (const EditedAtom& a : kEditedAtoms)
        if (e.*a.field) atoms.push_back(a.atom);
    // A changed genre also drops the numbered one.
    if (e.genre) atoms.push_back("gnre");
    return atoms;
}

// The images of the "covr" item, taken out of `items`.
std::vector<std::string> takeCovers(std::vector<Item>& items) {
    std::vector<std::string> covers;
    for (auto it = items.begin(); it != items.end();) {
        if (it->first != "covr") {
            ++it;
            continue;
        }
        covers.insert(covers.end(), it->second.begin(), it->second.end());
        it = items.erase(it);
    }
    return covers;
}

// True when the copy holds every item the edits leave alone, as the original held it: TagLib
// drops what it cannot read (a cover of an unknown image type) and must not lose it here. A new
// front cover replaces the first image only.
bool sameOtherItems(const std::string& original, const std::string& copy, const TagEdits& e) {
    const std::vector<std::string> edited = editedAtoms(e);
    std::vector<Item> before, after;
    if (!readItems(original, edited, before) || !readItems(copy, edited, after)) return false;
    if (e.frontCover) {
        std::vector<std::string> was = takeCovers(before), is = takeCovers(after);
        if (!was.empty()) was.erase(was.begin());
        if (!e.frontCover->data.empty() && !is.empty()) is.erase(is.begin());
        if (was != is) return false;
    }
    return before == after;
}

TagLib::String utf8(const std::string& text) {
    return TagLib::String(text, TagLib::String::UTF8);
}

// "3" or "3/12" as an MP4 number pair; false for numbers the atom's 16 bits cannot hold.
bool numberPair(const std::string& value, int& number, int& total) {
    const std::string text = textcodec::trim(value);
    const auto slash = text.find('/');
    auto parse = [](const std::string& s, int& n) {
        n = 0;
        for (char c : s) {
            if (c < '0' || c > '9' || n > 0xFFFF) return false;
            n = n * 10 + (c - '0');
        }
        return n <= 0xFFFF;
    };
    return parse(text.substr(0, slash), number) &&
           parse(slash == std::string::npos ? std::string() : text.substr(slash + 1), total);
}

bool editAtoms(const std::string& path, const TagEdits& e) {
    TagLib::MP4::File file(path.c_str(), false);
    TagLib::MP4::Tag* tag = file.isValid() ? file.tag() : nullptr;
    if (!tag) return false;
    // A numbered genre beside the text would still show the old one.
    if (e.genre) tag->removeItem("gnre");
    for (const EditedAtom& a : kEditedAtoms) {
        const std::optional<std::string>& value = e.*a.field;
        if (!value) continue;
        int number = 0, total = 0;
        const std::string t = textcodec::trim(*value);
        if (a.pair && !numberPair(t, number, total)) return false;
        if (a.pair ? number == 0 && total == 0 : t.empty())
            tag->removeItem(a.atom);
        else if (a.pair)
            tag->setItem(a.atom, TagLib::MP4::Item(number, total));
        else
            tag->setItem(a.atom, TagLib::StringList(utf8(t)));
    }
    if (e.frontCover) {
        // The atom has no picture types: the first image is the front cover, the others stay.
        TagLib::MP4::CoverArtList covers;
        if (tag->contains("covr")) covers = tag->item("covr").toCoverArtList();
        if (!covers.isEmpty()) covers.erase(covers.begin());
        const TagPicture& p = *e.frontCover;
        if (!p.data.empty())
            covers.prepend(TagLib::MP4::CoverArt(
                p.mimeType == "image/png" ? TagLib::MP4::CoverArt::PNG
                                          : TagLib::MP4::CoverArt::JPEG,
                TagLib::ByteVector(p.data.data(), static_cast<unsigned>(p.data.size()))));
        if (covers.isEmpty())
            tag->removeItem("covr");
        else
            tag->setItem("covr", TagLib::MP4::Item(covers));
    }
    return file.save();
}

}  // namespace

bool saveMp4AtomEdits(const std::string& path, const TagEdits& edits) {
    AudioLayout before, after;
    const std::int64_t size = fileio::fileSize(path);
    if (size < 0 || !readLayout(path, before)) return false;
    FileRewrite copy(path);
    const std::string scratch = copy.temporaryPath().string();
    errno = 0;
    return copy.copyFrom(path, 0, static_cast<std::uint64_t>(size)) && editAtoms(scratch, edits) &&
           readLayout(scratch, after) && before.sameAudioAs(after) &&
           sameMedia(path, before, scratch, after) && sameOtherItems(path, scratch, edits) &&
           copy.commit();
}
