#pragma once

// Renderers from the neutral tag model into each tag format we write. They write what the model
// holds and the format can carry; what an output should hold (the credit, no encoder fields, no
// ReplayGain in a lossy output) is settled first by outputModel().

#include <string>
#include <string_view>
#include <vector>

#include "tags/tag_model.h"

class TID3v1;

namespace tagrender {

// The model an output is tagged from: the source's fields and pictures, without the encoder
// fields (they name the source's encoder) and, unless `keepReplayGain`, without ReplayGain
// values (measured on the source, wrong for a lossy encoding).
TagModel outputModel(const TagModel& source, bool keepReplayGain);

// The comment followed by the converter's credit on a line of its own; the credit alone when
// there is no comment.
std::string commentWithCredit(std::string_view comment);

// A version 2.3 ID3v2 tag: TIT2, TPE1, TALB, TPE2, TCOM, TYER (the year of the date), TCON,
// TRCK, TPOS, TCOP, COMM, USLT and an APIC per picture. Empty when the model is empty.
std::string id3v2Tag(const TagModel& model);

// The model into an ID3v1 (v1.1) tag object: genre number from the table (255 for any other
// text), the year of the date, the track byte when the comment leaves room for it. `credit`
// follows the comment only when both fit the comment field: it never pushes the comment out.
void id3v1(const TagModel& model, TID3v1& tag, std::string_view credit);

// An APE tag (version 2.0, header and footer) with UTF-8 items: Title, Artist, Album, Album
// Artist, Year, Genre, Comment, Track, Disc, Composer, Lyrics, Copyright, the ReplayGain items
// the model holds and "Cover Art (Front)" / "(Back)" pictures.
std::string apeTag(const TagModel& model);

// Vorbis comment fields ("NAME=value"): the model's mapped keys and a METADATA_BLOCK_PICTURE
// per picture.
std::vector<std::string> vorbisFields(const TagModel& model);

// A RIFF "LIST" chunk of type "INFO" (UTF-8 texts, each ending in a zero byte, padded to even
// sizes): INAM, IART, IPRD, ICRD, IGNR, ICMT, ITRK, ICOP, and `software` as ISFT. Empty when
// the model has none of those fields.
std::string riffInfoChunk(const TagModel& model, std::string_view software);

// The model as ASF attributes of the WMA file at `path` (TagLib writes the header):
// Title, Author, Description, Copyright, WM/AlbumTitle, WM/AlbumArtist, WM/Year, WM/Genre,
// WM/TrackNumber, WM/PartOfSet, WM/Composer, WM/Lyrics, WM/Picture, and `encodedBy` as
// WM/EncodedBy. False when the file cannot be opened or saved.
bool writeAsfAttributes(const std::string& path, const TagModel& model, std::string_view encodedBy);

// The model as MP4 atoms of the M4A file at `path` (TagLib writes the moov): ©nam, ©ART,
// ©alb, aART, ©day, ©gen, ©cmt, trkn, disk, ©wrt, ©lyr, cprt, covr, and `gapless` (when not
// empty) as iTunes' iTunSMPB. Written on a checked copy that replaces the file only when the
// audio is unchanged. False when the file cannot be opened or saved.
bool writeMp4Atoms(const std::string& path, const TagModel& model, std::string_view gapless);

}  // namespace tagrender
