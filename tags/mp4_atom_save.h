#pragma once

// Saves of an MP4 file's iTunes atoms (moov/udta/meta/ilst): only the edited items change,
// every other item (freeform ----, covr, unknown atoms) and every other box stays. TagLib
// edits a checked copy, which replaces the file only when every media data byte is the same,
// every chunk offset still points at the bytes it pointed at before, and every item not edited
// still holds the values it held.

#include <string>

#include "tags/tag_set.h"

// False (the file untouched) when the file's boxes do not walk (a cut or damaged file), a
// number does not fit its atom, TagLib would lose an item it cannot read, or the file cannot
// be written.
bool saveMp4AtomEdits(const std::string& path, const TagEdits& edits);
