#pragma once

// Readers from every tag format into the neutral tag model. Each works on bytes already read
// and bounds every length by them, so that a damaged tag gives what could be read and no more.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tags/tag_model.h"

class TID3v1;

namespace tagread {

// An ID3v2 tag (2.2, 2.3 or 2.4) from its "ID3" header on; false when it is not one.
bool id3v2(std::string_view tag, TagModel& model);
// The items of an APE tag (version 1 or 2): the bytes between the header and the footer.
void apeItems(std::string_view items, std::uint32_t count, TagModel& model);
// An ID3v1 tag as the class read it (with its Lyrics3 values).
void id3v1(const TID3v1& tag, TagModel& model);
// "NAME=value" fields of a Vorbis comment block, including METADATA_BLOCK_PICTURE.
void vorbisFields(const std::vector<std::string>& fields, TagModel& model);
// A Vorbis comment block (vendor, count, fields) as Ogg and FLAC store it; false when damaged.
bool vorbisCommentBlock(std::string_view block, TagModel& model);
// The subchunks of a RIFF LIST/INFO chunk (after the "INFO" type).
void riffInfo(std::string_view info, TagModel& model);

// Every tag the file at `path` carries, read once: the format's own tag first, the others only
// filling what it lacks. An unreadable file gives an empty model.
TagModel fromFile(const std::string& path);

}  // namespace tagread
