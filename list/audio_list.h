#pragma once

// The audio list's rows: what the list window shows and what conversion and playback act on.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/messages.h"
#include "tags/tag_model.h"

// The stretch of a source file that a CUE track row stands for. Times are in CD frames
// (1/75 s) as the sheet writes them; the sample position is frames x rate / 75.
struct CueTrack {
    std::string sourceFile;        // full path of the audio file the sheet names
    std::int64_t startFrames = 0;  // INDEX 01 of the track
    std::int64_t endFrames = -1;   // INDEX 01 of the next track of the same file; -1: to the end
    double lengthSeconds = 0;      // exact length; the last track's from its source's reader
    TagModel tags{};               // what the sheet says of the track (no pictures)

    static std::int64_t toSample(std::int64_t frames, std::uint32_t rate) {
        // Whole seconds first; a time too far out for 64 bits saturates instead of wrapping.
        const std::int64_t seconds = frames / 75;
        if (seconds > INT64_MAX / std::int64_t(rate + 1)) return INT64_MAX;
        return seconds * rate + ((frames % 75) * rate + 37) / 75;  // nearest sample
    }
};

struct AudioListRow {
    std::string fileName;    // caption: file name with extension, or the CUE track's title
    std::string lengthText;  // sub-item 0
    std::string sizeText;    // sub-item 1
    std::string typeText;    // sub-item 2: "wav", "mp3", ... or "cue"
    std::string folder;      // sub-item 3: ends in the platform separator
    bool ticked = false;
    int imageIndex = 0;
    bool selected = false;  // the view's selection, mirrored so that commands can act on it
    CueTrack cueTrack;      // CUE track rows only
    std::vector<Message> failure;  // why the row's last conversion failed; empty when it did not

    bool isCueTrack() const { return typeText == "cue"; }
    std::string fullPath() const { return folder + fileName; }
};

class AudioList {
public:
    const std::vector<AudioListRow>& rows() const { return rows_; }
    std::vector<AudioListRow>& rows() { return rows_; }
    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    AudioListRow& operator[](std::size_t i) { return rows_[i]; }
    const AudioListRow& operator[](std::size_t i) const { return rows_[i]; }

    void append(AudioListRow row) { rows_.push_back(std::move(row)); }
    // True when no row's folder + fileName equals `path` exactly (letter case included).
    bool isNewPath(const std::string& path) const;
    // Removes the selected rows; returns how many went.
    std::size_t deleteSelected();
    // The tick commands return false (and change nothing) on an empty list.
    bool tickAll();
    bool untickAll();
    bool invertTicks();
    std::size_t tickedCount() const;

private:
    std::vector<AudioListRow> rows_;
};
