#include "player/player_control.h"

#include <algorithm>
#include <cstdio>

#include "list/audio_list.h"
#include "player/playback.h"

std::string timePosText(std::int64_t ms) {
    long long seconds = std::max<std::int64_t>(ms, 0) / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", seconds / 60, seconds % 60);
    return text;
}

std::size_t ShuffleOrder::pick(const AudioList& list, std::size_t current) {
    std::vector<std::string> rows;
    rows.reserve(list.size());
    for (const AudioListRow& row : list.rows())
        rows.push_back(row.folder + '\n' + row.fileName + '\n' + row.cueTrack.sourceFile + '\n' +
                       std::to_string(row.cueTrack.startFrames));
    if (rows != rows_) {
        rows_ = std::move(rows);
        left_.clear();
    }
    const std::size_t n = rows_.size();
    if (n == 0) return 0;
    std::erase(left_, current);  // it has just been played
    if (left_.empty())
        for (std::size_t i = 0; i < n; ++i)
            if (i != current) left_.push_back(i);
    if (left_.empty()) return current;  // the only row
    std::uniform_int_distribution<std::size_t> draw(0, left_.size() - 1);
    auto chosen = left_.begin() + static_cast<std::ptrdiff_t>(draw(random_));
    std::size_t row = *chosen;
    left_.erase(chosen);
    return row;
}

PlayerControl::PlayerControl(Playback& playback, const AudioList& list)
    : playback_(playback), list_(list) {}

std::size_t PlayerControl::selectedIndex() const {
    const auto& rows = list_.rows();
    auto it = std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.selected; });
    return static_cast<std::size_t>(it - rows.begin());
}

bool PlayerControl::anySelected() const {
    return selectedIndex() < list_.size();
}

bool PlayerControl::playSelected() {
    std::size_t selected = selectedIndex();
    if (selected == list_.size()) return false;
    if (!playback_.playSelectedRow(&list_[selected], selected)) return false;
    displayTimer_ = true;
    glyph_ = kPlaying;
    return true;
}

void PlayerControl::play() {
    std::size_t selected = selectedIndex();
    if (selected == list_.size()) return;
    // The index first, so that the title is the caption of the row that plays.
    playback_.currentRow = selected;
    playCurrent(false);
}

void PlayerControl::pause() {
    if (resumeNext_) {
        playback_.resumePlayback();
        glyph_ = kPlaying;
        displayTimer_ = true;
    } else {
        playback_.pausePlayback();
        glyph_ = kPaused;
        displayTimer_ = false;
    }
    resumeNext_ = !resumeNext_;
}

void PlayerControl::stop() {
    glyph_ = kStopped;
    displayTimer_ = false;
    playback_.stopAndRewind();
    slider_ = 0;
}

void PlayerControl::next() {
    std::size_t& current = playback_.currentRow;
    if (current < list_.size()) ++current;
    if (current >= list_.size()) current = 0;
    if (anySelected()) playCurrent(true);
}

void PlayerControl::previous() {
    std::size_t& current = playback_.currentRow;
    const std::size_t n = list_.size();
    if (n == 0)
        current = 0;
    else if (current == 0)
        current = n - 1;
    else
        current = std::min(current - 1, n - 1);
    // A row that cannot be opened leaves the last stream, which then starts again.
    if (anySelected()) playCurrent(false);
}

void PlayerControl::playCurrent(bool testOpen) {
    std::size_t current = playback_.currentRow;
    if (current >= list_.size()) return;
    const AudioListRow& row = list_[current];
    if (row.isCueTrack()) {
        if (playback_.playCueTrack(row)) {
            displayTimer_ = true;
            glyph_ = kPlaying;
        }
        return;
    }
    bool opened = playback_.openForPlay(row.fullPath(), row.fileName);
    if (testOpen && !opened) return;
    playback_.stopAndRewind();
    playback_.startPlayback();
    displayTimer_ = true;
}

void PlayerControl::toggleRepeat() {
    repeat_ = !repeat_;
    shuffle_ = !repeat_;
}

void PlayerControl::toggleShuffle() {
    shuffle_ = !shuffle_;
    repeat_ = !shuffle_;
}

void PlayerControl::beginSeek() {
    seeking_ = true;
}

void PlayerControl::endSeek(int position) {
    position = std::clamp(position, 0, 100);
    playback_.seekMs(static_cast<std::int64_t>(position) * playback_.lengthMs() / 100);
    slider_ = position;
    seeking_ = false;
}

void PlayerControl::showPosition() {
    std::int64_t position = playback_.positionMs();
    timeText_ = timePosText(position);
    if (seeking_) return;
    std::int64_t length = playback_.lengthMs();
    if (length > 0)
        slider_ = static_cast<int>(std::clamp<std::int64_t>(position * 100 / length, 0, 100));
}

void PlayerControl::displayTick() {
    if (!playback_.isPlaying()) {
        displayTimer_ = false;
        // The engine stops a stream at its end by itself, often between two ticks: that is the
        // end of the track as much as a tick that sees the last position.
        if (playback_.atEnd()) {
            showPosition();
            endOfTrack();
        }
        return;
    }
    if (updateSpectrum && !updateSpectrum()) return;
    showPosition();
    if (slider_ == 100) endOfTrack();
}

void PlayerControl::endOfTrack() {
    displayTimer_ = false;
    if (repeat_) {
        std::size_t selected = selectedIndex();
        if (selected == list_.size()) return;
        const AudioListRow& row = list_[selected];
        if (row.isCueTrack()) {
            playback_.currentRow = selected;
            playCurrent(true);
        } else if (playback_.openForPlay(row.fullPath(), row.fileName)) {
            playback_.currentRow = selected;
            playback_.stopAndRewind();
            playback_.startPlayback();
            displayTimer_ = true;
        }
    } else if (shuffle_) {
        playback_.currentRow = shuffleOrder_.pick(list_, playback_.currentRow);
        if (anySelected()) playCurrent(true);
    }
}
