#pragma once

// The playlists written after a batch (PLS and M3U of the outputs actually written) and the
// converted-file list of the whole audio list. Text is UTF-8.

#include <string>
#include <vector>

#include "core/host.h"

struct BatchState;
struct ConverterSettings;
struct TagSet;
class AudioList;

// Section "playlist" with keys File1..Fn and NumberOfEntries, replacing the file at `path`
// whole (a link at the name is replaced, not followed). False, with a message naming the
// file, on a write error; the old file then stays.
bool writePls(const std::string& path, const std::vector<std::string>& entries, Host& host);
// "#EXTM3U" and one line per entry, lines ended by CR LF; replaces the file only once written.
bool writeM3u(const std::string& path, const std::vector<std::string>& entries, Host& host);

// The playlists the settings ask for, of the batch's finished outputs, into the output folder
// as playlistName + ".pls" / ".m3u". False when one could not be written (already reported).
bool writePlaylists(const ConverterSettings& settings, const BatchState& batch, Host& host);

// "title(artist) time", "title time", or the file name without extension in place of the title.
std::string fileListValue(const TagSet& tags);
// One key per row ("0", "1", ...) in section "Quillatone 文件列表", built in a temporary file
// that replaces `path` only when complete, then opened with the desktop's handler. An empty
// list does nothing. False, with a message naming the file, on a write error.
bool writeFileList(const AudioList& list, const std::string& path, Host& host);
