// The conversion commands of the main window with the progress window, end to end.

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "app/program.h"
#include "convert/progress_window.h"
#include "main_window_fixture.h"

namespace {

using testsupport::shows;

// The main window with the progress window following its conversions.
class ConversionWindowTest : public CreatedWindowTest {
protected:
    void SetUp() override {
        CreatedWindowTest::SetUp();
        if (HasFatalFailure()) return;
        connectConversion(*window, frmenc);
    }

    // Ticked rows for these files, listed as they are (no probe).
    void addTicked(const std::vector<std::filesystem::path>& files) {
        for (const auto& file : files)
            window->workspace().audioList.append(testsupport::fileRow(file, true));
        window->refreshList();
        window->workspace().settings.outputFolder = (temp / "out").string();
    }
    // Runs `during` at the batch's first turn of the event loop, then converts to WAV.
    void convertWithDuring(std::function<void()> during) {
        window->workspace().settings.outputFolder = (temp / "out").string();  // after show()
        QTimer::singleShot(0, window.get(), std::move(during));
        window->runCommand(MainCommand::ConvertToWav);
    }

    Tfrmenc frmenc;
};

// The title bar's close and Alt+F4 reach the windows as the window manager's close request
// (QWindow::close goes the platform's way): neither window closes, and the batch completes.
TEST_F(ConversionWindowTest, CloseRequestsMidBatchAreRefusedAndTheBatchCompletes) {
    addTicked({testsupport::fixture("sine_44100_stereo.wav"),
               testsupport::fixture("noise_32000_mono.ogg")});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    bool asked = false;
    convertWithDuring([&] {
        asked = true;
        EXPECT_TRUE(frmenc.isVisible());
        EXPECT_FALSE(frmenc.windowHandle()->close());
        EXPECT_FALSE(window->windowHandle()->close());
        // Nor may a second batch start inside this one.
        window->ConverttoWAV1Click();
    });
    EXPECT_TRUE(asked);
    EXPECT_TRUE(frmenc.isVisible());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isEnabled());
    EXPECT_EQ(window->workspace().batch.finishedRows, 2);
    EXPECT_TRUE(std::filesystem::exists(temp / "out" / "sine_44100_stereo.wav"));
    frmenc.Timer1Timer();
    EXPECT_TRUE(frmenc.btnok->isEnabled());
    frmenc.btnok->click();
    EXPECT_TRUE(window->isEnabled());
    EXPECT_TRUE(window->windowHandle()->close());  // after the batch the main window closes
    EXPECT_EQ(fake.calls.back(), "free");
}

// A failed row holds up nothing: no box during the batch; the row is marked in the list with
// its reason, the batch ends with OK enabled, and the end line opens the batch's messages.
TEST_F(ConversionWindowTest, AFailedRowIsMarkedAndTheBatchRunsOn) {
    auto broken = temp / "broken.mp3";
    testsupport::writeBytes(broken, std::vector<std::uint8_t>(3000, 0x55));
    addTicked({broken, testsupport::fixture("sine_22050_mono.wav")});
    window->runCommand(MainCommand::ConvertToWav);
    EXPECT_TRUE(answered.messages.empty());
    EXPECT_EQ(window->workspace().batch.finishedRows, 1);

    auto* model = window->audioListModel();
    const QString reason = model->index(0, 0).data(Qt::ToolTipRole).toString();
    EXPECT_TRUE(reason.startsWith(QString::fromStdString(broken.string()))) << reason.toStdString();
    EXPECT_EQ(model->index(0, 3).data(Qt::ToolTipRole).toString(), reason);
    EXPECT_TRUE(model->index(0, 1).data(Qt::ForegroundRole).isValid());
    EXPECT_FALSE(model->index(1, 0).data(Qt::ToolTipRole).isValid());
    EXPECT_FALSE(model->index(1, 0).data(Qt::ForegroundRole).isValid());

    frmenc.Timer1Timer();
    EXPECT_TRUE(frmenc.btnok->isEnabled());
    EXPECT_EQ(frmenc.tripbar->value(), 200);
    EXPECT_TRUE(frmenc.failedinfo->isVisibleTo(&frmenc));
    EXPECT_TRUE(frmenc.failedinfo->text().startsWith(QStringLiteral("有 1 个文件转换失败")));
    emit frmenc.failedinfo->linkActivated(QStringLiteral("details"));
    ASSERT_EQ(answered.messages.size(), 1u);
    EXPECT_EQ(answered.messages[0].owner, &frmenc);
    EXPECT_EQ(answered.messages[0].text, reason);
    EXPECT_EQ(window->statusinfo()->text(), QStringLiteral("转换结束！"));
    frmenc.btnok->click();
    EXPECT_FALSE(frmenc.isVisible());
    answered.messages.clear();

    // Outside a batch, messages belong to the main window again.
    window->runCommand(MainCommand::UntickAll);
    window->runCommand(MainCommand::ConvertToWav);
    ASSERT_EQ(answered.messages.size(), 1u);
    EXPECT_EQ(answered.messages[0].owner, window.get());
}

// Quitting mid-batch cancels the batch first; the program ends once the batch has stopped.
TEST_F(ConversionWindowTest, QuittingMidBatchCancelsFirst) {
    addTicked({testsupport::fixture("sine_44100_stereo.wav"),
               testsupport::fixture("noise_32000_mono.ogg")});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->workspace().settings.jobs = 1;  // after show(): the second row waits for the first
    convertWithDuring([] {
        QEvent quit(QEvent::Quit);  // what QCoreApplication::quit() sends inside exec()
        QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    });
    EXPECT_EQ(window->workspace().batch.finishedRows, 0);
    EXPECT_EQ(window->workspace().audioList.tickedCount(), 0u);
    EXPECT_EQ(window->numberstatus()->text(), QStringLiteral("总共选中文件数:0"));
    EXPECT_FALSE(frmenc.isVisible());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(fake.calls.back(), "free");
    EXPECT_FALSE(std::filesystem::exists(temp / "out" / "noise_32000_mono.wav"));  // skipped
}

TEST_F(ConversionWindowTest, ConvertsTickedRowsWithProgressAndEnd) {
    window->show();

    answered.nextFiles = {
        QString::fromStdString(testsupport::fixture("sine_22050_mono.wav").string()),
        QString::fromStdString(testsupport::fixture("noise_32000_mono.ogg").string())};
    window->runCommand(MainCommand::AddFiles);
    ASSERT_EQ(window->workspace().audioList.size(), 2u);
    window->runCommand(MainCommand::TickAll);
    window->workspace().settings.outputFolder = (temp / "out").string();
    window->workspace().settings.openFolderWhenDone = true;

    QString statusDuring;
    QTimer::singleShot(0, window.get(), [&] { statusDuring = window->statusinfo()->text(); });
    window->runCommand(MainCommand::ConvertToWav);
    EXPECT_EQ(statusDuring, QStringLiteral("正在转换"));
    EXPECT_TRUE(answered.messages.empty());
    EXPECT_TRUE(std::filesystem::exists(temp / "out" / "sine_22050_mono.wav"));
    EXPECT_TRUE(std::filesystem::exists(temp / "out" / "noise_32000_mono.wav"));
    EXPECT_TRUE(frmenc.isVisible());
    EXPECT_FALSE(window->isEnabled());
    EXPECT_EQ(frmenc.windowTitle(), QStringLiteral("转换音频文件为 WAV 文件"));
    EXPECT_EQ(frmenc.totalprecnt->text(), QStringLiteral("100% 完成"));

    frmenc.Timer1Timer();  // the timer notices the full gauge
    EXPECT_EQ(window->statusinfo()->text(), QStringLiteral("转换结束！"));
    ASSERT_TRUE(frmenc.btnok->isEnabled());
    frmenc.btnok->click();
    EXPECT_FALSE(frmenc.isVisible());
    EXPECT_TRUE(window->isEnabled());
    ASSERT_EQ(answered.opened.size(), 1u);
    EXPECT_EQ(answered.opened[0].toStdString(), (temp / "out").string() + "/");
}

// OK writes the playlists of what the batch wrote, in a form other programs read: Python's
// configparser takes the PLS, and every entry of both lists is an output on disk. A playlist
// that cannot be written is told, naming it, and OK still closes and opens the folder.
TEST_F(ConversionWindowTest, OkWritesPlaylistsOthersRead) {
    addTicked({testsupport::fixture("sine_22050_mono.wav"),
               testsupport::fixture("sine_44100_stereo.flac"),
               testsupport::fixture("noise_32000_mono.ogg")});
    ConverterSettings& settings = window->workspace().settings;
    settings.usePls = settings.useM3u = settings.openFolderWhenDone = true;
    settings.playlistName = "输出";
    window->runCommand(MainCommand::ConvertToMp3);
    frmenc.Timer1Timer();
    ASSERT_TRUE(frmenc.btnok->isEnabled());
    frmenc.btnok->click();
    EXPECT_TRUE(answered.messages.empty());
    const std::filesystem::path out = temp / "out";
    EXPECT_EQ(testsupport::checkPlaylists(out / "输出.pls", out / "输出.m3u", ".mp3"), "3\n");
    EXPECT_EQ(answered.opened.size(), 1u);

    std::filesystem::remove(out / "输出.pls");
    std::filesystem::create_directory(out / "输出.pls");
    window->runCommand(MainCommand::ConvertToMp3);
    frmenc.Timer1Timer();
    frmenc.btnok->click();
    ASSERT_EQ(answered.messages.size(), 1u);
    EXPECT_TRUE(shows(answered.messages[0], MessageKind::Error, MessageId::CannotWriteFile,
                      {{"file", (out / "输出.pls").string()}}));
    EXPECT_FALSE(frmenc.isVisible());
    EXPECT_EQ(answered.opened.size(), 2u);
}

TEST_F(ConversionWindowTest, NothingTickedIsToldAndNothingShown) {
    window->runCommand(MainCommand::ConvertToMp3);
    ASSERT_EQ(answered.messages.size(), 1u);
    EXPECT_TRUE(shows(answered.messages[0], MessageKind::Information, MessageId::AddFilesFirst));
    EXPECT_FALSE(frmenc.isVisible());
}

}  // namespace
