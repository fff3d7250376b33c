/*
 * Walks the boxes of one level of an MP4 file and builds every lookup on that walk. find stops the
 * walk at the first box of a type; descend repeats find along a slash-separated path, narrowing
 * the bounds to the body of each box it finds. findItemList reaches meta by such a path and then
 * looks for ilst inside it. Each bound comes from the box just found, so a search never leaves its
 * parent.
 */
#include "core/mp4_boxes.h"

#include <algorithm>
#include <cstring>

namespace mp4 {

bool walk(BinaryFile& file, std::uint64_t begin, std::uint64_t end,
          const std::function<bool(const Box&)>& visit) {
    // Bounds past the file's length are cut down, so a parent that claims more bytes than the file
    // holds still limits reads to real bytes.
    end = std::min(end, file.length());
    std::uint64_t at = begin;
    // The counter caps the walk at kMaxBoxes; when the cap ends the loop with bytes left, the
    // return below reports false.
    for (int count = 0; at < end && count < kMaxBoxes; ++count) {
        if (end - at < 8) return false;
        std::uint8_t head[16];
        if (!file.readExact(at, head, 8)) return false;
        Box box;
        box.offset = at;
        std::copy(head + 4, head + 8, box.type.begin());
        // Sizes 1 and 0 are markers: 1 reads the next eight bytes as a 64-bit size and grows the
        // head to 16; 0 takes the rest of the bound.
        std::uint64_t size = bytes::be32(head);
        if (size == 1) {
            if (end - at < 16 || !file.readExact(at + 8, head + 8, 8)) return false;
            size = std::uint64_t(bytes::be32(head + 8)) << 32 | bytes::be32(head + 12);
            box.headSize = 16;
        } else if (size == 0) {
            size = end - at;
        }
        // Since size is never below the head, `at` moves forward by at least 8 bytes each turn.
        if (size < box.headSize || size > end - at) return false;
        box.size = size;
        // A visitor that returns false ends the walk early, and that counts as success.
        if (!visit(box)) return true;
        at += size;
    }
    return at >= end;
}

std::optional<Box> find(BinaryFile& file, std::uint64_t begin, std::uint64_t end,
                        std::string_view type) {
    std::optional<Box> found;
    walk(file, begin, end, [&](const Box& box) {
        if (box.is(type)) found = box;
        // Returning false once a match is stored stops the walk; a damaged head before any match
        // leaves `found` empty.
        return !found;
    });
    return found;
}

namespace {

std::optional<Box> descend(BinaryFile& file, std::uint64_t begin, std::uint64_t end,
                           std::string_view path) {
    std::optional<Box> box;
    while (!path.empty()) {
        const auto slash = path.find('/');
        box = find(file, begin, end, path.substr(0, slash));
        if (!box) return std::nullopt;
        // "meta" is a full box: version and flags come before its children.
        const std::uint64_t skip = box->is("meta") ? 4 : 0;
        // std::min keeps the skip inside a meta body shorter than four bytes, so begin never
        // passes end.
        begin = box->bodyOffset() + std::min(skip, box->bodySize());
        end = box->end();
        // With no slash left the path becomes empty and the loop ends on the last box; e.g.
        // "moov/udta" finds moov, then udta inside moov's body.
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return box;
}

}  // namespace

std::optional<Box> findPath(BinaryFile& file, std::string_view path) {
    return descend(file, 0, file.length(), path);
}

std::optional<Box> findPath(BinaryFile& file, const Box& from, std::string_view path) {
    const std::uint64_t skip = from.is("meta") ? 4 : 0;
    return descend(file, from.bodyOffset() + std::min(skip, from.bodySize()), from.end(), path);
}

std::optional<Box> findItemList(BinaryFile& file) {
    const auto meta = findPath(file, "moov/udta/meta");
    std::uint8_t head[8] = {};
    if (!meta || meta->bodySize() < 8 || !file.readExact(meta->bodyOffset(), head, 8))
        return std::nullopt;
    // When bytes 4..7 of the body read hdlr, the handler box starts the body and ilst is sought
    // from there; otherwise four bytes of version and flags are skipped.
    const bool plain = std::memcmp(head + 4, "hdlr", 4) == 0;
    return find(file, meta->bodyOffset() + (plain ? 0 : 4), meta->end(), "ilst");
}

}  // namespace mp4
