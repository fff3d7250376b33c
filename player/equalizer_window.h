#pragma once

// The equalizer window that moves with the player: five band sliders, the gain slider, the
// on/off button, the response graph and the preset menu. It keeps its positions in the
// "player" section of the settings file, written each time it is hidden.

#include <QWidget>
#include <array>
#include <filesystem>
#include <string>

#include "player/equalizer.h"
#include "player/face_bitmap_widget.h"

class BitmapButton;
class BitmapSlider;
class Host;
class Playback;
class QMenu;
class Tfrmplayer;
class TwoStateButton;
struct ConverterSettings;

class Tfrmeq : public QWidget {
    Q_OBJECT
public:
    // Where the "player" settings live and where presets are kept.
    struct Storage {
        ConverterSettings& settings;
        std::filesystem::path settingsFile;
        std::string dataFolder;  // presets in its "eq/"
    };

    // Reads the "player" settings into the sliders and the button and applies them.
    Tfrmeq(Playback& playback, Storage storage, Host& host, QWidget* parent = nullptr);
    ~Tfrmeq() override;

    void setPlayer(Tfrmplayer* player) { player_ = player; }
    Equalizer& equalizer() { return equalizer_; }

    // The sliders' common change handler: draws the graph and sends the gains and the volume.
    void updateEqualizer();
    // The preset menu.
    void loadPreset();
    void savePreset();
    void resetPreset();
    QMenu* presetMenu() const { return presetMenu_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showPositions();
    QString presetFolder() const;

    Equalizer equalizer_;
    Storage storage_;
    Host& host_;
    Tfrmplayer* player_ = nullptr;
    FaceBitmap face_;
    FaceBitmap track_;
    bool dragging_ = false;
    QPoint dragOffset_;

    BitmapSlider* gainSlider_;
    std::array<BitmapSlider*, Equalizer::kSliders> slides_{};
    TwoStateButton* eqOnCheck_;
    BitmapButton* vsButton3_;
    BitmapButton* vsButton2_;
    QWidget* eqGraph_;
    QMenu* presetMenu_;
};
