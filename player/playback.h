#pragma once

// Playing the audio list: one playback stream at a time and the commands on it. The main window's
// play command, the player window (buttons, sliders, display timer, spectrum) and the equalizer
// window all go through this class; it never sees the workspace, only the host (for the one
// message it shows) and the row to play.
//
// What the windows do around it (timers, the state glyph, showing the player) stays with them:
// the play commands return true when a stream started, which is when they switch the display
// timer on, set the glyph to "P" and show the player window.
//
// Volume, balance and the equalizer belong to the player, not to one stream: a newly opened
// stream starts at the volume and balance last set and with the equalizer bands as they were.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/engine.h"

class Host;
struct AudioListRow;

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

    explicit Playback(Host& host);
    ~Playback();
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    // Stops the current stream, and for a playable extension (".mp3" ".wav" ".ogg" ".wma" ".ape"
    // ".mpc" ".spx" ".flac" ".aac" ".ofr" ".wv", letter case ignored, only its first five
    // characters compared) frees it and opens `path` in its place. Sets bpsText ("Bit:16
    // Freq:44100 Ch:2", "Bit:未知 Freq:0 Ch:0" when it cannot be opened) and titleText (`title`:
    // the caption of currentRow). True when a stream was created. An unplayable extension leaves
    // the stopped stream in place and the texts as they were.
    bool openForPlay(const std::string& path, const std::string& title);
    // Stops, then plays from the current position; "无法创建流" (and false) when the engine
    // refuses.
    bool startPlayback();
    void stopAndRewind();
    void pausePlayback();
    void resumePlayback();
    // Frees the stream (the player's close button).
    void releasePlayback();
    // Of the stream, or of the CUE track being played, counted from its start; 0 without one.
    std::int64_t lengthMs() const;
    std::int64_t positionMs() const;
    void seekMs(std::int64_t ms);
    // 0..100 (above: 100, below -1: 0; -1 keeps the volume); -100 (left) .. 100 (right).
    void setVolume(int volume);
    void setBalance(int balance);

    // The main window's play command on the first selected row (nullptr: nothing selected, so
    // nothing happens): currentRow := index; a file row is opened, rewound and started; a CUE
    // track row plays its track. True when playing started.
    bool playSelectedRow(const AudioListRow* selected, std::size_t index);
    // Plays CUE track `row` from its exact start to its exact end; the title is its caption.
    bool playCueTrack(const AudioListRow& row);

    // The player window's view.
    std::size_t currentRow = 0;
    const std::string& bpsText() const { return bpsText_; }
    const std::string& titleText() const { return titleText_; }
    // True while the stream plays (not paused, stopped or ended): the display timer's test.
    bool isPlaying() const;
    // True when the stream stopped by itself at its end (or the CUE track's): the engine stops
    // a stream that ends, so this is how the display timer tells the end of a track from a stop.
    bool atEnd() const;
    // The 256 FFT magnitudes of what is playing (the spectrum display); false when the engine
    // refuses (no stream).
    bool spectrum(std::array<float, engine::kFftBins>& magnitudes) const;

    // The equalizer window. eqSwitch attaches the ten bands (at the gains last set) or removes
    // them; eqSetGains takes ten gains in dB in band order, limited to -15..15, and sends only
    // those that changed by 0.001 dB or more; setAllStreamsVolume is the engine's volume of
    // all streams, 0..100.
    void eqSwitch(bool on);
    void eqSetGains(const std::array<float, kEqBands>& gains);
    void setAllStreamsVolume(int volume);
    bool eqOn() const { return eqOn_; }
    const std::array<engine::Handle, kEqBands>& eqSlots() const { return eqSlots_; }

    engine::Handle stream() const { return playStream_; }

private:
    std::int64_t bytesToMs(std::uint64_t bytes) const;
    void attachBands();
    void forgetStream();

    Host& host_;
    engine::Handle playStream_ = 0;
    std::string bpsText_;
    std::string titleText_;
    int volume_ = kStartVolume;
    int balance_ = kStartBalance;
    // The CUE track being played: where it starts in its source, in bytes.
    std::uint64_t trackStart_ = 0;

    bool eqOn_ = false;
    std::array<engine::Handle, kEqBands> eqSlots_{};
    std::array<float, kEqBands> eqGains_{};
};
