// Pictures of the windows for docs/screenshots: written to $QUILLATONE_SCREENSHOT_DIR, or to
// "screenshots" in the working folder.

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <cstdlib>

#include "app/skin.h"
#include "app/splash_window.h"
#include "convert/progress_window.h"
#include "main_window_fixture.h"

namespace {

// Reads QUILLATONE_SCREENSHOT_DIR, and when it is unset or empty falls back to "screenshots" under
// the current working folder. The folder and its parents are created on every call, so each save
// can write straight into it.
std::filesystem::path screenshotDir() {
    const char* dir = std::getenv("QUILLATONE_SCREENSHOT_DIR");
    auto path =
        dir && *dir ? std::filesystem::path(dir) : std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(path);
    return path;
}

// Renders the widget as it looks now into a pixmap and writes it under screenshotDir(), with the
// format picked from the name's extension. An ASSERT in a void helper only returns from the
// helper, so the test goes on after a failed picture.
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
    // Each fixture is copied under a name a user might have, in a folder with a Chinese name, so
    // the list shows such names while the probe still reads real audio.
    std::filesystem::create_directories(temp / "音乐");
    QStringList paths;
    for (const auto& [fixture, name] : files) {
        auto target = temp / "音乐" / name;
        std::filesystem::copy_file(testsupport::fixture(fixture), target);
        paths << QString::fromStdString(target.string());
    }
    // The paths become the file picker's next answer, so addFiles takes all twelve without a real
    // dialog. An empty message list afterwards means none of them was refused.
    answered.nextFiles = paths;
    window.addFiles();
    ASSERT_EQ(window.workspace().audioList.size(), 12u);
    EXPECT_TRUE(answered.messages.empty());
    // Ticks seven rows (0, 1, 3, 6, 7, 9, 10). refreshTicks is needed for the model to show the
    // changed ticks, and the status text checked below expects exactly this count of 7.
    for (int row : {0, 1, 3, 6, 7, 9, 10}) window.workspace().audioList[row].ticked = true;
    window.audioListModel()->refreshTicks();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Selects row 3 so the picture shows a highlighted row as well as the ticked ones.
    window.audiolist()->selectionModel()->select(
        window.audioListModel()->index(3, 0),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    window.showTickedCount();
    EXPECT_EQ(window.numberstatus()->text(), "总共选中文件数:7");
    // 635 is the window's normal width; the maximised check below depends on it to tell that the
    // window grew.
    EXPECT_EQ(window.width(), 635);
    save(window, "main_window.png");
    save(*window.listPopup(), "list_popup.png");

    // Maximised: the list and the status bar reach the right edge. (Offscreen, the screen is
    // whatever the platform says; under a window manager it is the real one.)
    window.showMaximized();
    // Maximising goes through the platform and does not happen at once, so the test waits up to
    // 3000 ms for the width to pass 635.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.width() > 635; }, 3000));
    // Lets pending layout and paint events run, so the grab shows the list and status bar at the
    // new width.
    QApplication::processEvents();
    save(window, "main_window_maximised.png");
}

// The main window with a few rows in each shipped skin, the progress window of a batch with a
// failed row, and a contact sheet of all nine (the progress window over its main window).
TEST(ScreenshotTest, MainWindowInEverySkin) {
    testsupport::TempDir temp;
    AnsweredDialogs answered;
    FakeChecks fake;
    // The look is the whole application's: put it back however the test ends.
    struct SavedLook {
        QPalette palette = QApplication::palette();
        QFont font = QApplication::font();
        ~SavedLook() {
            QApplication::setPalette(palette);
            QApplication::setFont(font);
            qApp->setStyleSheet(QString());
        }
    } savedLook;
    Skin skin(temp.path().string() + "/");
    Tfrmmain window(fake.checks(), AppFolders::portable("/home/lin/Quillatone/quillatone"));
    ASSERT_TRUE(window.create());
    const char* names[] = {"晨光序曲.wav", "Blue Harbour.mp3",  "夜航船.wma",
                           "山水之间.ape", "第十二期 访谈.spx", "Quartet in G.flac"};
    // Matches names by position: four of the six rows are ticked.
    bool ticks[] = {true, true, false, true, false, true};
    for (int i = 0; i < 6; ++i)
        window.workspace().audioList.append(
            rowFor(std::string("/home/lin/音乐/") + names[i], ticks[i]));
    window.refreshList();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.audiolist()->selectionModel()->select(
        window.audioListModel()->index(1, 0),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    window.audiolist()->setFocus();
    window.showTickedCount();

    // A progress window with a report and one failed row, so that its failure text is drawn in
    // every skin.
    Tfrmenc progress;
    ProgressState state;
    state.setTotalMaximum(400);
    state.report(62, 200);
    state.failedRows = 1;
    progress.refresh(state);
    progress.failedinfo->setText(QString::fromStdString(failureText(state, Language::Chinese)));
    progress.failedinfo->show();

    const char* skins[] = {"default", "default1", "dream", "feature", "mac",
                           "flash",   "techno",   "Sport", "win9x"};
    const double scale = 0.5;
    // Each cell is half the window plus 16 px of margin across and 34 px down for the caption; the
    // sheet is three cells square plus a 16 px border. For example, at width 635 a cell is 317 +
    // 16 = 333 px wide and the sheet is 3 * 333 + 16 = 1015 px.
    const QSize cell(int(window.width() * scale) + 16, int(window.height() * scale) + 34);
    QImage sheet(cell.width() * 3 + 16, cell.height() * 3 + 16, QImage::Format_RGB32);
    sheet.fill(QColor(0x3a, 0x3d, 0x42));
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    auto folder = screenshotDir() / "skins";
    std::filesystem::create_directories(folder);
    // Each of the nine skins is applied to the whole application before both windows are grabbed.
    // processEvents lets the new palette and sheet reach them first.
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(skins[i]);
        auto archive =
            std::filesystem::path(QUILLATONE_SKINS_DIR) / (std::string(skins[i]) + ".zip");
        ASSERT_TRUE(skin.applySkin(archive.string()));
        QApplication::processEvents();
        QPixmap main = window.grab();
        QPixmap dialog = progress.grab();
        ASSERT_TRUE(main.save(
            QString::fromStdString((folder / (std::string(skins[i]) + ".png")).string())));
        // When QUILLATONE_SKIN_PREVIEW is set, the progress window and list popup of each skin are
        // also saved there; these saves are not checked.
        if (const char* extra = std::getenv("QUILLATONE_SKIN_PREVIEW")) {
            std::filesystem::path base = std::filesystem::path(extra) / skins[i];
            dialog.save(QString::fromStdString(base.string() + "_progress.png"));
            window.listPopup()->grab().save(QString::fromStdString(base.string() + "_menu.png"));
        }

        // Cells fill from left to right, three to a row. For example, i = 4 gives column 1 and row
        // 1, so at = (16 + cell.width, 8 + cell.height).
        QPoint at(16 + (i % 3) * cell.width(), 8 + (i / 3) * cell.height());
        painter.setPen(Qt::white);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 11, QFont::Bold));
        painter.drawText(QRect(at, QSize(cell.width(), 24)), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromLatin1(skins[i]));
        // The caption takes the top 24 px of the cell; the main window, scaled to half size,
        // starts 26 px down.
        QRect mainRect(at + QPoint(0, 26), main.size() * scale);
        painter.drawPixmap(mainRect, main);
        // The progress window is drawn at 40 % inside the main window's bottom-right corner, 6 px
        // in from the right and 20 px up from the bottom. A translucent black shadow, offset by 2
        // to 3 px, is drawn under it first.
        QSize dialogSize = dialog.size() * 0.4;
        QRect dialogRect(
            mainRect.bottomRight() - QPoint(dialogSize.width() + 6, dialogSize.height() + 20),
            dialogSize);
        painter.fillRect(dialogRect.adjusted(2, 2, 3, 3), QColor(0, 0, 0, 90));
        painter.drawPixmap(dialogRect, dialog);
    }
    // The painter must end before the image it paints on is saved.
    painter.end();
    EXPECT_TRUE(sheet.save(QString::fromStdString((folder / "contact_sheet.png").string())));
}

TEST(ScreenshotTest, Splash) {
    Tfrmsplash splash;
    // The splash has a fixed size of 400 × 230.
    EXPECT_EQ(splash.size(), QSize(400, 230));
    save(splash, "splash.png");
}

}  // namespace
