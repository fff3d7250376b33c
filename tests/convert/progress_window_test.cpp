#include "convert/progress_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>

#include "convert/conversion.h"
#include "session/workspace.h"

namespace {

class StatusHost : public RecordingHost {
public:
    void setStatusText(const std::string& text) override { status = text; }
    bool openExternal(const std::string& target) override {
        opened = target;
        return true;
    }
    std::string status, opened;
};

struct ProgressWindowTest : ::testing::Test {
    ProgressWindowTest() : ws(host) {
        frmenc.attach(ws, &mainWindow);
        for (int i = 0; i < 3; ++i) {
            AudioListRow row;
            row.fileName = "song" + std::to_string(i) + ".flac";
            row.ticked = true;
            ws.audioList.append(row);
        }
        ws.progress.caption = "转换音频文件为 MP3 文件";
        ws.progress.setTotalMaximum(300);
        ws.progress.report(0, 0);
    }
    StatusHost host;
    Workspace ws;
    QWidget mainWindow;
    Tfrmenc frmenc;
};

TEST_F(ProgressWindowTest, RunsABatchToItsEnd) {
    frmenc.showBatch();
    EXPECT_TRUE(frmenc.isVisible());
    EXPECT_EQ(frmenc.windowTitle(), QStringLiteral("转换音频文件为 MP3 文件"));
    EXPECT_FALSE(mainWindow.isEnabled());
    EXPECT_FALSE(frmenc.btnok->isEnabled());
    EXPECT_TRUE(frmenc.Timer1->isActive());
    EXPECT_EQ(frmenc.Timer1->interval(), 200);

    for (int i = 0; i < 5; ++i) frmenc.Timer1Timer();
    EXPECT_EQ(frmenc.riptime->text(), QStringLiteral("所用时间：00:00:01"));

    ws.progress.report(50, 100);
    frmenc.refresh();
    EXPECT_EQ(frmenc.ripbar->value(), 50);
    EXPECT_EQ(frmenc.tripbar->value(), 150);
    EXPECT_EQ(frmenc.tripbar->maximum(), 300);
    EXPECT_EQ(frmenc.ripprcent->text(), QStringLiteral("50% 完成"));
    EXPECT_EQ(frmenc.totalprecnt->text(), QStringLiteral("50% 完成"));
    frmenc.Timer1Timer();
    EXPECT_FALSE(frmenc.btnok->isEnabled());

    ws.progress.report(100, 200);  // the last row's last block
    frmenc.refresh();
    frmenc.Timer1Timer();
    EXPECT_TRUE(frmenc.btnok->isEnabled());
    EXPECT_FALSE(frmenc.Timer1->isActive());
    EXPECT_EQ(host.status, "转换结束！");

    ws.settings.openFolderWhenDone = true;
    ws.settings.outputFolder = "/music/out/";
    frmenc.btnok->click();
    EXPECT_FALSE(frmenc.isVisible());
    EXPECT_TRUE(mainWindow.isEnabled());
    EXPECT_EQ(host.opened, "/music/out/");
    EXPECT_EQ(ws.audioList.tickedCount(), 3u);  // rows stay ticked after a finished batch
}

TEST_F(ProgressWindowTest, CancelUnticksEveryRowAndCloses) {
    frmenc.showBatch();
    ws.progress.report(30, 100);
    frmenc.refresh();
    frmenc.spSkinButton1->click();
    EXPECT_FALSE(frmenc.isVisible());
    EXPECT_TRUE(mainWindow.isEnabled());
    EXPECT_TRUE(ws.batch.stopRequested);
    EXPECT_EQ(ws.audioList.tickedCount(), 0u);
    EXPECT_TRUE(host.opened.empty());
}

TEST_F(ProgressWindowTest, OkWithoutTheOpenOptionJustCloses) {
    frmenc.showBatch();
    ws.progress.report(100, 200);
    frmenc.Timer1Timer();
    ws.settings.openFolderWhenDone = false;
    frmenc.btnok->click();
    EXPECT_FALSE(frmenc.isVisible());
    EXPECT_TRUE(host.opened.empty());
}

TEST_F(ProgressWindowTest, Screenshots) {
    const char* dir = std::getenv("QUILLATONE_SCREENSHOT_DIR");
    std::filesystem::path folder =
        dir && *dir ? dir : std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(folder);
    frmenc.showBatch();
    for (int i = 0; i < 37; ++i) frmenc.Timer1Timer();
    ws.progress.report(64, 100);
    frmenc.refresh();
    QApplication::processEvents();  // let the layout follow the new texts
    EXPECT_TRUE(
        frmenc.grab().save(QString::fromStdString((folder / "progress_mid_batch.png").string())));
    ws.progress.report(100, 200);
    frmenc.refresh();
    frmenc.Timer1Timer();
    QApplication::processEvents();
    EXPECT_TRUE(
        frmenc.grab().save(QString::fromStdString((folder / "progress_done.png").string())));
}

}  // namespace
