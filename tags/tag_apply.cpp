#include "tags/tag_apply.h"

#include <filesystem>

#include "core/host.h"
#include "tags/ape_tag.h"
#include "tags/id3v1.h"
#include "tags/id3v2.h"
#include "tags/mp3_tag_writer.h"
#include "tags/ogg_vorbis.h"
#include "tags/tag_set.h"
#include "tags/wma_tags.h"

namespace {

bool saveOrReport(bool saved, Host& host, const std::string& path) {
    if (!saved) host.showMessage(MessageKind::Error, "无法保存标记到文件: " + path);
    return saved;
}

bool isFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

bool writeVorbisComments(const TagWriters& w, const std::string& path) {
    const TagSet& t = w.tagSet;
    w.oggVorbis.setTitle(t.title);
    w.oggVorbis.setArtist(t.artist);
    w.oggVorbis.setAlbum(t.album);
    w.oggVorbis.setDate(t.year);
    w.oggVorbis.setGenre(t.genreText());
    w.oggVorbis.setComment(t.comment);
    return saveOrReport(isFile(path) && w.oggVorbis.saveTag(path), w.host, path);
}

bool writeApeTag(const TagWriters& w, const std::string& path) {
    const TagSet& t = w.tagSet;
    w.apeTag.setTitle(t.title);
    w.apeTag.setArtist(t.artist);
    w.apeTag.setAlbum(t.album);
    w.apeTag.setYear(t.year);
    w.apeTag.setGenre(t.genreText());  // entry 0: no Genre item
    w.apeTag.setComment(t.comment);
    return saveOrReport(isFile(path) && w.apeTag.saveToFile(path), w.host, path);
}

}  // namespace

ApplyResult applyTagSet(const TagWriters& w, const std::string& path) {
    const TagSet& t = w.tagSet;
    if (t.tagKind == TagKind::None) return ApplyResult::NothingToWrite;
    if (t.pathText + t.nameText != path) {
        // The tag objects hold another file's tags; writing them here would mix two files.
        w.host.showMessage(MessageKind::Error, "无法保存标记到文件: " + path);
        return ApplyResult::Failed;
    }
    bool saved = false;
    switch (t.tagKind) {
        case TagKind::None:
            return ApplyResult::NothingToWrite;
        case TagKind::Id3v1:
            saved = writeId3v1FromTagSet(w.id3v1, t, path, false, w.host);
            break;
        case TagKind::Id3v2:
            saved = writeId3v2FromTagSet(w.id3v2, t, path, false, w.host);
            break;
        case TagKind::VorbisComment:
            saved = writeVorbisComments(w, path);
            break;
        case TagKind::ApeTag:
            saved = writeApeTag(w, path);
            break;
        case TagKind::WmaAttributes:
            saved = w.wmaTags.saveWmaTagsFromTagSet(path, t, w.host);
            break;
    }
    return saved ? ApplyResult::Written : ApplyResult::Failed;
}
