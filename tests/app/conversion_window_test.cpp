// The conversion commands of the main window with the progress window, end to end.

#include <QLabel>
#include <QPushButton>

#include "app/program.h"
#include "convert/progress_window.h"
#include "main_window_fixture.h"

namespace {

TEST(ConversionWindowTest, ConvertsTickedRowsWithProgressAndEnd) {
    testsupport::TempDir temp;
    AnsweredDialogs answered;
    FakeChecks fake;
    Tfrmmain frmmain(fake.checks(), AppFolders::portable(temp / "quillatone"));
    ASSERT_TRUE(frmmain.create());
    Tfrmenc frmenc;
    connectConversion(frmmain, frmenc);
    frmmain.show();

    answered.nextFiles = {
        QString::fromStdString(testsupport::fixture("sine_22050_mono.wav").string()),
        QString::fromStdString(testsupport::fixture("noise_32000_mono.ogg").string())};
    frmmain.runCommand(MainCommand::AddFiles);
    ASSERT_EQ(frmmain.workspace().audioList.size(), 2u);
    frmmain.runCommand(MainCommand::TickAll);
    frmmain.workspace().settings.outputFolder = (temp / "out").string();
    frmmain.workspace().settings.openFolderWhenDone = true;

    frmmain.runCommand(MainCommand::ConvertToWav);
    EXPECT_TRUE(answered.messages.empty());
    EXPECT_TRUE(std::filesystem::exists(temp / "out" / "sine_22050_mono.wav"));
    EXPECT_TRUE(std::filesystem::exists(temp / "out" / "noise_32000_mono.wav"));
    EXPECT_TRUE(frmenc.isVisible());
    EXPECT_FALSE(frmmain.isEnabled());
    EXPECT_EQ(frmenc.windowTitle(), QStringLiteral("转换音频文件为 WAV 文件"));
    EXPECT_EQ(frmmain.statusinfo()->text(), QStringLiteral("正在转换"));
    EXPECT_EQ(frmenc.totalprecnt->text(), QStringLiteral("100% 完成"));

    frmenc.Timer1Timer();  // the timer notices the full gauge
    EXPECT_EQ(frmmain.statusinfo()->text(), QStringLiteral("转换结束！"));
    ASSERT_TRUE(frmenc.btnok->isEnabled());
    frmenc.btnok->click();
    EXPECT_FALSE(frmenc.isVisible());
    EXPECT_TRUE(frmmain.isEnabled());
    ASSERT_EQ(answered.opened.size(), 1u);
    EXPECT_EQ(answered.opened[0].toStdString(), (temp / "out").string() + "/");
}

TEST(ConversionWindowTest, NothingTickedIsToldAndNothingShown) {
    testsupport::TempDir temp;
    AnsweredDialogs answered;
    FakeChecks fake;
    Tfrmmain frmmain(fake.checks(), AppFolders::portable(temp / "quillatone"));
    ASSERT_TRUE(frmmain.create());
    Tfrmenc frmenc;
    connectConversion(frmmain, frmenc);
    frmmain.runCommand(MainCommand::ConvertToMp3);
    ASSERT_EQ(answered.messages.size(), 1u);
    EXPECT_EQ(answered.messages[0].text, QStringLiteral("请添加文件到列表"));
    EXPECT_FALSE(frmenc.isVisible());
}

}  // namespace
