/*
 * Copies a TagSet's title, artist, album, year, genre and comment into an ID3v1 or ID3v2 tag
 * object and saves it to the file. Any failed save shows a CannotSaveTags error through the host
 * and returns false. The combined writer saves the ID3v2 tag first, then copies into an existing
 * ID3v1 tag only the fields whose ID3v2 value changed.
 */
#include "tags/mp3_tag_writer.h"

#include <filesystem>

#include "core/host.h"
#include "tags/id3v1.h"
#include "tags/id3v2.h"
#include "tags/tag_model.h"
#include "tags/tag_set.h"

namespace {

// The credit is joined straight onto the comment, with no separator added.
std::string commentWithCredit(const TagSet& tags, bool withCredit) {
    return withCredit ? tags.comment + kConverterCredit : tags.comment;
}

// The ID3v1 number of the selected genre; a text outside the table (or none) has no number.
// Entry 0 of the list is "no genre"; entry n is ID3v1 genre n - 1. An appended text counts by
// its name in the table, else as 255 (not as the number of its place in the list).
std::uint8_t id3v1Genre(const TagSet& tags) {
    // For example, genreIndex 18 gives ID3v1 genre 17, while genreIndex 0 falls back to a lookup
    // of the genre text.
    return tags.genreIndex > 0 && tags.genreIndex <= TID3v1::kGenreCount
               ? static_cast<std::uint8_t>(tags.genreIndex - 1)
               : static_cast<std::uint8_t>(tagmodel::id3v1GenreNumber(tags.genreText()));
}

template <typename Tag>
bool save(Tag& tag, const std::string& path, Host& host, const std::string& shownPath) {
    std::error_code error;
    // The error_code overload turns a missing path into false instead of an exception, and
    // short-circuiting skips saveToFile for anything that is not a regular file.
    if (std::filesystem::is_regular_file(path, error) && tag.saveToFile(path)) return true;
    host.showMessage(MessageKind::Error, Message(MessageId::CannotSaveTags,
                                                 {{"file", shownPath.empty() ? path : shownPath}}));
    return false;
}

}  // namespace

bool writeId3v1FromTagSet(TID3v1& tag, const TagSet& tags, const std::string& path, bool withCredit,
                          Host& host, const std::string& shownPath) {
    tag.setTitle(tags.title);
    tag.setArtist(tags.artist);
    tag.setAlbum(tags.album);
    tag.setYear(tags.year);
    tag.setGenreId(id3v1Genre(tags));
    tag.setComment(commentWithCredit(tags, withCredit));
    return save(tag, path, host, shownPath);
}

bool writeId3v2FromTagSet(TID3v2& tag, const TagSet& tags, const std::string& path, bool withCredit,
                          Host& host, const std::string& shownPath) {
    tag.setTitle(tags.title);
    tag.setArtist(tags.artist);
    tag.setAlbum(tags.album);
    tag.setYear(tags.year);
    tag.setGenre(tags.genreText());
    tag.setComment(commentWithCredit(tags, withCredit));
    return save(tag, path, host, shownPath);
}

bool writeId3TagsFromTagSet(TID3v1& id3v1, TID3v2& id3v2, const TagSet& tags,
                            const std::string& path, Host& host) {
    // The copy must be taken before the setters run, so that it still holds the fields as they
    // were read. When the ID3v2 save fails, the ID3v1 tag is left untouched.
    const TID3v2 before = id3v2;
    if (!writeId3v2FromTagSet(id3v2, tags, path, false, host)) return false;
    if (!id3v1.exists()) return true;
    bool changed = false;
    // Only differing fields are set, so ID3v1 values that the ID3v2 tag did not change keep
    // whatever they held.
    auto follow = [&](const std::string& was, const std::string& now, void (TID3v1::*set)(const std::string&)) {
        if (was == now) return;
        (id3v1.*set)(now);
        changed = true;
    };
    follow(before.title(), id3v2.title(), &TID3v1::setTitle);
    follow(before.artist(), id3v2.artist(), &TID3v1::setArtist);
    follow(before.album(), id3v2.album(), &TID3v1::setAlbum);
    follow(before.year(), id3v2.year(), &TID3v1::setYear);
    follow(before.comment(), id3v2.comment(), &TID3v1::setComment);
    if (before.genre() != id3v2.genre()) {
        id3v1.setGenreId(id3v1Genre(tags));
        changed = true;
    }
    // The ID3v1 tag is written only when something changed; the empty shownPath makes any error
    // message show `path`.
    return !changed || save(id3v1, path, host, {});
}
