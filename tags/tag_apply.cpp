#include "tags/tag_apply.h"

#include "core/host.h"
#include "tags/ape_tag.h"
#include "tags/ape_tag_writer.h"
#include "tags/id3v1.h"
#include "tags/id3v2.h"
#include "tags/mp3_tag_writer.h"
#include "tags/ogg_comment_writer.h"
#include "tags/ogg_vorbis.h"
#include "tags/tag_set.h"
#include "tags/wma_tags.h"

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
            saved = writeId3TagsFromTagSet(w.id3v1, w.id3v2, t, path, w.host);
            break;
        case TagKind::VorbisComment:
            saved = writeOggComments(w.oggVorbis, t, w.host, path, path, TagTarget::EditedFile);
            break;
        case TagKind::ApeTag:
            saved = writeApeTag(w.apeTag, t, w.host, path, path, TagTarget::EditedFile);
            break;
        case TagKind::WmaAttributes:
            saved = w.wmaTags.saveWmaTagsFromTagSet(path, t, w.host);
            break;
    }
    return saved ? ApplyResult::Written : ApplyResult::Failed;
}
