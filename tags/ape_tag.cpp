#include "tags/ape_tag.h"

#include <algorithm>
#include <array>

#include "core/binary_file.h"
#include "core/file_rewrite.h"
#include "core/text_codec.h"

namespace {

constexpr std::int64_t kFooterSize = 32;
constexpr std::uint32_t kHasHeader = 0x80000000u;
constexpr std::uint32_t kVersionWritten = 2000;

using bytes::le32;
using bytes::le32Bytes;

// Where the tag sits in a file.
struct Footer {
    bool found = false;
    bool damaged = false;
    std::uint32_t version = 0, size = 0, count = 0, flags = 0;
    std::int64_t id3v1Shift = 0;
    std::int64_t tagStart = 0;  // first byte of the tag (its header when it has one)
    std::int64_t itemsStart = 0;
    std::int64_t footerStart = 0;
};

bool readFooter(const std::filesystem::path& path, std::int64_t& fileSize, Footer& f) {
    fileSize = fileio::fileSize(path);
    if (fileSize < kFooterSize) return false;
    // A footer at the very end comes first: an APE tag's own bytes may hold "TAG" where an
    // ID3v1 tag would start.
    std::string bytes;
    if (!fileio::readAt(path, fileSize - kFooterSize, 8, bytes)) return false;
    if (fileSize >= 128 && bytes != "APETAGEX") {
        if (!fileio::readAt(path, fileSize - 128, 3, bytes)) return false;
        if (bytes == "TAG") f.id3v1Shift = 128;
    }
    f.footerStart = fileSize - f.id3v1Shift - kFooterSize;
    if (f.footerStart < 0) return false;
    if (!fileio::readAt(path, f.footerStart, kFooterSize, bytes)) return false;
    if (bytes.compare(0, 8, "APETAGEX") != 0) return true;
    f.found = true;
    f.version = le32(bytes, 8);
    f.size = le32(bytes, 12);
    f.count = le32(bytes, 16);
    f.flags = le32(bytes, 20);
    f.itemsStart = f.footerStart + kFooterSize - static_cast<std::int64_t>(f.size);
    f.tagStart = f.itemsStart - ((f.flags & kHasHeader) ? kFooterSize : 0);
    // A tag that claims more than the file holds, or more than any tag holds, is damaged.
    f.damaged = f.size < kFooterSize || f.size > kMaxTagBytes || f.tagStart < 0;
    return true;
}

// An item's value is a text (and not binary data or a link).
bool isTextItem(std::uint32_t flags) {
    return ((flags >> 1) & 3) == 0;
}

// The fields this class manages, by item key (letter case ignored).
constexpr std::array<const char*, 8> kManaged = {"Title", "Artist", "Album",   "Track",
                                                 "Year",  "Genre",  "Comment", "Copyright"};
// The tag flags that say where the header and footer are; the others are kept as read.
constexpr std::uint32_t kPlacementFlags = 0xE0000000u;
constexpr std::uint32_t kIsHeader = 0x20000000u;

// The managed field a text item stands for, -1 for any other item.
int managedIndex(const TAPEtag::RawItem& item) {
    if (!isTextItem(item.flags)) return -1;
    for (std::size_t i = 0; i < kManaged.size(); ++i)
        if (textcodec::equalsNoCase(textcodec::trim(item.key), kManaged[i]))
            return static_cast<int>(i);
    return -1;
}

// Several values of one item are separated by a 0 byte; they are shown joined by "/".
std::string shownText(std::string_view value) {
    std::string text;
    while (!value.empty()) {
        const std::size_t end = std::min(value.find('\0'), value.size());
        std::string part = textcodec::trim(value.substr(0, end));
        value.remove_prefix(std::min(value.size(), end + 1));
        if (!part.empty()) text += (text.empty() ? "" : "/") + textcodec::fromLegacy(part);
    }
    return text;
}

std::string renderItem(const TAPEtag::RawItem& item) {
    // Version 2.0 values are UTF-8 without a terminator: a 0 byte would start a second value.
    return le32Bytes(static_cast<std::uint32_t>(item.value.size())) + le32Bytes(item.flags) +
           item.key + '\0' + item.value;
}

}  // namespace

void TAPEtag::reset() {
    *this = TAPEtag();
}

void TAPEtag::setTitle(const std::string& t) {
    title_ = textcodec::trim(t);
}
void TAPEtag::setArtist(const std::string& t) {
    artist_ = textcodec::trim(t);
}
void TAPEtag::setAlbum(const std::string& t) {
    album_ = textcodec::trim(t);
}
void TAPEtag::setYear(const std::string& t) {
    year_ = textcodec::trim(t);
}
void TAPEtag::setGenre(const std::string& t) {
    genre_ = textcodec::trim(t);
}
void TAPEtag::setComment(const std::string& t) {
    comment_ = textcodec::trim(t);
}
void TAPEtag::setCopyright(const std::string& t) {
    copyright_ = textcodec::trim(t);
}

bool TAPEtag::readFromFile(const std::filesystem::path& path) {
    reset();
    std::int64_t fileSize = 0;
    Footer f;
    if (!readFooter(path, fileSize, f)) return false;
    if (!f.found) return true;
    if (f.damaged) return false;
    exists_ = true;
    tagVersion_ = f.version;
    size_ = f.size;
    hasHeader_ = (f.flags & kHasHeader) != 0;

    tagFlags_ = f.flags;

    std::string items;
    if (!fileio::readAt(path, f.itemsStart, f.size - kFooterSize, items)) return true;
    std::uint32_t read = 0;
    std::string* const fields[] = {&title_, &artist_, &album_,   &trackText_,
                                   &year_,  &genre_,  &comment_, &copyright_};
    std::size_t pos = 0;
    for (std::uint32_t n = 0; n < f.count && pos + 8 < items.size(); ++n) {
        const std::uint32_t valueSize = le32(items, pos);
        const std::uint32_t flags = le32(items, pos + 4);
        const std::size_t keyEnd = items.find('\0', pos + 8);
        if (keyEnd == std::string::npos || valueSize > items.size() - keyEnd - 1) break;
        RawItem item;
        item.flags = flags;
        item.key = items.substr(pos + 8, keyEnd - pos - 8);
        item.value = items.substr(keyEnd + 1, valueSize);
        pos = keyEnd + 1 + valueSize;
        // Version 1.0 texts are legacy 8-bit text, often with a terminator; they are written
        // back as version 2.0 UTF-8.
        if (f.version < 2000 && isTextItem(flags)) {
            if (!item.value.empty() && item.value.back() == '\0') item.value.pop_back();
            item.value = textcodec::fromLegacy(item.value);
        }
        // Of several items with one key (letter case ignored) the last is shown.
        if (int index = managedIndex(item); index >= 0) *fields[index] = shownText(item.value);
        items_.push_back(std::move(item));
        ++read;
    }
    readWhole_ = read == f.count;
    track_ = static_cast<std::uint8_t>(textcodec::leadingNumber(trackText_));
    for (const std::string* field : fields) readTexts_.push_back(*field);
    return true;
}

std::vector<TAPEtag::RawItem> TAPEtag::otherItems() const {
    std::vector<RawItem> other;
    for (const RawItem& item : items_)
        if (managedIndex(item) < 0) other.push_back(item);
    return other;
}

bool TAPEtag::removeFromFile(const std::filesystem::path& path) {
    std::int64_t fileSize = 0;
    Footer f;
    if (!readFooter(path, fileSize, f) || f.damaged || !fileio::isWritable(path)) return false;
    if (!f.found) return true;
    // An ID3v1 tag behind the APE tag moves down and stays.
    std::string id3v1;
    if (f.id3v1Shift > 0 && !fileio::readAt(path, fileSize - 128, 128, id3v1)) return false;
    return fileio::replaceTail(path, static_cast<std::uint64_t>(f.tagStart), id3v1);
}

namespace {

// The item of one of `keys` (letter case ignored) takes `value` at the first one's place, with
// its key and flags; the others go. Appended under the first key when there was none.
void putItem(std::vector<TAPEtag::RawItem>& items, std::initializer_list<const char*> keys,
             const std::string& value, std::uint32_t flags) {
    auto matches = [&](const TAPEtag::RawItem& item) {
        for (const char* k : keys)
            if (textcodec::equalsNoCase(textcodec::trim(item.key), k)) return true;
        return false;
    };
    auto first = std::find_if(items.begin(), items.end(), matches);
    TAPEtag::RawItem item{flags, *keys.begin(), value};
    if (first != items.end()) item.key = first->key;
    const auto at = first - items.begin();
    items.erase(std::remove_if(items.begin(), items.end(), matches), items.end());
    if (!value.empty()) items.insert(items.begin() + at, std::move(item));
}

}  // namespace

std::vector<std::string> TAPEtag::renderItems() const {
    const std::string trackText = track_ == 0 ? std::string()
                                  : textcodec::leadingNumber(trackText_) == track_
                                      ? trackText_
                                      : std::to_string(track_);
    const std::string* const now[] = {&title_, &artist_, &album_,   &trackText,
                                      &year_,  &genre_,  &comment_, &copyright_};
    std::array<bool, kManaged.size()> changed{}, written{};
    for (std::size_t i = 0; i < kManaged.size(); ++i)
        changed[i] = *now[i] != (i < readTexts_.size() ? readTexts_[i] : std::string());

    // A changed field's new text takes the place (key and flags) of its first item; its other
    // items go. Everything else stays as read.
    std::vector<RawItem> items = items_;
    if (extras_.track) putItem(items, {"Track"}, *extras_.track, 0);
    if (extras_.disc) putItem(items, {"Disc"}, *extras_.disc, 0);
    if (extras_.albumArtist)
        putItem(items, {"Album Artist", "AlbumArtist"}, *extras_.albumArtist, 0);
    if (const auto& cover = extras_.frontCover) {
        const std::string name = cover->mimeType == "image/png" ? "cover.png" : "cover.jpg";
        putItem(items, {"Cover Art (Front)"},
                cover->data.empty() ? std::string() : name + '\0' + cover->data, 2);
    }

    std::vector<std::string> rendered;
    for (const RawItem& item : items) {
        const int index = managedIndex(item);
        if (index < 0 || !changed[index]) {
            rendered.push_back(renderItem(item));
        } else if (!written[index]) {
            written[index] = true;
            if (!now[index]->empty())
                rendered.push_back(renderItem({item.flags, item.key, *now[index]}));
        }
    }
    for (std::size_t i = 0; i < kManaged.size(); ++i)
        if (changed[i] && !written[i] && !now[i]->empty())
            rendered.push_back(renderItem({0, kManaged[i], *now[i]}));
    return rendered;
}

bool TAPEtag::saveToFile(const std::filesystem::path& path) {
    std::int64_t fileSize = 0;
    Footer f;
    if (!readFooter(path, fileSize, f) || f.damaged || !fileio::isWritable(path)) return false;
    // Items that could not be read would be lost with the rewrite.
    if (f.found && exists_ && !readWhole_) return false;
    std::string id3v1;
    if (f.id3v1Shift > 0 && !fileio::readAt(path, fileSize - 128, 128, id3v1)) return false;
    const std::int64_t start = f.found ? f.tagStart : fileSize - f.id3v1Shift;

    const std::vector<std::string> items = renderItems();
    std::string body;
    for (const std::string& item : items) body += item;
    const auto tagSize = static_cast<std::uint32_t>(body.size() + kFooterSize);
    const bool header = exists_ && hasHeader_;
    const std::uint32_t flags = (tagFlags_ & ~kPlacementFlags) | (header ? kHasHeader : 0);
    auto frame = [&](std::uint32_t frameFlags) {
        return "APETAGEX" + le32Bytes(kVersionWritten) + le32Bytes(tagSize) +
               le32Bytes(static_cast<std::uint32_t>(items.size())) + le32Bytes(frameFlags) +
               std::string(8, '\0');
    };
    const std::string tag =
        (header ? frame(flags | kIsHeader) : std::string()) + body + frame(flags) + id3v1;

    if (!fileio::replaceTail(path, static_cast<std::uint64_t>(start), tag)) return false;
    // What is in the file now is what a later save compares with.
    readFromFile(path);
    extras_ = TagEdits();
    return true;
}
