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

namespace {

// What a row plays: a changed key means the row is another one now.
std::string rowKey(const AudioListRow& row) {
    return row.fullPath() + '\n' + row.cueTrack.sourceFile + '\n' +
           std::to_string(row.cueTrack.startFrames);
}

}  // namespace

PlayerControl::PlayerControl(Playback& playback, const AudioList& list)
    : playback_(playback), list_(list) {}

std::size_t PlayerControl::selectedIndex() const {
    const auto& rows = list_.rows();
    auto it = std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.selected; });
    return static_cast<std::size_t>(it - rows.begin());
}

char PlayerControl::stateGlyph() const {
    if (playback_.isPlaying()) return kPlaying;
    return playback_.isPaused() ? kPaused : kStopped;
}

bool PlayerControl::playFrom(std::size_t row, Playback::Tell tell) {
    if (row >= list_.size() || !playback_.playRow(list_[row], row, tell)) return false;
    displayTimer_ = true;
    endHandled_ = false;
    forgetQueue();
    return true;
}

bool PlayerControl::playSelected() {
    return playFrom(selectedIndex(), Playback::Tell::Message);
}

void PlayerControl::play() {
    if (list_.empty()) return;
    std::size_t row = selectedIndex();
    if (row == list_.size()) row = std::min(playback_.currentRow, list_.size() - 1);
    // The index first, so that a row that cannot be played is where next goes on from.
    playback_.currentRow = row;
    playFrom(row, Playback::Tell::Message);
}

void PlayerControl::pause() {
    if (playback_.isPlaying()) {
        playback_.pausePlayback();
        displayTimer_ = false;
    } else if (playback_.isPaused()) {
        playback_.resumePlayback();
        displayTimer_ = true;
    }
}

void PlayerControl::playPause() {
    if (playback_.isPlaying() || playback_.isPaused())
        pause();
    else
        play();
}

void PlayerControl::stop() {
    playback_.stopAndRewind();
    forgetQueue();
    endHandled_ = true;
    slider_ = 0;
    timeText_ = timePosText(0);
    displayTimer_ = true;  // the bars fall
}

void PlayerControl::next() {
    std::size_t& current = playback_.currentRow;
    if (current < list_.size()) ++current;
    if (current >= list_.size()) current = 0;
    playFrom(current, Playback::Tell::Message);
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
    playFrom(current, Playback::Tell::Message);
}

void PlayerControl::seekBy(std::int64_t ms) {
    if (!playback_.isPlaying() && !playback_.isPaused()) return;
    std::int64_t to = std::clamp<std::int64_t>(playback_.positionMs() + ms, 0,
                                               std::max<std::int64_t>(playback_.lengthMs(), 0));
    playback_.seekMs(to);
    showPosition();
}

void PlayerControl::toggleRepeat() {
    repeat_ = !repeat_;
    if (repeat_) shuffle_ = false;
    forgetQueue();
}

void PlayerControl::toggleShuffle() {
    shuffle_ = !shuffle_;
    if (shuffle_) repeat_ = false;
    forgetQueue();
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

std::optional<std::size_t> PlayerControl::rowAfter(std::size_t row) {
    if (list_.empty()) return std::nullopt;
    // Repeat: a CUE track plays again; after a file the row selected in the list plays (the
    // list's way of choosing what to loop), nothing when none is.
    if (repeat_) {
        if (row < list_.size() && list_[row].isCueTrack()) return row;
        std::size_t selected = selectedIndex();
        return selected < list_.size() ? std::optional(selected) : std::nullopt;
    }
    if (shuffle_) return shuffleOrder_.pick(list_, row);
    if (row + 1 < list_.size()) return row + 1;
    return std::nullopt;
}

void PlayerControl::forgetQueue() {
    playback_.dropQueued();
    queueChecked_ = false;
}

void PlayerControl::keepFollowingQueued() {
    // Under repeat the selection decides what follows a file: a new one is looked at again.
    const std::size_t selected = repeat_ ? selectedIndex() : SIZE_MAX;
    if (checkedSelection_ != selected) forgetQueue();
    if (playback_.hasQueued()) {
        std::size_t row = playback_.queuedRow();
        if (row < list_.size() && rowKey(list_[row]) == queuedKey_) return;
        forgetQueue();  // the list changed under it
    }
    if (queueChecked_ && checkedListSize_ == list_.size()) return;
    queueChecked_ = true;
    checkedListSize_ = list_.size();
    checkedSelection_ = selected;
    // A row that cannot be played is named on the status line and passed over.
    std::size_t after = playback_.currentRow;
    for (std::size_t tries = 0; tries < list_.size(); ++tries) {
        auto row = rowAfter(after);
        if (!row) return;
        if (playback_.queueRow(list_[*row], *row)) {
            queuedKey_ = rowKey(list_[*row]);
            return;
        }
        if (repeat_) return;
        after = *row;
    }
}

void PlayerControl::displayTick() {
    bool tookOver = false;
    while (playback_.adoptQueued()) tookOver = true;
    if (tookOver) queueChecked_ = false;
    if (playback_.isPlaying()) {
        keepFollowingQueued();
        if (updateSpectrum && !updateSpectrum()) return;
        showPosition();
        return;
    }
    if (playback_.atEnd() && !endHandled_) {
        showPosition();
        endOfTrack();
        if (playback_.isPlaying()) return;
    }
    // Nothing plays: the bars fall to the bottom, then the timer stops.
    if (!fallSpectrum || !fallSpectrum()) displayTimer_ = false;
}

// The stream ended with nothing queued in time: the row that follows plays now, or the list
// is over.
void PlayerControl::endOfTrack() {
    endHandled_ = true;
    // The row chosen to follow (a shuffle pick among them) is still the one that follows.
    std::optional<std::size_t> queued;
    if (playback_.hasQueued() && playback_.queuedRow() < list_.size()) queued = playback_.queuedRow();
    playback_.dropQueued();
    std::size_t after = playback_.currentRow;
    for (std::size_t tries = 0; tries < list_.size(); ++tries) {
        auto row = tries == 0 && queued ? queued : rowAfter(after);
        if (!row) return;
        if (playFrom(*row, Playback::Tell::Status)) return;
        if (repeat_) return;
        after = *row;
    }
}
