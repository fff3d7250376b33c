#pragma once

// CUE sheets: the tracks of a disc image become rows of the audio list, each row carrying the
// source file and the exact stretch of it that the track covers.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/host.h"
#include "list/audio_list.h"
#include "readers/format_table.h"

struct CueTrackEntry {
    std::string title;
    std::string startText;   // as the sheet writes it: mm:ss:ff
    std::string sourceFile;  // the FILE line standing before the track
    int trackBlock = -1;     // which TRACK line of the sheet (0 the first) the INDEX 01 is under
};

// The last imported sheet. Rows keep their own copy of their track (AudioListRow::cueTrack),
// so later imports do not change what earlier rows play.
struct CueTrackTable {
    static constexpr int kSlotCount = 100;

    std::string sourceFile;  // the sheet's first FILE
    int trackCount = 0;
    std::array<CueTrackEntry, kSlotCount> entries;
};

// The pieces between separators, empty pieces kept; no separator gives the whole text.
std::vector<std::string> splitText(std::string_view text, std::string_view separator);

// (minutes x 60 + seconds) x 1000 of "m:s[:frames]" (leading blanks allowed, frames ignored);
// -1 when the first two pieces are not decimal numbers.
std::int64_t minSecToMs(std::string_view text);

// A sheet time "mm:ss:ff" in CD frames (75 a second); "mm:ss" counts no frames. -1 when malformed
// (not decimal, seconds past 59 or frames past 74).
std::int64_t cueTimeFrames(std::string_view text);

// Whole seconds from the start time to the end time, frames counted; 0 unless end > 0 and
// start >= 0.
int cueLengthSeconds(std::string_view endText, std::string_view startText);

// "%2d:%.2d" of the whole seconds: 207 s gives " 3:27", 4000 s gives "66:40".
std::string cueLengthText(double seconds);

// The track a CUE row stands for; nullptr for a file row.
const CueTrack* cueSlotOfRow(const AudioListRow& row);

// The sheet's non-blank lines: UTF-8 when it is valid UTF-8 (a byte-order mark skipped), UTF-16
// with a byte-order mark, otherwise the legacy code page. Only regular files up to 4 MB are
// read; anything else is reported through `host` and gives false.
bool readCueLines(const std::string& path, std::vector<std::string>& lines, Host& host);

// Reads the sheet at `path` into `table` and appends one row per track, or shows one message.
// The length of each file's last track comes from the reader of that file's type. Tracks with a
// malformed time, no length, or a start past the end of their source are left out and named in
// one message.
void importCue(const std::string& path, CueTrackTable& table, AudioList& list, Host& host,
               ReaderSet& readers);
