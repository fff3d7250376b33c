#include "convert/progress_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "app/dialogs.h"

namespace {

// A progress window on its own: the state it is handed and what its buttons asked for.
struct ProgressWindowTest : ::testing::Test {
    ProgressWindowTest() {
        Tfrmenc::Actions actions;
        actions.cancel = [this] { ++cancels; };
        actions.finished = [this] { ++finishes; };
        actions.confirm = [this] { ++confirms; };
        frmenc.attach(&mainWindow, std::move(actions));
        progress.startBatch(MessageId::ConvertToMp3Caption, 3);
    }
    // One block of a row: the core's report, handed to the window.
    void report(int rowPercent, int progressBase) {
        progress.report(rowPercent, progressBase);
        frmenc.refresh(progress);
    }

    ProgressState progress;
    QWidget mainWindow;
    Tfrmenc frmenc;
    int cancels = 0, finishes = 0, confirms = 0;
};

TEST_F(ProgressWindowTest, RunsABatchToItsEnd) {
    frmenc.showBatch(progress);
    EXPECT_TRUE(frmenc.isVisible());
    EXPECT_EQ(frmenc.windowTitle(), QStringLiteral("转换音频文件为 MP3 文件"));
    EXPECT_FALSE(mainWindow.isEnabled());
    EXPECT_FALSE(frmenc.btnok->isEnabled());
    EXPECT_TRUE(frmenc.Timer1->isActive());
    EXPECT_EQ(frmenc.Timer1->interval(), 200);

    for (int i = 0; i < 5; ++i) frmenc.Timer1Timer();
    EXPECT_EQ(frmenc.riptime->text(), QStringLiteral("所用时间：00:00:01"));

    report(50, 100);
    EXPECT_EQ(frmenc.ripbar->value(), 50);
    EXPECT_EQ(frmenc.tripbar->value(), 150);
    EXPECT_EQ(frmenc.tripbar->maximum(), 300);
    EXPECT_EQ(frmenc.ripprcent->text(), QStringLiteral("50% 完成"));
    EXPECT_EQ(frmenc.totalprecnt->text(), QStringLiteral("50% 完成"));
    frmenc.Timer1Timer();
    EXPECT_FALSE(frmenc.btnok->isEnabled());
    EXPECT_EQ(finishes, 0);

    report(100, 200);  // the last row's last block
    frmenc.Timer1Timer();
    EXPECT_TRUE(frmenc.btnok->isEnabled());
    EXPECT_FALSE(frmenc.Timer1->isActive());
    EXPECT_EQ(finishes, 1);
    EXPECT_FALSE(frmenc.failedinfo->isVisible());

    frmenc.btnok->click();
    EXPECT_FALSE(frmenc.isVisible());
    EXPECT_TRUE(mainWindow.isEnabled());
    EXPECT_EQ(confirms, 1);
    EXPECT_EQ(cancels, 0);
}

TEST_F(ProgressWindowTest, ItsClockStartsAgainWithEveryBatch) {
    frmenc.showBatch(progress);
    for (int i = 0; i < 7; ++i) frmenc.Timer1Timer();
    EXPECT_EQ(frmenc.elapsedTicks(), 7);
    frmenc.spSkinButton1->click();
    frmenc.showBatch(progress);
    EXPECT_EQ(frmenc.elapsedTicks(), 0);
}

TEST_F(ProgressWindowTest, CancelAsksTheBatchToStopAndCloses) {
    frmenc.showBatch(progress);
    report(30, 100);
    frmenc.spSkinButton1->click();
    EXPECT_FALSE(frmenc.isVisible());
    EXPECT_TRUE(mainWindow.isEnabled());
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(confirms, 0);
}

// The title bar's close (or Alt+F4) while the batch runs is refused; after the end it closes.
TEST_F(ProgressWindowTest, ACloseRequestWhileRunningIsRefused) {
    EXPECT_FALSE(frmenc.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(frmenc.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    frmenc.showBatch(progress);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frmenc));
    EXPECT_FALSE(frmenc.close());
    EXPECT_TRUE(frmenc.isVisible());
    EXPECT_FALSE(mainWindow.isEnabled());
    EXPECT_TRUE(frmenc.running());

    report(100, 200);
    frmenc.Timer1Timer();
    EXPECT_FALSE(frmenc.running());
    EXPECT_TRUE(frmenc.close());
    EXPECT_TRUE(mainWindow.isEnabled());
}

// Escape is the cancel button while the batch runs; after the end it leaves the window to OK.
TEST_F(ProgressWindowTest, EscapeCancelsARunningBatchOnly) {
    frmenc.showBatch(progress);
    report(100, 200);
    frmenc.Timer1Timer();
    QTest::keyClick(&frmenc, Qt::Key_Escape);
    EXPECT_TRUE(frmenc.isVisible());
    EXPECT_EQ(cancels, 0);
    frmenc.btnok->click();

    progress.startBatch(MessageId::ConvertToWavCaption, 2);
    frmenc.showBatch(progress);
    report(40, 0);
    QTest::keyClick(&frmenc, Qt::Key_Escape);
    EXPECT_FALSE(frmenc.isVisible());
    EXPECT_TRUE(mainWindow.isEnabled());
    EXPECT_EQ(cancels, 1);
}

// The messages of a batch wait in the window; the end line links to them in one box.
TEST_F(ProgressWindowTest, TheBatchsMessagesAreItsDetails) {
    std::vector<dialogs::Message> shown;
    dialogs::answerers().message = [&](const dialogs::Message& m) { shown.push_back(m); };
    frmenc.showBatch(progress);
    frmenc.addMessage(QStringLiteral("/a.mp3 无法转换：不是可以识别的音频文件"));
    frmenc.addMessage(QStringLiteral("无法创建文件 /out/b.wav：是一个目录"));
    progress.failedRows = 2;
    progress.setTotal(300);
    frmenc.refresh(progress);
    frmenc.Timer1Timer();
    EXPECT_TRUE(frmenc.failedinfo->isVisible());
    EXPECT_TRUE(frmenc.failedinfo->text().startsWith(QStringLiteral("有 2 个文件转换失败 <a ")));
    EXPECT_TRUE(shown.empty());
    emit frmenc.failedinfo->linkActivated(QStringLiteral("details"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].owner, &frmenc);
    EXPECT_EQ(shown[0].text, QStringLiteral("/a.mp3 无法转换：不是可以识别的音频文件\n"
                                            "无法创建文件 /out/b.wav：是一个目录"));
    dialogs::answerers() = {};

    // The next batch starts with none.
    frmenc.btnok->click();
    progress.startBatch(MessageId::ConvertToWavCaption, 1);
    frmenc.showBatch(progress);
    EXPECT_TRUE(frmenc.messages().isEmpty());
}

// Failed rows count as done: the batch ends, OK works, and the window says how many failed.
TEST_F(ProgressWindowTest, FailedRowsEndTheBatchWithTheirCount) {
    frmenc.showBatch(progress);
    report(100, 0);
    progress.failedRows = 2;  // rows two and three failed: the core counts them as done
    progress.setTotal(300);
    frmenc.refresh(progress);
    EXPECT_FALSE(frmenc.failedinfo->isVisible());  // not before the end is noticed
    frmenc.Timer1Timer();
    EXPECT_TRUE(frmenc.btnok->isEnabled());
    EXPECT_TRUE(frmenc.failedinfo->isVisible());
    EXPECT_EQ(frmenc.failedinfo->text(), QStringLiteral("有 2 个文件转换失败"));

    // A new batch starts without the line.
    frmenc.btnok->click();
    progress.startBatch(MessageId::ConvertToWavCaption, 1);
    frmenc.showBatch(progress);
    EXPECT_FALSE(frmenc.failedinfo->isVisible());
    EXPECT_EQ(frmenc.tripbar->value(), 0);
}

// At the end the focus moves to OK, so Enter confirms instead of cancelling.
TEST_F(ProgressWindowTest, EnterAfterTheEndPressesOk) {
    frmenc.showBatch(progress);
    frmenc.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frmenc));
    EXPECT_EQ(QApplication::focusWidget(), frmenc.spSkinButton1);
    report(100, 200);
    frmenc.Timer1Timer();
    EXPECT_EQ(QApplication::focusWidget(), frmenc.btnok);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(frmenc.isVisible());
    EXPECT_EQ(confirms, 1);
    EXPECT_EQ(cancels, 0);
}

TEST_F(ProgressWindowTest, Screenshots) {
    const char* dir = std::getenv("QUILLATONE_SCREENSHOT_DIR");
    std::filesystem::path folder =
        dir && *dir ? dir : std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(folder);
    frmenc.showBatch(progress);
    for (int i = 0; i < 37; ++i) frmenc.Timer1Timer();
    report(64, 100);
    QApplication::processEvents();  // let the layout follow the new texts
    EXPECT_TRUE(
        frmenc.grab().save(QString::fromStdString((folder / "progress_mid_batch.png").string())));
    report(100, 200);
    frmenc.Timer1Timer();
    QApplication::processEvents();
    EXPECT_TRUE(
        frmenc.grab().save(QString::fromStdString((folder / "progress_done.png").string())));
    frmenc.btnok->click();

    // A batch of three whose second row failed.
    progress.startBatch(MessageId::ConvertToMp3Caption, 3);
    frmenc.showBatch(progress);
    for (int i = 0; i < 52; ++i) frmenc.Timer1Timer();
    report(100, 0);
    progress.failedRows = 1;
    report(100, 200);
    frmenc.Timer1Timer();
    QApplication::processEvents();
    EXPECT_TRUE(frmenc.grab().save(
        QString::fromStdString((folder / "progress_done_with_failure.png").string())));
}

}  // namespace
