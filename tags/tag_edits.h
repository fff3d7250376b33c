#pragma once

// Edits of a tag's fields, the same for every tag format: which stored names a field goes by,
// how a changed field replaces them (at the first one's place, under its name) and what the
// dialog's six fields are for formats read through the tag model.

#include <string>
#include <string_view>
#include <vector>

#include "tags/tag_set.h"

namespace tagedit {

// "NAME=value" Vorbis comment fields with `edits` made; every other field keeps its text and
// place. With `picturesAsFields` (Ogg; FLAC keeps pictures in blocks of their own) a front
// cover is a METADATA_BLOCK_PICTURE field.
std::vector<std::string> vorbisFields(const std::vector<std::string>& fields, const TagEdits& edits,
                                      bool picturesAsFields);

// The subchunks of a RIFF INFO list (without the "INFO" type) with the edits INFO can carry:
// title, artist, album, year, genre, comment and track.
std::string riffInfo(std::string_view info, const TagEdits& edits);

// The dialog's six fields from the tag model of the set (title, artist, album, year, genre,
// comment), for the formats whose tag is read through the model.
void fieldsFromModel(TagSet& tags, TagKind kind);
// The six fields that differ from what fieldsFromModel() showed, with the set's extras.
TagEdits editsAgainstModel(const TagSet& tags);

// "3" or "3/12": a track or disc
// value a user may give. The empty text (removing the field) counts as well formed.
bool isNumberPair(std::string_view text);

// A front cover from an image file's bytes: JPEG or PNG by its content; false for other bytes.
bool coverFromBytes(std::string bytes, TagPicture& picture);

}  // namespace tagedit
