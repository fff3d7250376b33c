#pragma once

// Saves of the tags read through the tag model: FLAC (its Vorbis comment and picture blocks),
// Ogg Speex and Opus (the comment packet), MP4 (its iTunes atoms) and WAV (the LIST/INFO
// chunk, and an "id3 " chunk for what INFO cannot carry or when the file has one). A save
// changes only the edited fields: every other field, block, chunk and audio byte stays as it
// was, and it goes through a checked copy, so that a failed save leaves the file as it was.

#include <string>

#include "tags/tag_set.h"

// False (the file untouched) when the file is not one of these, is damaged in a way that hides
// where its audio is, or cannot be written.
bool saveTagEdits(const std::string& path, const TagEdits& edits);
