/*
 * Exercises the player window through its fixture by adding generated WAV tones, marking a row
 * selected, calling playSelectedRow and then clicking, keying or dragging. Each result is checked
 * against the labels, the sliders, the Playback object and the engine channel. Labels change on
 * the display timer, so most checks after a change poll with waitFor instead of reading at once.
 * The screenshot test writes PNG files of the player and the docked equalizer. The last test
 * builds the real windows with createWindows and sends the main window's Play command.
 */
#include "player/player_window.h"

#include <QLabel>
#include <QPainter>
#include <cmath>
#include <fstream>

#include "app/audio_list_view.h"
#include "app/main_window.h"
#include "app/program.h"
#include "player/bitmap_slider_widget.h"
#include "player/spectrum_widget.h"
#include "player_windows_fixture.h"
#include "support/message_checks.h"

namespace {

using namespace playertest;

// The face is fixed at 275 by 105, frameless and kept on top, and its mask is a real cut-out
// rather than the whole rectangle.
TEST_F(PlayerWindowTest, FaceControlsAndHints) {
    EXPECT_EQ(player.size(), QSize(275, 105));
    EXPECT_TRUE(player.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(player.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(player.mask().isEmpty());
    EXPECT_NE(player.mask(), QRegion(player.rect()));  // magenta is cut away
    struct Place {
        const char* name;
        QRect rect;
        const char* hint;
    };
    // Each entry gives an object name, its geometry in player coordinates and the expected
    // tooltip, where an empty hint asserts that the control has no tooltip.
    const Place places[] = {
        {"PosTrackBar", {32, 66, 218, 7}, ""},
        {"VolTrack", {127, 50, 70, 8}, "音量"},
        {"BalTrack", {210, 50, 48, 8}, "平衡"},
        {"BtnPrev", {23, 79, 15, 12}, "上一曲"},
        {"BtnPlay", {48, 79, 13, 12}, "播放选中文件"},
        {"BtnPause", {71, 79, 14, 12}, "暂停"},
        {"BtnStop", {95, 79, 13, 12}, "停止"},
        {"BtnNext", {120, 80, 15, 12}, "下一曲"},
        {"BtnOpen", {144, 79, 14, 12}, "添加音频文件"},
        {"RptCheck", {168, 79, 21, 12}, "循环"},
        {"ShfCheck", {192, 79, 27, 12}, "随机"},
        {"EQCheck", {219, 78, 20, 15}, ""},
        {"PLCheck", {238, 78, 20, 15}, ""},
        {"StateText", {24, 23, 9, 9}, ""},
        {"TimePosText", {39, 20, 49, 15}, ""},
        {"BpsText", {126, 36, 41, 9}, ""},
        {"VsButton1", {238, 5, 9, 9}, ""},
        {"VsButton2", {247, 5, 9, 9}, ""},
        {"TitleText", {130, 20, 134, 13}, ""},
    };
    for (const auto& p : places) {
        QWidget* w = control(&player, p.name);
        // control has already recorded a failure for a missing name, so skipping only avoids
        // dereferencing null.
        if (!w) continue;
        EXPECT_EQ(w->geometry(), p.rect) << p.name;
        EXPECT_EQ(w->toolTip(), QString::fromUtf8(p.hint)) << p.name;
    }
    // Before anything plays, the glyph is S, the time is 00:00 and the rate field reads 128 kbs.
    EXPECT_EQ(text("StateText"), "S");
    EXPECT_EQ(text("TimePosText"), "00:00");
    EXPECT_EQ(text("BpsText"), "128 kbs");
    EXPECT_EQ(control<QAbstractSlider>(&player, "VolTrack")->value(), 50);
    EXPECT_EQ(control<QAbstractSlider>(&player, "BalTrack")->minimum(), -100);
    // A 33 ms interval gives roughly 30 display refreshes a second.
    EXPECT_EQ(timer("TimerDisplay")->interval(), 33);
    // No timer runs while nothing plays (the equalizer follows the player without one).
    for (QTimer* t : player.findChildren<QTimer*>()) EXPECT_FALSE(t->isActive());

    // The add dialog belongs to the player, so that it shows above it.
    click(&player, "BtnOpen");
    // The fixture's add-files link counts its calls and keeps the owner it was given, so one click
    // must give one call with the player as owner.
    EXPECT_EQ(addFilesCalls, 1);
    EXPECT_EQ(addFilesOwner, &player);
}

// The play command shows the player centred on the main window; the display timer runs the
// time and the slider until the track ends.
TEST_F(PlayerWindowTest, PlaysToTheEndOfTheTrack) {
    // The first playSelectedRow runs with no row selected and must leave the player hidden.
    addTone("晨光.wav", 0.6);
    player.playSelectedRow();
    EXPECT_FALSE(player.isVisible());  // nothing selected
    select(0);
    player.playSelectedRow();
    ASSERT_TRUE(player.isVisible());
    // The main window spans x 300 to 934 and y 200 to 619, so both centres must be at (617, 409).
    EXPECT_EQ(player.geometry().center(), mainWindow.geometry().center());
    EXPECT_EQ(text("StateText"), "P");
    // While playing, the rate field shows the stream's format: 16 bits, 44100 Hz and 2 channels,
    // which are addTone's defaults.
    EXPECT_EQ(text("BpsText"), "Bit:16 Freq:44100 Ch:2");
    EXPECT_EQ(control<QLabel>(&player, "TitleText")->text(), "晨光.wav");
    EXPECT_TRUE(timer("TimerDisplay")->isActive());
    auto* position = control<QAbstractSlider>(&player, "PosTrackBar");
    auto* spectrum = control<SpectrumWidget>(&player, "GaugePaintBox");
    // The spectrum turning non-blank shows that the display timer is feeding the widget.
    ASSERT_TRUE(waitFor([&] { return !spectrum->spectrum().isBlank(); }));
    // At the end: stopped, and the bars fall to the bottom before the display stops.
    ASSERT_TRUE(waitFor([&] { return text("StateText") == "S"; }));
    EXPECT_TRUE(timer("TimerDisplay")->isActive());
    ASSERT_TRUE(waitFor([&] { return !timer("TimerDisplay")->isActive(); }));
    EXPECT_TRUE(spectrum->spectrum().isBlank());
    // At the natural end the slider rests at 100, the top of the scale, while BtnStop resets it to
    // 0.
    EXPECT_EQ(position->value(), 100);
    EXPECT_EQ(text("StateText"), "S");
    EXPECT_EQ(text("TimePosText"), "00:00");  // 0.6 s
}

// The first pause click shows U, stops the display timer and leaves the engine channel paused, and
// the second click resumes with P.
TEST_F(PlayerWindowTest, ButtonsDriveThePlayback) {
    addTone("a.wav", 10);
    addTone("b.wav", 10);
    select(0);
    player.playSelectedRow();
    click(&player, "BtnPause");
    EXPECT_EQ(text("StateText"), "U");
    EXPECT_FALSE(timer("TimerDisplay")->isActive());
    EXPECT_EQ(engine::channelIsActive(playback.stream()), engine::kActivePaused);
    click(&player, "BtnPause");
    EXPECT_EQ(text("StateText"), "P");
    EXPECT_TRUE(playback.isPlaying());
    // Next moves to row 1 and the title follows it, and the poll proves that the time advances on
    // the new track.
    click(&player, "BtnNext");
    EXPECT_EQ(control<QLabel>(&player, "TitleText")->text(), "b.wav");
    ASSERT_TRUE(waitFor([&] { return text("TimePosText") != "00:00"; }));
    // Stop resets the glyph, time and slider at once, but the timer may run on for up to 3 s while
    // the bars fall.
    click(&player, "BtnStop");
    EXPECT_EQ(text("StateText"), "S");
    EXPECT_EQ(text("TimePosText"), "00:00");
    EXPECT_EQ(control<QAbstractSlider>(&player, "PosTrackBar")->value(), 0);
    ASSERT_TRUE(waitFor([&] { return !timer("TimerDisplay")->isActive(); }, 3000));
    // Play after stop plays, and the glyph says so.
    click(&player, "BtnPlay");
    EXPECT_EQ(text("StateText"), "P");
    EXPECT_TRUE(playback.isPlaying());

    // Repeat and shuffle exclude each other, so checking shuffle unchecks repeat.
    auto* repeat = control<QAbstractButton>(&player, "RptCheck");
    auto* shuffle = control<QAbstractButton>(&player, "ShfCheck");
    click(&player, "RptCheck");
    EXPECT_TRUE(repeat->isChecked());
    EXPECT_FALSE(shuffle->isChecked());
    click(&player, "ShfCheck");
    EXPECT_FALSE(repeat->isChecked());
    EXPECT_TRUE(shuffle->isChecked());

    // Slider values reach the channel unchanged, so volume 20 reads back as 20 and balance -40
    // reads back as pan -40.
    control<QAbstractSlider>(&player, "VolTrack")->setValue(20);
    control<QAbstractSlider>(&player, "BalTrack")->setValue(-40);
    int volume = 0, pan = 0;
    ASSERT_TRUE(engine::channelGetAttributes(playback.stream(), volume, pan));
    EXPECT_EQ(volume, 20);
    EXPECT_EQ(pan, -40);
}

// Pressing the position slider holds the thumb; releasing it at 50 seeks to the middle.
TEST_F(PlayerWindowTest, PositionSliderSeeksOnRelease) {
    // 200 s at 8000 Hz mono gives a length of 200000 ms, so slider value 50 maps to 100000 ms.
    addTone("long.wav", 200, 8000, 1);
    select(0);
    player.playSelectedRow();
    ASSERT_EQ(playback.lengthMs(), 200000);
    auto* slider = control<BitmapSlider>(&player, "PosTrackBar");
    // The thumb's centre at 50: half of the width the thumb can travel.
    int thumb = slider->thumbRect().width();
    // The thumb's centre can travel width minus thumb pixels, so a thumb 10 wide on the 218 wide
    // slider would give 5 + 104 = 109, and y 3 lies inside its height of 7.
    QPoint middle(thumb / 2 + (slider->width() - thumb) / 2, 3);
    mouse(slider, QEvent::MouseButtonPress, middle);
    EXPECT_EQ(slider->value(), 50);
    // 150 ms spans several 33 ms display ticks, any of which would move a thumb that is not held.
    QTest::qWait(150);
    EXPECT_EQ(slider->value(), 50);  // the display leaves a held thumb alone
    // The press moves only the thumb and the stream has not sought yet.
    EXPECT_LT(playback.positionMs(), 50000);
    // Pausing first freezes the position, so the seek made on release reads back exactly 100000.
    playback.pausePlayback();
    mouse(slider, QEvent::MouseButtonRelease, middle);
    EXPECT_EQ(playback.positionMs(), 100000);
}

// The equalizer docks below the player and follows it wherever it goes; a drag of the
// equalizer alone changes where it stays. No timer runs for it.
TEST_F(PlayerWindowTest, EqualizerDocksAndFollows) {
    // Once shown, the equalizer sits at the player's y of 100 plus its height of 105.
    addTone("a.wav", 10);
    select(0);
    player.playSelectedRow();
    player.move(100, 100);
    click(&player, "EQCheck");
    ASSERT_TRUE(eq.isVisible());
    EXPECT_EQ(eq.pos(), QPoint(100, 205));
    EXPECT_TRUE(control<QAbstractButton>(&player, "EQCheck")->isChecked());

    // A drag from (150, 10) to (190, 50) moves the player by (40, 40), and the equalizer keeps its
    // place 105 pixels below.
    mouse(&player, QEvent::MouseButtonPress, {150, 10});
    mouse(&player, QEvent::MouseMove, {190, 50});
    EXPECT_EQ(player.pos(), QPoint(140, 140));
    EXPECT_EQ(eq.pos(), QPoint(140, 245));
    mouse(&player, QEvent::MouseButtonRelease, {190, 50});

    // The equalizer dragged alone 30 pixels to the right.
    mouse(&eq, QEvent::MouseButtonPress, {150, 10});
    mouse(&eq, QEvent::MouseMove, {180, 10});
    mouse(&eq, QEvent::MouseButtonRelease, {180, 10});
    // The 30 pixel sideways offset is kept, so moving the player to (0, 0) puts the equalizer at
    // (30, 105).
    EXPECT_EQ(eq.pos(), QPoint(170, 245));
    player.move(0, 0);
    EXPECT_EQ(eq.pos(), QPoint(30, 105));
    // TimerDisplay is skipped because a track is playing, so only the other direct child timers
    // must be idle.
    for (QTimer* t : player.findChildren<QTimer*>(Qt::FindDirectChildrenOnly)) {
        if (t->objectName() != "TimerDisplay") {
            EXPECT_FALSE(t->isActive());
        }
    }

    // Its own close button hides it and unchecks the player's button.
    click(&eq, "VsButton2");
    EXPECT_FALSE(eq.isVisible());
    EXPECT_FALSE(control<QAbstractButton>(&player, "EQCheck")->isChecked());
    // Shown again through the player's button, the equalizer sits at (0, 105), without the earlier
    // 30 pixel offset.
    click(&player, "EQCheck");
    EXPECT_EQ(eq.pos(), QPoint(0, 105));
    click(&player, "EQCheck");
    EXPECT_FALSE(eq.isVisible());
}

// Space, the arrows and Z X C V B drive the player.
TEST_F(PlayerWindowTest, KeysDriveThePlayer) {
    // On 60 s tones, two Right presses reach 10 s and one Left returns to 5 s, so each arrow press
    // is a 5 s step, checked to within 100 ms.
    addTone("a.wav", 60, 8000, 1);
    addTone("b.wav", 60, 8000, 1);
    select(0);
    player.playSelectedRow();
    auto key = [&](Qt::Key k) { QTest::keyClick(&player, k); };
    key(Qt::Key_Space);
    EXPECT_EQ(text("StateText"), "U");
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    EXPECT_NEAR(static_cast<double>(playback.positionMs()), 10000, 100);
    key(Qt::Key_Left);
    EXPECT_NEAR(static_cast<double>(playback.positionMs()), 5000, 100);
    key(Qt::Key_Space);
    EXPECT_EQ(text("StateText"), "P");
    auto* volume = control<QAbstractSlider>(&player, "VolTrack");
    // Up and Down step the volume by 5 from 50, giving 55 and then 45, and the channel follows.
    key(Qt::Key_Up);
    EXPECT_EQ(volume->value(), 55);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(volume->value(), 45);
    int v = 0, pan = 0;
    ASSERT_TRUE(engine::channelGetAttributes(playback.stream(), v, pan));
    EXPECT_EQ(v, 45);
    // B moves to the next row and Z to the previous one, then C pauses, X plays and V stops.
    key(Qt::Key_B);
    EXPECT_EQ(playback.currentRow, 1u);
    key(Qt::Key_Z);
    EXPECT_EQ(playback.currentRow, 0u);
    key(Qt::Key_C);
    EXPECT_EQ(text("StateText"), "U");
    key(Qt::Key_X);
    EXPECT_EQ(text("StateText"), "P");
    key(Qt::Key_V);
    EXPECT_EQ(text("StateText"), "S");
    // The buttons never take the keys from the window.
    for (auto* button : player.findChildren<QAbstractButton*>())
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
}

// Times of 100 minutes and more show whole: the time widens.
TEST_F(PlayerWindowTest, LongTimesShowWhole) {
    // 101 minutes of silence at 8000 Hz mono, a sparse file.
    testsupport::writeWav(dir / "long.wav", 8000, 1, std::vector<std::int16_t>(8000, 0));
    // 8000 × 60 × 101 = 48480000 samples, or 96960000 data bytes after the 44 byte header, and
    // resize_file pads the one second file with zeros.
    auto samples = std::uintmax_t(8000) * 60 * 101;
    std::filesystem::resize_file(dir / "long.wav", 44 + samples * 2);
    {
        std::fstream header(dir / "long.wav", std::ios::in | std::ios::out | std::ios::binary);
        // Writes little-endian 32-bit fields: the RIFF size at offset 4, which is 36 plus the data
        // bytes, and the data chunk size at offset 40.
        auto put32 = [&](std::streamoff at, std::uint32_t v) {
            header.seekp(at);
            for (int i = 0; i < 4; ++i) header.put(static_cast<char>(v >> (8 * i)));
        };
        put32(4, static_cast<std::uint32_t>(36 + samples * 2));
        put32(40, static_cast<std::uint32_t>(samples * 2));
    }
    list.append(testsupport::fileRow(dir / "long.wav"));
    select(0);
    player.playSelectedRow();
    // At 100:25 the time has six characters, so the widget must widen to show the whole text.
    playback.seekMs((100 * 60 + 25) * 1000);
    ASSERT_TRUE(waitFor([&] { return text("TimePosText").startsWith("100:2"); }));
    auto* time = control<BitmapText>(&player, "TimePosText");
    EXPECT_EQ(time->text().size(), 6);
    EXPECT_GE(time->width(), time->textWidth());
}

// PLCheck toggles the main window: the first click here leaves it visible and the second hides it.
TEST_F(PlayerWindowTest, TitleButtonsHideOrClose) {
    addTone("a.wav", 10);
    select(0);
    mainWindow.show();
    player.playSelectedRow();
    click(&player, "PLCheck");
    EXPECT_TRUE(mainWindow.isVisible());
    click(&player, "PLCheck");
    EXPECT_FALSE(mainWindow.isVisible());
    eq.show();

    click(&player, "VsButton1");  // hides; the stream plays on
    EXPECT_FALSE(player.isVisible());
    EXPECT_FALSE(eq.isVisible());
    EXPECT_TRUE(mainWindow.isVisible());
    EXPECT_TRUE(playback.isPlaying());

    // Playing again shows the player before the close button is tried.
    player.playSelectedRow();
    eq.show();
    mainWindow.hide();
    click(&player, "VsButton2");  // closes: the stream goes
    EXPECT_FALSE(player.isVisible());
    EXPECT_FALSE(eq.isVisible());
    EXPECT_TRUE(mainWindow.isVisible());
    // Closing frees the stream, leaving handle 0, and shows the main window, and no message
    // reaches the host.
    EXPECT_EQ(playback.stream(), 0u);
    EXPECT_TRUE(host.messages.empty());
}

// docs/screenshots: the player playing, bars and peaks moving, and the equalizer docked below
// with a preset loaded.
TEST_F(PlayerWindowTest, Screenshots) {
    // Tones on FFT bins across the bands, each swelling at its own pace, so that bars rise and
    // fall under their peak marks.
    const std::size_t frames = 44100 * 30;
    // Bin b sits at b × 44100 / 512 Hz, so bin 10 is about 861 Hz, and ten tones of at most 0.09
    // peak at 0.9, or 28800 once scaled, which stays inside int16.
    const int bins[] = {1, 3, 5, 10, 16, 28, 45, 69, 99, 141};
    std::vector<std::int16_t> samples(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        double t = double(i) / 44100, v = 0;
        for (int k = 0; k < 10; ++k)
            v += 0.09 * (0.5 + 0.5 * std::sin(t * (1.9 + 0.8 * k) + k)) *
                 std::sin(2 * M_PI * bins[k] * 44100.0 / 512 * t);
        samples[2 * i] = samples[2 * i + 1] = static_cast<std::int16_t>(v * 32000);
    }
    // The long title makes the title text scroll.
    const std::string title = "蓝色港湾 Blue Harbour (Live at the Old Pier, 1998 Remaster).wav";
    testsupport::writeWav(dir / title, 44100, 2, samples);
    list.append(testsupport::fileRow(dir / title));
    select(0);
    {
        std::ofstream preset(dir / "Warm.eq");
        // Five slider values are written here, and the stubbed file picker returns this file when
        // loadPreset is triggered.
        preset << "[Preset]\nSlider1=9\nSlider2=5\nSlider3=-2\nSlider4=-6\nSlider5=3\n";
    }
    dialogs::answerers().pickFile = [&](const dialogs::PickFile&) {
        return QString::fromStdString((dir / "Warm.eq").string());
    };
    player.move(200, 200);
    player.playSelectedRow();
    control<QAbstractSlider>(&player, "VolTrack")->setValue(100);
    control<QAction>(&eq, "loadPreset")->trigger();
    click(&player, "EQCheck");
    click(&eq, "EqOnCheck");
    // The 1.2 s wait lets the bars and peak marks build up before the grab.
    QTest::qWait(1200);
    auto dirPath = screenshotDir();
    ASSERT_TRUE(player.grab().save(QString::fromStdString((dirPath / "player.png").string())));
    // The composite is 275 by 210, with the player at the top and the equalizer at y 105, its
    // docked place.
    QPixmap both(275, 210);
    both.fill(Qt::white);
    {
        QPainter painter(&both);
        painter.drawPixmap(0, 0, player.grab());
        painter.drawPixmap(0, 105, eq.grab());
    }
    ASSERT_TRUE(both.save(QString::fromStdString((dirPath / "player_equalizer.png").string())));

    // The long title and technical text run: three moments, a second apart.
    auto* bps = control<BitmapText>(&player, "BpsText");
    EXPECT_TRUE(bps->isScrolling());
    QPixmap moments(275, 3 * 105);
    moments.fill(Qt::white);
    {
        QPainter painter(&moments);
        for (int i = 0; i < 3; ++i) {
            if (i > 0) QTest::qWait(1000);
            painter.drawPixmap(0, 105 * i, player.grab());
        }
    }
    // After two one-second waits the rate text must have scrolled past offset 0.
    EXPECT_GT(bps->scrollOffset(), 0);
    ASSERT_TRUE(moments.save(QString::fromStdString((dirPath / "player_scrolling.png").string())));
}

// The main window's play command (toolbar, menus, double click) plays the selected row in the
// player.
TEST(PlayCommandTest, PlaysTheSelectedRowInThePlayer) {
    testsupport::TempDir temp;
    testsupport::DiskAudio device{temp / "device.raw"};
    // Every startup check passes and engine start and free do nothing, so createWindows builds the
    // windows without stopping.
    struct Checks {
        StartupChecks checks;
        Checks() {
            checks.wmaSupport = checks.engineVersionOk = checks.engineInit = [] { return true; };
            checks.engineStart = checks.engineFree = [] {};
        }
    } fake;
    // Messages raised during startup are swallowed.
    dialogs::answerers().message = [](const dialogs::Message&) {};
    ProgramWindows windows = createWindows(fake.checks, AppFolders::portable(temp / "q"));
    ASSERT_TRUE(windows.frmplayer);
    Tfrmmain& main = *windows.frmmain;
    testsupport::writeWav(temp / "a.wav", 44100, 2,
                          testsupport::sineSamples(440, 44100, 2, 44100 * 10, 0.5));
    main.workspace().audioList.append(testsupport::fileRow(temp / "a.wav"));
    main.refreshList();
    main.runCommand(MainCommand::Play);
    EXPECT_FALSE(windows.frmplayer->isVisible());  // nothing selected
    main.audiolist()->selectionModel()->select(
        main.audioListModel()->index(0, 0),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    main.runCommand(MainCommand::Play);
    EXPECT_TRUE(windows.frmplayer->isVisible());
    EXPECT_TRUE(windows.playback->isPlaying());
    EXPECT_EQ(windows.frmplayer->findChild<QLabel*>("TitleText")->text(), "a.wav");
    // Dialogs and messages opened from the player belong to it, so that they show above it.
    QWidget* owner = nullptr;
    // The stubbed open dialog records its owner and title and returns an empty list, so no files
    // are added.
    dialogs::answerers().openFiles = [&](const dialogs::OpenFiles& request) {
        owner = request.owner;
        EXPECT_EQ(request.title, "添加音频文件");
        return QStringList();
    };
    std::vector<dialogs::Message> told;
    dialogs::answerers().message = [&](const dialogs::Message& m) { told.push_back(m); };
    QTest::mouseClick(windows.frmplayer->findChild<QWidget*>("BtnOpen"), Qt::LeftButton);
    EXPECT_EQ(owner, windows.frmplayer.get());
    // gone.wav is listed but never written, so Next from row 0 tries row 1 and fails, giving one
    // CannotPlay error owned by the player while a.wav keeps playing.
    main.workspace().audioList.append(testsupport::fileRow(temp / "gone.wav"));
    windows.playback->currentRow = 0;
    windows.frmplayer->control().next();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].owner, windows.frmplayer.get());
    EXPECT_TRUE(testsupport::shows(told[0], MessageKind::Error, MessageId::CannotPlay,
                                   {{"file", (temp / "gone.wav").string()}}));
    EXPECT_TRUE(testsupport::hasPart(told[0].message, MessageId::PlayNoFile));
    EXPECT_TRUE(windows.playback->isPlaying());
    // Clears the stubs so that they cannot answer in later tests.
    dialogs::answerers() = {};
}

}  // namespace
