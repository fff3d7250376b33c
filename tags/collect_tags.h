#pragma once

// Tag collection: a file's details (name, type, folder, length, size, technical summary) for
// the properties dialog and `info`, and, apart from them, the tags (title, artist, album,
// year, genre, comment) for the types that carry them. The tag objects keep everything they read,
// so that the writers can carry the fields the tag set has no place for.

#include <string>

#include "core/host.h"
#include "readers/format_table.h"
#include "tags/ape_tag.h"
#include "tags/id3v1.h"
#include "tags/id3v2.h"
#include "tags/ogg_vorbis.h"
#include "tags/tag_model.h"
#include "tags/tag_set.h"
#include "tags/wma_tags.h"

// The long-lived objects collection reads with and fills. `oggVorbis` is the object behind
// `readers.ogg`.
struct TagSources {
    TagSet& tagSet;
    Host& host;
    ReaderSet& readers;
    TID3v1& id3v1;
    TID3v2& id3v2;
    TAPEtag& apeTag;
    TOggVorbis& oggVorbis;
    WmaTagModule& wmaTags;
};

// A source's tags read for one conversion row, into objects of its own, so that converting never
// touches the records the properties dialog shows and edits.
struct SourceTags {
    TID3v1 id3v1;
    TID3v2 id3v2;
    TAPEtag apeTag;
    TOggVorbis oggVorbis;
    WmaTagModule wmaTags;
    ReaderSet readers{oggVorbis};
    TagSet tagSet;
    // Every tag the file carries, in the neutral model the output writers render from.
    TagModel model;

    SourceTags() = default;
    SourceTags(const SourceTags&) = delete;
    SourceTags& operator=(const SourceTags&) = delete;

    TagSources sources(Host& host) {
        return {tagSet, host, readers, id3v1, id3v2, apeTag, oggVorbis, wmaTags};
    }
};

// Reads the tags of the file at `path` alone: the tag set's tag fields and the tag objects,
// without the details (what a conversion carries into its output). False, with the message
// below shown, for a WMA file whose attributes cannot be read.
bool readSourceTags(const TagSources& sources, const std::string& path);

// The properties dialog's and `info`'s view: the details (name, folder, type, size, length,
// summary) through the format's reader, then the tags as readSourceTags reads them.
// Overwrites the tag set from the file at `path`. A WMA file whose attributes cannot be read
// is reported as path + " 不能加载标签！".
void collectTags(const TagSources& sources, const std::string& path);
