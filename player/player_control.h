#pragma once

// What the player window's buttons, sliders and display timer do, without the window: which row
// plays next, the pause alternation, repeat and shuffle, the end of a track, the time text and
// the position slider. The window shows the state this class holds (state glyph, slider, time,
// whether the display timer runs) and calls displayTick() on every tick of its display timer.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

class AudioList;
class Playback;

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

    // The main window's play command on the selected row: the glyph "P" and the display timer
    // on. True when it played (the window is then shown).
    bool playSelected();

    // The buttons.
    void play();      // the selected row from its start
    void pause();     // pauses, or resumes when the last press paused
    void stop();      // rewinds; slider 0
    void next();      // the row after currentRow (wraps); with nothing selected only the index
    void previous();  // the row before currentRow (wraps)
    void toggleRepeat();
    void toggleShuffle();

    // The position slider: pressed, then released at `position` (0..100): seeks there.
    void beginSeek();
    void endSeek(int position);
    bool seeking() const { return seeking_; }

    // One tick of the display timer: time, slider, spectrum and the end of a track.
    void displayTick();
    // Step of the tick that reads and draws the spectrum; false when the engine refused one
    // (the tick then ends without touching the time and the slider).
    std::function<bool()> updateSpectrum;

    bool displayTimerOn() const { return displayTimer_; }
    char stateGlyph() const { return glyph_; }
    int sliderPosition() const { return slider_; }
    const std::string& timeText() const { return timeText_; }
    bool repeat() const { return repeat_; }
    bool shuffle() const { return shuffle_; }
    bool resumesOnPause() const { return resumeNext_; }

    // Tests pin the shuffle order.
    void setShuffleSeed(std::uint32_t seed) { shuffleOrder_ = ShuffleOrder(seed); }

private:
    // The first selected row's index, or the list's size when none is selected.
    std::size_t selectedIndex() const;
    bool anySelected() const;
    // Plays row currentRow (a file from its start, a CUE track from the track's start).
    void playCurrent(bool testOpen);
    void endOfTrack();
    void showPosition();

    Playback& playback_;
    const AudioList& list_;
    ShuffleOrder shuffleOrder_;
    bool displayTimer_ = false;
    char glyph_ = kStopped;
    int slider_ = 0;
    std::string timeText_ = "00:00";
    bool repeat_ = false;
    bool shuffle_ = false;
    bool resumeNext_ = false;
    bool seeking_ = false;
};
