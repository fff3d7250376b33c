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
    std::string bytes;
    if (fileSize >= 128) {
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

    std::string items;
    if (!fileio::readAt(path, f.itemsStart, f.size - kFooterSize, items)) return true;
    const std::array<std::pair<const char*, std::string*>, 8> managed = {
        {{"Title", &title_},
         {"Artist", &artist_},
         {"Album", &album_},
         {"Track", &trackText_},
         {"Year", &year_},
         {"Genre", &genre_},
         {"Comment", &comment_},
         {"Copyright", &copyright_}}};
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
        auto slot = std::find_if(managed.begin(), managed.end(), [&](const auto& m) {
            return textcodec::equalsNoCase(textcodec::trim(item.key), m.first);
        });
        if (slot == managed.end() || !isTextItem(flags)) {
            // Version 1.0 texts are legacy 8-bit text, often with a terminator; they are
            // written back as version 2.0 UTF-8.
            if (f.version < 2000 && isTextItem(flags)) {
                if (!item.value.empty() && item.value.back() == '\0') item.value.pop_back();
                item.value = textcodec::fromLegacy(item.value);
            }
            otherItems_.push_back(std::move(item));
            continue;
        }
        // Several values of one item are separated by a 0 byte; they are shown joined.
        std::string text;
        std::string_view rest = item.value;
        while (!rest.empty()) {
            const std::size_t end = std::min(rest.find('\0'), rest.size());
            std::string part = textcodec::trim(rest.substr(0, end));
            rest.remove_prefix(std::min(rest.size(), end + 1));
            if (!part.empty()) text += (text.empty() ? "" : "/") + textcodec::fromLegacy(part);
        }
        *slot->second = text;
    }
    // Keys compare without case, so an earlier item with a managed key is replaced, not kept.
    track_ = static_cast<std::uint8_t>(textcodec::leadingNumber(trackText_));
    return true;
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

bool TAPEtag::saveToFile(const std::filesystem::path& path) {
    std::int64_t fileSize = 0;
    Footer f;
    if (!readFooter(path, fileSize, f) || f.damaged || !fileio::isWritable(path)) return false;
    std::string id3v1;
    if (f.id3v1Shift > 0 && !fileio::readAt(path, fileSize - 128, 128, id3v1)) return false;
    const std::int64_t start = f.found ? f.tagStart : fileSize - f.id3v1Shift;

    std::vector<RawItem> items;
    const std::string trackText = track_ == 0 ? std::string()
                                  : textcodec::leadingNumber(trackText_) == track_
                                      ? trackText_
                                      : std::to_string(track_);
    const std::pair<const char*, const std::string*> managed[] = {
        {"Title", &title_},     {"Artist", &artist_},      {"Album", &album_},
        {"Track", &trackText},  {"Year", &year_},          {"Genre", &genre_},
        {"Comment", &comment_}, {"Copyright", &copyright_}};
    for (const auto& [key, value] : managed)
        if (!value->empty()) items.push_back({0, key, *value});
    items.insert(items.end(), otherItems_.begin(), otherItems_.end());

    // Version 2.0 values are UTF-8 without a terminator: a 0 byte would start a second value.
    std::string tag;
    for (const RawItem& item : items) {
        tag += le32Bytes(static_cast<std::uint32_t>(item.value.size()));
        tag += le32Bytes(item.flags);
        tag += item.key + '\0' + item.value;
    }
    const auto tagSize = static_cast<std::uint32_t>(tag.size() + kFooterSize);
    tag += "APETAGEX" + le32Bytes(kVersionWritten) + le32Bytes(tagSize) +
           le32Bytes(static_cast<std::uint32_t>(items.size())) + le32Bytes(0) +
           std::string(8, '\0');
    tag += id3v1;

    if (!fileio::replaceTail(path, static_cast<std::uint64_t>(start), tag)) return false;
    exists_ = true;
    tagVersion_ = kVersionWritten;
    size_ = tagSize;
    hasHeader_ = false;
    return true;
}
