// Pictures of the windows for docs/screenshots: written to $QUILLATONE_SCREENSHOT_DIR, or to
// "screenshots" in the working folder.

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
    struct Row {
        const char* path;
        const char* length;
        const char* size;
        bool ticked;
    };
    const Row rows[] = {
        {"/home/lin/音乐/晨光序曲.wav", "04:12", "42.4MB", true},
        {"/home/lin/音乐/Blue Harbour.mp3", "03:48", "3.48MB", true},
        {"/home/lin/音乐/夜航船.wma", "05:02", "4.61MB", false},
        {"/home/lin/音乐/Field Recording 03.ogg", "02:37", "2.10MB", true},
        {"/home/lin/无损/山水之间.ape", "06:21", "38.2MB", false},
        {"/home/lin/音乐/Night Train.mpc", "04:55", "6.87MB", false},
        {"/home/lin/播客/第十二期 访谈.spx", "28:40", "8.92MB", true},
        {"/home/lin/无损/Quartet in G.flac", "07:14", "45.9MB", true},
        {"/home/lin/音乐/城市边缘.aac", "03:29", "3.30MB", false},
        {"/home/lin/无损/Long Road.ofr", "05:46", "39.0MB", false},
        {"/home/lin/无损/雨后.wv", "04:03", "27.5MB", true},
    };
    for (const auto& r : rows) {
        AudioListRow row = rowFor(r.path, r.ticked);
        row.lengthText = r.length;
        row.sizeText = r.size;
        window.workspace().audioList.append(row);
    }
    for (const char* title : {"01 序曲", "02 风起时"}) {
        AudioListRow track;
        track.fileName = title;
        track.lengthText = title[1] == '1' ? " 3:05" : " 4:41";
        track.sizeText = "unknown";
        track.typeText = "cue";
        track.folder = "/home/lin/无损/现场专辑/";
        track.imageIndex = 11;
        track.ticked = title[1] == '2';
        window.workspace().audioList.append(track);
    }
    window.refreshList();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.audiolist()->selectionModel()->select(
        window.audioListModel()->index(3, 0),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    window.showTickedCount();
    EXPECT_EQ(window.numberstatus()->text(), "总共选中文件数:7");
    save(window, "main_window.png");
    save(*window.listPopup(), "list_popup.png");
}

TEST(ScreenshotTest, Splash) {
    Tfrmsplash splash;
    EXPECT_EQ(splash.size(), QSize(400, 230));
    save(splash, "splash.png");
}

}  // namespace
