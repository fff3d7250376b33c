/*
 * Writes an edited TagSet back to its file, picking a writer by the set's tag kind and, for Vorbis
 * comments, by the file's type text. applyTagSet first refuses two cases: a set with no tag kind,
 * and a path other than the set's own folder plus name. It then dispatches by kind. ID3 kinds go
 * to the ID3 writers. Vorbis comments in Ogg files and APE tags go to their tag objects once the
 * set's extras are copied in. WMA goes to its attribute module, and the remaining kinds are saved
 * through the tag model.
 */
#include "tags/tag_apply.h"

#include "core/host.h"
#include "core/path_text.h"
#include "core/text_codec.h"
#include "tags/ape_tag.h"
#include "tags/ape_tag_writer.h"
#include "tags/file_tag_save.h"
#include "tags/id3v1.h"
#include "tags/id3v2.h"
#include "tags/mp3_tag_writer.h"
#include "tags/ogg_comment_writer.h"
#include "tags/ogg_vorbis.h"
#include "tags/tag_edits.h"
#include "tags/tag_set.h"
#include "tags/wma_tags.h"

namespace {

// FLAC, Speex, Opus, WAV and MP4: their tags are read through the tag model and saved from it.
bool savedThroughModel(const TagSet& t, const std::string& path, Host& host) {
    // Only the edits derived against the model are saved; this one message serves every format
    // routed through the model.
    if (saveTagEdits(path, tagedit::editsAgainstModel(t))) return true;
    host.showMessage(MessageKind::Error, Message(MessageId::CannotSaveTags, {{"file", path}}));
    return false;
}

}  // namespace

ApplyResult applyTagSet(const TagWriters& w, const std::string& path) {
    const TagSet& t = w.tagSet;
    if (t.tagKind == TagKind::None) return ApplyResult::NothingToWrite;
    if (t.pathText + t.nameText != path) {
        // The tag objects hold another file's tags; writing them here would mix two files.
        w.host.showMessage(MessageKind::Error,
                           Message(MessageId::CannotSaveTags, {{"file", path}}));
        return ApplyResult::Failed;
    }
    bool saved = false;
    // The type text is compared in upper case, so "song.ogg" and "SONG.OGG" both take the Ogg
    // writer.
    const bool ogg = textcodec::upperAscii(pathtext::typeText(path)) == "OGG";
    switch (t.tagKind) {
        case TagKind::None:
            return ApplyResult::NothingToWrite;
        case TagKind::Id3v1:
            // ID3v1 has no place for the further fields: they go into an ID3v2 tag.
            if (t.extras.onlyDialogFields()) {
                saved = writeId3v1FromTagSet(w.id3v1, t, path, false, w.host);
                break;
            }
            // When the extras go beyond the dialog's fields, the set drops into the ID3v2 branch,
            // whose writer is handed both tag objects.
            [[fallthrough]];
        case TagKind::Id3v2:
            w.id3v2.setExtras(t.extras);
            saved = writeId3TagsFromTagSet(w.id3v1, w.id3v2, t, path, w.host);
            break;
        case TagKind::VorbisComment:
            // A Vorbis comment in a file whose type text is not OGG is saved through the tag model
            // rather than the Ogg writer.
            if (!ogg) {
                saved = savedThroughModel(t, path, w.host);
                break;
            }
            w.oggVorbis.setExtras(t.extras);
            saved = writeOggComments(w.oggVorbis, t, w.host, path, path, TagTarget::EditedFile);
            break;
        case TagKind::ApeTag:
            w.apeTag.setExtras(t.extras);
            saved = writeApeTag(w.apeTag, t, w.host, path, path, TagTarget::EditedFile);
            break;
        case TagKind::WmaAttributes:
            saved = w.wmaTags.saveWmaTagsFromTagSet(path, t, w.host);
            break;
        case TagKind::RiffInfo:
        case TagKind::Mp4Atoms:
            saved = savedThroughModel(t, path, w.host);
            break;
    }
    // The single writer call decides the result; a false return from it is reported as Failed with
    // no retry.
    return saved ? ApplyResult::Written : ApplyResult::Failed;
}
