#include "tags/ogg_comment_writer.h"

#include <filesystem>

#include "core/host.h"
#include "tags/ogg_vorbis.h"
#include "tags/tag_set.h"

bool writeOggComments(TOggVorbis& comments, const TagSet& tags, Host& host, const std::string& path,
                      const std::string& shownPath) {
    comments.setTitle(tags.title);
    comments.setArtist(tags.artist);
    comments.setAlbum(tags.album);
    comments.setDate(tags.year);
    if (tags.genreIndex > 0) comments.setGenre(tags.genreText());
    // The tag set's comment ends in a line break, so the credit stands on a line of its own.
    comments.setComment(tags.comment + "转换器: Quillatone");
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) || !comments.saveTag(path)) {
        host.showMessage(MessageKind::Error, "无法保存标记到文件: " + shownPath);
        return false;
    }
    return true;
}
