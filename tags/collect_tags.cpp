#include "tags/collect_tags.h"

#include "core/length_text.h"
#include "core/path_text.h"
#include "core/text_codec.h"
#include "tags/tag_edits.h"
#include "tags/tag_model_read.h"

namespace {

// Size, length and technical summary through the format's reader.
void collectDetails(TagSet& t, ReaderSet& readers, const FormatEntry& entry,
                    const std::string& path, Language language) {
    StreamInfoReader& reader = entry.reader(readers);
    reader.readFile(path);
    t.sizeText = sizeText(reader.fileSize(), language);
    t.timeText = lengthText(reader.durationSeconds());
    t.infoText = entry.infoText(readers, language);
    t.tagPageShown = entry.tagKind != TagKind::None;
}

// The tag fields of the types whose genre is a text of its own.
void setTextTags(TagSet& t, TagKind kind, const std::string& title, const std::string& artist,
                 const std::string& album, const std::string& year, const std::string& genre,
                 const std::string& comment) {
    t.title = title;
    t.artist = artist;
    t.album = album;
    t.year = year;
    t.appendGenre(genre);
    t.comment.clear();
    t.addCommentLine(comment);
    t.tagKind = kind;
}

void readId3Tags(const TagSources& s, const std::string& path) {
    TagSet& t = s.tagSet;
    s.id3v1.readFromFile(path);
    if (s.id3v1.exists()) {
        t.title = s.id3v1.title();
        t.artist = s.id3v1.artist();
        t.album = s.id3v1.album();
        t.year = s.id3v1.year();
        if (s.id3v1.genreId() < TID3v1::kGenreCount) t.genreIndex = s.id3v1.genreId() + 1;
        t.addCommentLine(s.id3v1.comment());
        t.tagKind = TagKind::Id3v1;
    }
    s.id3v2.readFromFile(path);
    const TID3v2& v2 = s.id3v2;
    if (v2.exists())
        setTextTags(t, TagKind::Id3v2, v2.title(), v2.artist(), v2.album(), v2.year(), v2.genre(),
                    v2.comment());
}

void readApeTag(const TagSources& s, const std::string& path) {
    s.apeTag.readFromFile(path);
    const TAPEtag& tag = s.apeTag;
    if (tag.exists())
        setTextTags(s.tagSet, TagKind::ApeTag, tag.title(), tag.artist(), tag.album(), tag.year(),
                    tag.genre(), tag.comment());
}

// The Vorbis comments come with the reader's pass over the file.
void readVorbisComments(const TagSources& s) {
    const TOggVorbis& ogg = s.oggVorbis;
    setTextTags(s.tagSet, TagKind::VorbisComment, ogg.title(), ogg.artist(), ogg.album(),
                ogg.date(), ogg.genre(), ogg.comment());
}

}  // namespace

namespace {

void resetTagObjects(const TagSources& s) {
    s.id3v1.reset();
    s.id3v2.reset();
    s.apeTag.reset();
    s.oggVorbis.reset();
}

// The tag fields and the tag objects behind them. The Vorbis comments need the reader's pass
// over the file first; `wma` receives the attributes. False when they cannot be read.
bool readTags(const TagSources& s, const FormatEntry& entry, const std::string& path,
              TTagsData& wma) {
    TagSet& t = s.tagSet;
    t.model = tagread::fromFile(path);
    switch (entry.tagKind) {
        case TagKind::None:
            break;
        case TagKind::Id3v1:
        case TagKind::Id3v2:
            readId3Tags(s, path);
            // Apply then creates the row's tag kind in an untagged file.
            if (t.tagKind == TagKind::None) t.tagKind = entry.tagKind;
            break;
        case TagKind::ApeTag:
            readApeTag(s, path);
            // Apply gives a WavPack or Musepack file its first tag; Monkey's Audio files keep
            // theirs as they are.
            if (entry.format != AudioFormat::Ape) t.tagKind = TagKind::ApeTag;
            break;
        case TagKind::VorbisComment:
            if (entry.format == AudioFormat::Ogg)
                readVorbisComments(s);
            else
                tagedit::fieldsFromModel(t, TagKind::VorbisComment);
            break;
        case TagKind::RiffInfo:
        case TagKind::Mp4Atoms:
            tagedit::fieldsFromModel(t, entry.tagKind);
            break;
        case TagKind::WmaAttributes:
            if (!s.wmaTags.readWmaTags(path, wma)) {
                s.host.showMessage(MessageKind::Error,
                                   Message(MessageId::CannotLoadTags, {{"file", path}}));
                return false;
            }
            setTextTags(t, TagKind::WmaAttributes, wma.title, wma.author, wma.albumTitle, wma.year,
                        wma.genre, wma.description);
            break;
    }
    return true;
}

}  // namespace

bool readSourceTags(const TagSources& s, const std::string& path) {
    resetTagObjects(s);
    s.tagSet.resetTags();
    const FormatEntry* entry = findFormat(pathtext::typeText(path));
    if (!entry) return true;
    if (entry->tagKind == TagKind::VorbisComment) s.oggVorbis.readFromFile(path);
    TTagsData wma;
    return readTags(s, *entry, path, wma);
}

void collectTags(const TagSources& s, const std::string& path) {
    resetTagObjects(s);
    TagSet& t = s.tagSet;
    t.nameText = pathtext::fileName(path);
    t.pathText = pathtext::folder(path);
    const std::string type = pathtext::typeText(path);
    t.typeText = textcodec::upperAscii(type);
    t.resetTags();

    const FormatEntry* entry = findFormat(type);
    if (!entry) return;  // details stay as the previous collection left them

    // A WMA file whose attributes cannot be read shows nothing new.
    TTagsData wma;
    if (entry->tagKind == TagKind::WmaAttributes && !readTags(s, *entry, path, wma)) return;
    collectDetails(t, s.readers, *entry, path, s.host.language());
    if (entry->tagKind == TagKind::WmaAttributes) {
        // The header's FileSize attribute; its play time, when the reader found one.
        t.sizeText = sizeText(wma.fileSizeBytes, s.host.language());
        if (!s.readers.wma.isValid()) t.timeText = lengthText(wma.lengthSeconds);
    } else {
        readTags(s, *entry, path, wma);
    }
}
