#include "tags/mp3_tag_writer.h"

#include <filesystem>

#include "core/host.h"
#include "tags/id3v1.h"
#include "tags/id3v2.h"
#include "tags/tag_set.h"

namespace {

std::string commentWithCredit(const TagSet& tags, bool withCredit) {
    return withCredit ? tags.comment + kConverterCredit : tags.comment;
}

template <typename Tag>
bool save(Tag& tag, const std::string& path, Host& host, const std::string& shownPath) {
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error) && tag.saveToFile(path)) return true;
    host.showMessage(MessageKind::Error,
                     "无法保存标记到文件: " + (shownPath.empty() ? path : shownPath));
    return false;
}

}  // namespace

bool writeId3v1FromTagSet(TID3v1& tag, const TagSet& tags, const std::string& path, bool withCredit,
                          Host& host, const std::string& shownPath) {
    tag.setTitle(tags.title);
    tag.setArtist(tags.artist);
    tag.setAlbum(tags.album);
    tag.setYear(tags.year);
    // Entry 0 of the list is "no genre"; entry n is ID3v1 genre n - 1.
    tag.setGenreId(tags.genreIndex > 0 && tags.genreIndex <= TID3v1::kNoGenre
                       ? static_cast<std::uint8_t>(tags.genreIndex - 1)
                       : TID3v1::kNoGenre);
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

bool writeMp3Tags(bool writeId3v1, bool writeId3v2, const TID3v1& id3v1, const TID3v2& id3v2,
                  const TagSet& tags, const std::string& path, Host& host,
                  const std::string& shownPath) {
    bool ok = true;
    if (writeId3v1) {
        TID3v1 tag = id3v1;
        ok = writeId3v1FromTagSet(tag, tags, path, true, host, shownPath);
    }
    if (writeId3v2) {
        TID3v2 tag = id3v2;
        ok = writeId3v2FromTagSet(tag, tags, path, true, host, shownPath) && ok;
    }
    return ok;
}
