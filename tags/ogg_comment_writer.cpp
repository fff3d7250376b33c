#include "tags/ogg_comment_writer.h"

#include <filesystem>

#include "core/host.h"
#include "tags/ogg_vorbis.h"
#include "tags/tag_set.h"

bool writeOggComments(TOggVorbis& comments, const TagSet& tags, Host& host, const std::string& path,
                      const std::string& shownPath, TagTarget target) {
    comments.setTitle(tags.title);
    comments.setArtist(tags.artist);
    comments.setAlbum(tags.album);
    comments.setDate(tags.year);
    const bool output = target == TagTarget::Output;
    if (!output || tags.genreIndex > 0) comments.setGenre(tags.genreText());
    // The tag set's comment ends in a line break, so the credit stands on a line of its own.
    comments.setComment(output ? tags.comment + "转换器: Quillatone" : tags.comment);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec) || !comments.saveTag(path)) {
        host.showMessage(MessageKind::Error,
                         Message(MessageId::CannotSaveTags, {{"file", shownPath}}));
        return false;
    }
    return true;
}
