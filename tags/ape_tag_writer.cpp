/*
 * Fills an APE tag object from the collected tag set and saves it to a file, reporting a failed
 * save through the host under the name the user sees.
 */
#include "tags/ape_tag_writer.h"

#include <filesystem>

#include "core/host.h"
#include "tags/ape_tag.h"
#include "tags/tag_set.h"

bool writeApeTag(TAPEtag& tag, const TagSet& tags, Host& host, const std::string& path,
                 const std::string& shownPath, TagTarget target) {
    tag.setTitle(tags.title);
    tag.setArtist(tags.artist);
    tag.setAlbum(tags.album);
    tag.setYear(tags.year);
    const bool noGenre = tags.genreIndex < 1;
    // An index below 1 means no genre was chosen; only an output target then gets "other", while
    // other targets pass the set's own genre text.
    tag.setGenre(noGenre && target == TagTarget::Output ? std::string("other") : tags.genreText());
    tag.setComment(tags.comment);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec) || !tag.saveToFile(path)) {
        host.showMessage(MessageKind::Error,
                         Message(MessageId::CannotSaveTags, {{"file", shownPath}}));
        return false;
    }
    return true;
}
