// The conversion commands of the main window with the progress window, end to end.

#include <QLabel>
#include <QPushButton>

#include "app/program.h"
#include "convert/progress_window.h"
#include "main_window_fixture.h"

namespace {

// The main window with the progress window following its conversions.
class ConversionWindowTest : public CreatedWindowTest {
protected:
    void SetUp() override {
        CreatedWindowTest::SetUp();
        if (HasFatalFailure()) return;
        connectConversion(*window, frmenc);
    }

    Tfrmenc frmenc;
};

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

    window->runCommand(MainCommand::ConvertToWav);
    EXPECT_TRUE(answered.messages.empty());
    EXPECT_TRUE(std::filesystem::exists(temp / "out" / "sine_22050_mono.wav"));
    EXPECT_TRUE(std::filesystem::exists(temp / "out" / "noise_32000_mono.wav"));
    EXPECT_TRUE(frmenc.isVisible());
    EXPECT_FALSE(window->isEnabled());
    EXPECT_EQ(frmenc.windowTitle(), QStringLiteral("转换音频文件为 WAV 文件"));
    EXPECT_EQ(window->statusinfo()->text(), QStringLiteral("正在转换"));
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

TEST_F(ConversionWindowTest, NothingTickedIsToldAndNothingShown) {
    window->runCommand(MainCommand::ConvertToMp3);
    ASSERT_EQ(answered.messages.size(), 1u);
    EXPECT_EQ(answered.messages[0].text, QStringLiteral("请添加文件到列表"));
    EXPECT_FALSE(frmenc.isVisible());
}

}  // namespace
