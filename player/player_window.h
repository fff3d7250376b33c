#pragma once

// The player window: a small bitmap face with the transport buttons, the position, volume and
// balance sliders, the time, the title and the spectrum. It plays the rows of the audio list
// through the playback it is given and keeps the equalizer window docked below it: the
// equalizer moves with it, at the place the user last dragged it to.
//
// Keys: Space play/pause, Left/Right 5 s back/on, Up/Down volume, Z X C V B previous, play,
// pause, stop, next.

#include <QWidget>
#include <functional>

#include "player/face_bitmap_widget.h"
#include "player/player_control.h"

class AudioList;
class BitmapButton;
class BitmapSlider;
class BitmapText;
class Playback;
class QTimer;
class ScrollingLabel;
class SpectrumWidget;
class Tfrmeq;
class TwoStateButton;

class Tfrmplayer : public QWidget {
    Q_OBJECT
public:
    // What the player reaches beyond itself: the main window (PLCheck, the close buttons) and
    // its add-files command (BtnOpen), whose dialog the player owns so that it shows above it.
    struct Links {
        QWidget* mainWindow = nullptr;
        std::function<void(QWidget* dialogOwner)> addFiles;
    };

    Tfrmplayer(Playback& playback, const AudioList& list, QWidget* parent = nullptr);
    ~Tfrmplayer() override;

    void setLinks(Links links) { links_ = std::move(links); }
    void setEqualizer(Tfrmeq* equalizer) { equalizer_ = equalizer; }
    // Where the player goes when first shown (the place it had when the program last ended),
    // instead of the middle of the main window.
    void placeAt(QPoint topLeft) {
        move(topLeft);
        placed_ = true;
    }

    // The main window's play command: plays the selected row and shows the window.
    void playSelectedRow();

    PlayerControl& control() { return control_; }
    // Shows what the control holds: glyph, time, slider, texts and the display timer. Call it
    // after driving the control from outside (the desktop's media keys).
    void showState();
    // Called after each change the window shows (the desktop's media interface follows it).
    std::function<void()> stateShown;
    // The volume slider, as if the user moved it (0..100).
    void setVolumeSlider(int volume);
    // The equalizer window is shown: EQCheck on, and it is placed directly below this one.
    void dockEqualizer();
    // The equalizer window went away: EQCheck off.
    void equalizerHidden();
    // The equalizer was dragged on its own: it follows from where it now stands.
    void equalizerMoved();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void buildControls();
    void onDisplayTick();
    void closeEqualizer();
    void showMainIfHidden();
    void minimiseClicked();
    void closeClicked();

    Playback& playback_;
    PlayerControl control_;
    Links links_;
    Tfrmeq* equalizer_ = nullptr;
    FaceBitmap face_;
    bool placed_ = false;
    QPoint dragOffset_;
    bool dragging_ = false;
    QPoint eqOffset_;  // player position - equalizer position

    QTimer* timerDisplay_;
    BitmapSlider* posTrackBar_;
    BitmapSlider* volTrack_;
    BitmapSlider* balTrack_;
    BitmapButton* btnPrev_;
    BitmapButton* btnPlay_;
    BitmapButton* btnPause_;
    BitmapButton* btnStop_;
    BitmapButton* btnNext_;
    BitmapButton* btnOpen_;
    TwoStateButton* rptCheck_;
    TwoStateButton* shfCheck_;
    TwoStateButton* eqCheck_;
    TwoStateButton* plCheck_;
    BitmapText* stateText_;
    BitmapText* timePosText_;
    BitmapText* bpsText_;
    BitmapButton* vsButton1_;
    BitmapButton* vsButton2_;
    ScrollingLabel* titleText_;
    SpectrumWidget* gaugePaintBox_;
};
