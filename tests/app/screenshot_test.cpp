// Pictures of the windows for docs/screenshots: written to $QUILLATONE_SCREENSHOT_DIR, or to
// "screenshots" in the working folder.

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTest>
#include <cstdlib>

#include "app/splash_window.h"
#include "main_window_fixture.h"

namespace {

std::filesystem::path screenshotDir() {
    const char* dir = std::getenv("QUILLATONE_SCREENSHOT_DIR");
    auto path =
        dir && *dir ? std::filesystem::path(dir) : std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(path);
    return path;
}

void save(QWidget& widget, const char* name) {
    auto file = screenshotDir() / name;
    QPixmap picture = widget.grab();
    ASSERT_FALSE(picture.isNull());
    ASSERT_TRUE(picture.save(QString::fromStdString(file.string()))) << file;
}

TEST(ScreenshotTest, MainWindowWithADozenRows) {
    testsupport::TempDir temp;
    AnsweredDialogs answered;
    FakeChecks fake;
    Tfrmmain window(fake.checks(), AppFolders::portable("/home/lin/Quillatone/quillatone"));
    ASSERT_TRUE(window.create());
    // Real files under names a user might have, listed by the real probe.
    const std::pair<const char*, const char*> files[] = {
        {"sine_44100_stereo.wav", "晨光序曲.wav"},
        {"sine_44100_stereo_cbr.mp3", "Blue Harbour.mp3"},
        {"sine_44100_stereo.wma", "夜航船.wma"},
        {"noise_32000_mono.ogg", "Field Recording 03.ogg"},
        {"sine_44100_stereo.ape", "山水之间.ape"},
        {"sine_44100_stereo.mpc", "Night Train.mpc"},
        {"speech_16000_mono.spx", "第十二期 访谈.spx"},
        {"sine_96000_stereo_24bit.flac", "Quartet in G.flac"},
        {"sine_44100_stereo.aac", "城市边缘.aac"},
        {"sine_44100_stereo.wv", "雨后.wv"},
        {"tones_48000_stereo_vbr.mp3", "旧时光 (Live).mp3"},
        {"surround_48000_51.flac", "Surround Test.flac"},
    };
    std::filesystem::create_directories(temp / "音乐");
    QStringList paths;
    for (const auto& [fixture, name] : files) {
        auto target = temp / "音乐" / name;
        std::filesystem::copy_file(testsupport::fixture(fixture), target);
        paths << QString::fromStdString(target.string());
    }
    answered.nextFiles = paths;
    window.addFiles();
    ASSERT_EQ(window.workspace().audioList.size(), 12u);
    EXPECT_TRUE(answered.messages.empty());
    for (int row : {0, 1, 3, 6, 7, 9, 10}) window.workspace().audioList[row].ticked = true;
    window.audioListModel()->refreshTicks();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.audiolist()->selectionModel()->select(
        window.audioListModel()->index(3, 0),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    window.showTickedCount();
    EXPECT_EQ(window.numberstatus()->text(), "总共选中文件数:7");
    EXPECT_EQ(window.width(), 635);
    save(window, "main_window.png");
    save(*window.listPopup(), "list_popup.png");

    // Maximised: the list and the status bar reach the right edge. (Offscreen, the screen is
    // whatever the platform says; under a window manager it is the real one.)
    window.showMaximized();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.width() > 635; }, 3000));
    QApplication::processEvents();
    save(window, "main_window_maximised.png");
}

TEST(ScreenshotTest, Splash) {
    Tfrmsplash splash;
    EXPECT_EQ(splash.size(), QSize(400, 230));
    save(splash, "splash.png");
}

}  // namespace
