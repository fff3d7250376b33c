#pragma once

// Writing an edited tag set back into the file it was collected from: the properties dialog's
// Apply and `quillatone-cli tag` run this one path.

#include <string>

#include "core/messages.h"

class Host;
class TAPEtag;
class TID3v1;
class TID3v2;
class TOggVorbis;
class WmaTagModule;
struct TagSet;

// The tag set and the tag objects the last collection filled; what the tag set has no place for
// (track, composer, lyrics...) is written as these objects hold it.
struct TagWriters {
    TagSet& tagSet;
    Host& host;
    TID3v1& id3v1;
    TID3v2& id3v2;
    TAPEtag& apeTag;
    TOggVorbis& oggVorbis;
    WmaTagModule& wmaTags;
};

enum class ApplyResult {
    Written,
    Failed,         // the message has been shown; the file is as it was
    NothingToWrite  // the tag kind is None: a type without tags, or an APE file without a tag
};

// Writes the tag set with the writer of its tag kind into `path`, which must be the file the tag
// set was collected from (its folder and name); any other path is refused, so that an edit can
// never land in another file. Save failures show "无法保存标记到文件: " + path (WMA: the
// attribute module's message).
ApplyResult applyTagSet(const TagWriters& writers, const std::string& path);
