/*
 * Builds Playback, an audio list, the player and the equalizer inside a temporary directory, and
 * SetUp joins them to each other, to a plain main window and to a counting add-files callback. The
 * helpers write tones, choose the selected row, look up controls by object name, click them, send
 * raw mouse events and poll.
 */
#pragma once

// The player and equalizer windows over the engine on the disk driver, linked as the program
// links them, with a stand-in main window.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "app/dialogs.h"
#include "core/host.h"
#include "list/audio_list.h"
#include "player/bitmap_text_widget.h"
#include "player/equalizer_window.h"
#include "player/playback.h"
#include "player/player_window.h"
#include "settings/converter_settings.h"
#include "support/disk_audio.h"
#include "support/test_support.h"
#include "support/tone_wav.h"

namespace playertest {

// Uses QUILLATONE_SCREENSHOT_DIR when it is set and non-empty, otherwise screenshots under the
// working directory, and creates it if needed.
inline std::filesystem::path screenshotDir() {
    const char* dir = std::getenv("QUILLATONE_SCREENSHOT_DIR");
    auto path =
        dir && *dir ? std::filesystem::path(dir) : std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(path);
    return path;
}

// A left-button press, move or release at `local` on `widget`, as the window system sends it.
inline void mouse(QWidget* widget, QEvent::Type type, QPoint local) {
    QPointF global = widget->mapToGlobal(QPointF(local));
    // A release reports no buttons held, while press and move report the left button held, and the
    // button that changed is left in every case.
    Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(local), global, Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Finds a descendant by object name and returns null when none exists, after recording a non-fatal
// failure that names the control.
template <typename Widget = QWidget>
Widget* control(QWidget* window, const char* name) {
    auto* widget = window->findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

class PlayerWindowTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so dir exists before the device and the equalizer
    // use its paths, and playback exists before the windows that take it.
    testsupport::TempDir dir;
    testsupport::DiskAudio device{dir / "device.raw"};
    RecordingHost host;
    Playback playback{host};
    AudioList list;
    ConverterSettings settings;
    QWidget mainWindow;
    Tfrmplayer player{playback, list};
    // The equalizer gets the settings, an ini file and a data folder path ending in a slash, all
    // inside the temporary directory.
    Tfrmeq eq{playback, {settings, dir / "q.ini", (dir / "data").string() + "/"}, host};

    void SetUp() override {
        mainWindow.setGeometry(300, 200, 635, 420);
        // The add-files link stands in for the dialog: it counts each call and keeps the owner for
        // the assertions.
        player.setLinks({&mainWindow, [this](QWidget* owner) {
                             ++addFilesCalls;
                             addFilesOwner = owner;
                         }});
        player.setEqualizer(&eq);
        eq.setPlayer(&player);
    }
    // Resets any answerers that a test installed.
    void TearDown() override { dialogs::answerers() = {}; }

    void addTone(const std::string& name, double seconds, std::uint32_t rate = 44100,
                 std::uint16_t channels = 2) {
        // The frame count is seconds × rate truncated, so 0.6 s at 44100 gives 26460 frames of a
        // 1200 Hz tone at 0.6.
        auto frames = static_cast<std::size_t>(seconds * rate);
        testsupport::writeWav(dir / name, rate, channels,
                              testsupport::sineSamples(1200, rate, channels, frames, 0.6));
        list.append(testsupport::fileRow(dir / name));
    }
    void select(std::size_t row) {
        // Every other row is cleared first, so exactly one row is selected.
        for (auto& r : list.rows()) r.selected = false;
        list[row].selected = true;
    }
    QString text(const char* name) { return control<BitmapText>(&player, name)->text(); }
    QTimer* timer(const char* name) { return control<QTimer>(&player, name); }
    void click(QWidget* window, const char* name) {
        QTest::mouseClick(control(window, name), Qt::LeftButton);
    }
    template <typename Done>
    bool waitFor(Done done, int ms = 20000) {
        return QTest::qWaitFor(done, ms);
    }

    int addFilesCalls = 0;
    QWidget* addFilesOwner = nullptr;
};

}  // namespace playertest
