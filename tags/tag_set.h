#pragma once

// A file's details and tags as the properties dialog shows them; the converters hand the same
// record to the tag writers of their target.

#include <string>
#include <vector>

// Which tag the tag fields came from, and so what the dialog's Apply writes back.
enum class TagKind {
    None = 0,
    Id3v1 = 1,
    Id3v2 = 2,
    VorbisComment = 3,
    ApeTag = 4,
    WmaAttributes = 5
};

// Where a tag step writes: a converted output (credit and defaults added) or the user's own file
// from the properties dialog (exactly the fields as edited).
enum class TagTarget { Output, EditedFile };

// "None", "Id3v1", "Id3v2", "VorbisComment", "ApeTag" or "WmaAttributes".
const char* tagKindName(TagKind kind);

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
