/*
 * Names tag kinds and keeps a TagSet's editable fields. resetTags clears them and rebuilds the
 * genre list, which starts with an empty entry followed by the ID3v1 genre table, so index 0 means
 * no genre and table number n sits at index n + 1. Genres not in the list are appended and
 * selected, and comments are held with CRLF line ends.
 */
#include "tags/tag_set.h"

#include "tags/id3v1.h"

const char* tagKindName(TagKind kind) {
    switch (kind) {
        case TagKind::None:
            return "None";
        case TagKind::Id3v1:
            return "Id3v1";
        case TagKind::Id3v2:
            return "Id3v2";
        case TagKind::VorbisComment:
            return "VorbisComment";
        case TagKind::ApeTag:
            return "ApeTag";
        case TagKind::WmaAttributes:
            return "WmaAttributes";
        case TagKind::RiffInfo:
            return "RiffInfo";
        case TagKind::Mp4Atoms:
            return "Mp4Atoms";
    }
    // Reached only for values outside the listed enumerators.
    return "None";
}

void TagSet::resetTags() {
    tagKind = TagKind::None;
    title.clear();
    artist.clear();
    album.clear();
    year.clear();
    const auto& names = TID3v1::genreNames();
    // The empty first entry is what genreIndex 0 selects after a reset.
    genreNames.assign(1, std::string());
    genreNames.insert(genreNames.end(), names.begin(), names.end());
    genreIndex = 0;
    comment.clear();
    model = TagModel();
    extras = TagEdits();
}

std::string TagSet::genreText() const {
    // An index outside the list, negative included, gives an empty text.
    return genreIndex >= 0 && static_cast<std::size_t>(genreIndex) < genreNames.size()
               ? genreNames[genreIndex]
               : std::string();
}

void TagSet::appendGenre(const std::string& text) {
    genreNames.push_back(text);
    // The appended entry becomes the selection.
    genreIndex = static_cast<int>(genreNames.size()) - 1;
}

void TagSet::selectGenre(const std::string& text) {
    // The first exact match wins; a text not found is appended, so selecting it again does not
    // grow the list.
    for (std::size_t i = 0; i < genreNames.size(); ++i) {
        if (genreNames[i] == text) {
            genreIndex = static_cast<int>(i);
            return;
        }
    }
    appendGenre(text);
}

void TagSet::addCommentLine(const std::string& text) {
    comment += text;
    // Every added line ends in CRLF, the last one included.
    comment += "\r\n";
}

void TagSet::setTypedComment(const std::string& text) {
    comment.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A lone LF becomes CRLF while an existing CRLF is kept: "a\nb\r\nc" becomes
        // "a\r\nb\r\nc".
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) comment += '\r';
        comment += text[i];
    }
}
