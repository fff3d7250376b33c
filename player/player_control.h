#pragma once

// What the player window's buttons, sliders and display timer do, without the window: which row
// plays next, the pause alternation, repeat and shuffle, the end of a track, the time text and
// the position slider. The window shows the state this class holds (state glyph, slider, time,
// whether the display timer runs) and calls displayTick() on every tick of its display timer.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "player/playback.h"

class AudioList;

// "nn:ss" of a position: whole seconds, minutes beyond 59 rather than hours (62:05).
std::string timePosText(std::int64_t ms);

// The random order of shuffle: every row but the current one once, in a random order, before
// any row comes again; a changed list starts a new round.
class ShuffleOrder {
public:
    explicit ShuffleOrder(std::uint32_t seed = std::random_device{}()) : random_(seed) {}
    // The row to play after `current`; `current` itself only when it is the list's only row.
    std::size_t pick(const AudioList& list, std::size_t current);

private:
    std::mt19937 random_;
    std::vector<std::string> rows_;  // what the list held when the round began
    std::vector<std::size_t> left_;  // rows not yet played in this round
};

class PlayerControl {
public:
    static constexpr char kPlaying = 'P';
    static constexpr char kPaused = 'U';
    static constexpr char kStopped = 'S';

    PlayerControl(Playback& playback, const AudioList& list);

    // The main window's play command on the selected row. True when it played (the window is
    // then shown).
    bool playSelected();

    // The buttons. A row that cannot be played is named in a message and the stream that plays
    // goes on.
    void play();      // the selected row (or the current one) from its start
    void pause();     // pauses a playing stream, resumes a paused one
    void stop();      // rewinds; slider 0, time 00:00
    void next();      // the row after currentRow (wraps)
    void previous();  // the row before currentRow (wraps)
    // Space and the desktop's play/pause: pause, resume, or play when stopped.
    void playPause();
    // Left and Right: by `ms` within the track.
    void seekBy(std::int64_t ms);
    // Each toggles itself; switching one on switches the other off.
    void toggleRepeat();
    void toggleShuffle();

    // The position slider: pressed, then released at `position` (0..100): seeks there.
    void beginSeek();
    void endSeek(int position);
    bool seeking() const { return seeking_; }

    // One tick of the display timer: time, slider, spectrum, the row that follows (queued ahead
    // so that it joins without a gap) and the end of a track.
    void displayTick();
    // Step of the tick that reads and draws the spectrum; false when the engine refused one
    // (the tick then ends without touching the time and the slider).
    std::function<bool()> updateSpectrum;
    // While nothing plays: one tick of silence for the spectrum, so that its bars fall; false
    // once it is empty (the display timer then stops).
    std::function<bool()> fallSpectrum;

    bool displayTimerOn() const { return displayTimer_; }
    // What the engine does: "P" playing, "U" paused, "S" stopped or ended.
    char stateGlyph() const;
    int sliderPosition() const { return slider_; }
    const std::string& timeText() const { return timeText_; }
    bool repeat() const { return repeat_; }
    bool shuffle() const { return shuffle_; }

    // Tests pin the shuffle order.
    void setShuffleSeed(std::uint32_t seed) { shuffleOrder_ = ShuffleOrder(seed); }

private:
    // The first selected row's index, or the list's size when none is selected.
    std::size_t selectedIndex() const;
    // Plays `row` from its start; the display timer runs when it does.
    bool playFrom(std::size_t row, Playback::Tell tell);
    // The row that plays after `row` ends: itself under repeat, a random one under shuffle,
    // else the next one (none after the last).
    std::optional<std::size_t> rowAfter(std::size_t row);
    // Keeps the row that follows the current one queued, as the list and the modes say.
    void keepFollowingQueued();
    void forgetQueue();
    void endOfTrack();
    void showPosition();

    Playback& playback_;
    const AudioList& list_;
    ShuffleOrder shuffleOrder_;
    bool displayTimer_ = false;
    int slider_ = 0;
    std::string timeText_ = "00:00";
    bool repeat_ = false;
    bool shuffle_ = false;
    bool seeking_ = false;
    bool endHandled_ = false;    // the end of the last stream has been answered
    bool queueChecked_ = false;  // the following row was looked for since the last change
    std::size_t checkedListSize_ = 0;
    std::size_t checkedSelection_ = 0;  // under repeat: the selected row then
    std::string queuedKey_;  // what the queued row was when it was queued
};
