#pragma once

// A file's details and tags as the properties dialog shows them; the converters hand the same
// record to the tag writers of their target.

#include <optional>
#include <string>
#include <vector>

#include "tags/tag_model.h"

// Which tag the tag fields came from, and so what the dialog's Apply writes back.
enum class TagKind {
    None = 0,
    Id3v1 = 1,
    Id3v2 = 2,
    VorbisComment = 3,
    ApeTag = 4,
    WmaAttributes = 5,
    RiffInfo = 6,  // a WAV file's LIST/INFO chunk, with its "id3 " chunk when it has one
    Mp4Atoms = 7   // an MP4 file's iTunes atoms (moov/udta/meta/ilst)
};

// Where a tag step writes: a converted output (credit and defaults added) or the user's own file
// from the properties dialog (exactly the fields as edited).
enum class TagTarget { Output, EditedFile };

// "None", "Id3v1", "Id3v2", "VorbisComment", "ApeTag", "WmaAttributes", "RiffInfo" or
// "Mp4Atoms".
const char* tagKindName(TagKind kind);

// Changes a save makes to a file's tag; a field left unset keeps what the file has, an empty
// text removes the field.
struct TagEdits {
    std::optional<std::string> title, artist, album, year, genre, comment;
    std::optional<std::string> track;  // "3" or "3/12"
    std::optional<std::string> disc;
    std::optional<std::string> albumArtist;
    // A front cover in place of the file's front covers; an empty picture removes them.
    std::optional<TagPicture> frontCover;

    // True when nothing beyond the six fields of the dialog is asked for.
    bool onlyDialogFields() const { return !track && !disc && !albumArtist && !frontCover; }
};

struct TagSet {
    // Details
    std::string nameText;  // file name with extension
    std::string typeText;  // extension without the dot, at most 5 characters, upper case
    std::string pathText;  // folder, ending in the platform separator
    std::string timeText;
    std::string sizeText;
    std::string infoText;  // technical summary
    // Tags
    std::string title;
    std::string artist;
    std::string album;
    std::string year;
    // Entry 0 is empty, entries 1 to 148 the ID3v1 genres; collection may append one text.
    std::vector<std::string> genreNames;
    int genreIndex = 0;
    std::string comment;  // lines end in CR LF
    TagKind tagKind = TagKind::None;
    bool tagPageShown = false;
    // Every tag the file carries, as read by collection (shown whole, never written from).
    TagModel model;
    // What a save changes beyond the six fields above (track, disc, album artist, cover); the
    // six themselves are taken from the fields.
    TagEdits extras;

    TagSet() { resetTags(); }

    // Empties the tag fields and rebuilds the genre list (the details stay).
    void resetTags();
    // The text of the selected genre entry; empty when the index is outside the list.
    std::string genreText() const;
    // Appends a textual genre as the last entry and selects it.
    void appendGenre(const std::string& text);
    // Selects the entry holding `text` (the empty text selects entry 0); a text not in the list
    // is appended as collection appends a textual genre.
    void selectGenre(const std::string& text);
    // Adds a comment as a line: the text followed by CR LF.
    void addCommentLine(const std::string& text);
    // Replaces the comment with one as typed: bare LF line ends become the tag set's CR LF.
    void setTypedComment(const std::string& text);
};
