#pragma once

// The media probe: turns one path into one row of the audio list, by the reader of its type.

#include <functional>
#include <string>

#include "core/host.h"
#include "list/audio_list.h"
#include "readers/format_table.h"

// Takes a CUE sheet's path and appends its track rows (the CUE import).
using CueImport = std::function<void(const std::string& path)>;

// Appends a row for an audio file its reader accepts; reports a file its reader refuses with
// path + " 是无效的！"; hands a ".cue" path to `cueImport`; ignores any other type.
void probeFile(const std::string& path, AudioList& list, Host& host, ReaderSet& readers,
               const CueImport& cueImport = {});
