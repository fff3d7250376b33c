#pragma once

// Playing the audio list: one playback stream at a time, the commands on it, and the stream of
// the row that follows, opened and decoding ahead so that the two join without a gap. The main
// window's play command, the player window (buttons, sliders, display timer, spectrum) and the
// equalizer window all go through this class; it never sees the workspace, only the host (for
// its messages) and the rows to play.
//
// What the windows do around it (timers, the state glyph, showing the player) stays with them:
// the play commands return true when a stream started, which is when they switch the display
// timer on and show the player window.
//
// Volume, balance and the equalizer belong to the player, not to one stream: a newly opened
// stream starts at the volume and balance last set and with the equalizer bands as they are.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/messages.h"
#include "engine/engine.h"

class Host;
struct AudioListRow;
struct CueTrack;

class Playback {
public:
    // The equalizer's ten bands: centre in Hz; each 3 semitones wide.
    static constexpr std::size_t kEqBands = 10;
    static constexpr std::array<float, kEqBands> kEqCentres = {80,   170,  310,   600,   1000,
                                                               3000, 6000, 10000, 12000, 14000};
    static constexpr float kEqBandwidth = 3;
    // Where the volume and balance sliders start.
    static constexpr int kStartVolume = 50;
    static constexpr int kStartBalance = 0;

    // How a file that cannot be played is told: a message box when the user asked for it, the
    // status line when the list moves on by itself.
    enum class Tell { Message, Status };

    explicit Playback(Host& host);
    ~Playback();
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    // Opens `path` for a playable extension (a type of the format table, letter case ignored,
    // only its first five characters compared)
    // in place of the current stream, which it stops and frees; sets bpsText ("Bit:16
    // Freq:44100 Ch:2") and titleText (`title`). A file that cannot be played is named with the
    // reason, and the current stream plays on as it was. True when a stream was created.
    bool openForPlay(const std::string& path, const std::string& title, Tell tell = Tell::Message);
    // Stops, then plays from the current position; tells the user (and returns false) when the
    // engine refuses.
    bool startPlayback();
    void stopAndRewind();
    void pausePlayback();
    void resumePlayback();
    // Frees the stream (the player's close button).
    void releasePlayback();
    // Of the stream, or of the CUE track being played, counted from its start; 0 without one.
    // The length follows the engine's: an estimate grows while the stream plays past it and
    // becomes exact at the end.
    std::int64_t lengthMs() const;
    std::int64_t positionMs() const;
    void seekMs(std::int64_t ms);
    // 0..100 (above: 100, below -1: 0; -1 keeps the volume); -100 (left) .. 100 (right).
    void setVolume(int volume);
    void setBalance(int balance);
    int volume() const { return volume_; }

    // The main window's play command on the first selected row (nullptr: nothing selected, so
    // nothing happens): currentRow := index, and the row plays from its start.
    bool playSelectedRow(const AudioListRow* selected, std::size_t index);
    // Row `index` from its start: a file row from the file's start, a CUE track row from its
    // track's exact start to its exact end. currentRow := index when it plays.
    bool playRow(const AudioListRow& row, std::size_t index, Tell tell = Tell::Message);
    // Plays CUE track `row` from its exact start to its exact end; the title is its caption.
    bool playCueTrack(const AudioListRow& row, Tell tell = Tell::Message);

    // The row that plays when the current one ends: opened now and decoding ahead, it starts
    // sample for sample where the current stream stops. A row that cannot be played is told on
    // the status line. queueRow replaces what was queued.
    bool queueRow(const AudioListRow& row, std::size_t index);
    void dropQueued();
    bool hasQueued() const { return queued_.stream != 0; }
    std::size_t queuedRow() const { return queued_.row; }
    // When the current stream has ended and the queued one has taken over: the queued one
    // becomes the current (currentRow, texts, length) and true is returned.
    bool adoptQueued();

    // The player window's view.
    std::size_t currentRow = 0;
    const std::string& bpsText() const { return current_.bpsText; }
    const std::string& titleText() const { return current_.titleText; }
    const std::string& path() const { return current_.path; }
    bool isPlaying() const;
    bool isPaused() const;
    // True when the stream stopped by itself at its end (or the CUE track's).
    bool atEnd() const;
    // The 256 FFT magnitudes of what is playing (the spectrum display); false when the engine
    // refuses (no stream).
    bool spectrum(std::array<float, engine::kFftBins>& magnitudes) const;

    // The equalizer window. eqSwitch attaches the ten bands (at the gains last set) or removes
    // them, on the stream playing and on every stream opened later; eqSetGains takes ten gains
    // in dB in band order, limited to -15..15, and sends only those that changed by 0.001 dB or
    // more; setAllStreamsVolume is the engine's volume of all streams, 0..100.
    void eqSwitch(bool on);
    void eqSetGains(const std::array<float, kEqBands>& gains);
    void setAllStreamsVolume(int volume);
    bool eqOn() const { return eqOn_; }
    const std::array<engine::Handle, kEqBands>& eqSlots() const { return current_.eqSlots; }

    engine::Handle stream() const { return current_.stream; }
    engine::Handle queuedStream() const { return queued_.stream; }

private:
    // One opened stream and what the player shows of it.
    struct Track {
        engine::Handle stream = 0;
        std::string path;
        std::uint64_t start = 0;  // where a CUE track starts in its source, in bytes
        std::array<engine::Handle, kEqBands> eqSlots{};
        std::string bpsText;
        std::string titleText;
        std::size_t row = 0;
    };

    // Opens `path` (a CUE track of it when `cue` is given) ready to play from its start, at the
    // sliders and with the bands; tells why it cannot.
    bool openTrack(const std::string& path, const std::string& title, const CueTrack* cue,
                   Tell tell, Track& track);
    bool openRow(const AudioListRow& row, Tell tell, Track& track);
    void tellFailure(const std::string& path, MessageId reason, Tell tell);
    void replaceCurrent(Track track);
    static void freeTrack(Track& track);
    std::int64_t bytesToMs(std::uint64_t bytes) const;
    void attachBands(Track& track);
    void setGains(Track& track);

    Host& host_;
    Track current_;
    Track queued_;
    int volume_ = kStartVolume;
    int balance_ = kStartBalance;
    bool toldNoSound_ = false;

    bool eqOn_ = false;
    std::array<float, kEqBands> eqGains_{};
};
