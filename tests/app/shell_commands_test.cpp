// The main window's help, link, about and output-folder commands.

#include "app/shell_commands.h"

#include <QAction>
#include <QApplication>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <fstream>

#include "app/about_dialog.h"
#include "app/help_window.h"
#include "main_window_fixture.h"

namespace {

namespace fs = std::filesystem;

class ShellCommandsTest : public MainWindowTest {
protected:
    // Looks through every QAction under the window for the first one whose data holds the
    // command's number. When none matches, it records a failure that does not stop the test and
    // returns nullptr, so callers must check the result before using it.
    QAction* commandAction(MainCommand command) {
        for (QAction* action : window->findChildren<QAction*>())
            if (action->data().toInt() == static_cast<int>(command)) return action;
        ADD_FAILURE() << "no entry for the command";
        return nullptr;
    }
    // Gives the file name of the page the help browser shows, or an empty string when there is no
    // help window or it is hidden. The tests hide it between commands so that a page left open
    // earlier cannot pass a check.
    QString helpShown() const {
        HelpWindow* help = helpWindow();
        return help && help->isVisible() ? help->browser()->source().fileName() : QString();
    }
};

// The folder shows at once and the next conversion writes there; nothing reaches the settings
// file; the panel and its hint show the folder in use. A cancelled picker changes nothing.
TEST_F(ShellCommandsTest, ChoosingAnOutputFolderLastsForTheRunOnly) {
    const fs::path settings = window->workspace().folders.settingsFile;
    fs::create_directories(settings.parent_path());
    // Stores an output folder in the settings file, so the end of the test can show that the
    // chosen folder was never written back.
    std::ofstream(settings) << "[output]\noutfolder=" << (temp / "stored").string() << "\n";
    window->show();

    QStringList titles;
    QString answer;
    // A fake folder picker: it records each title and returns `answer`. That answer starts empty,
    // so the first run acts like a cancelled picker.
    dialogs::answerers().folder = [&](const QString& title) {
        titles << title;
        return answer;
    };
    window->runCommand(MainCommand::ChooseOutputFolder);
    // After the cancelled pick, the panel still shows the stored folder.
    EXPECT_EQ(window->outputstatus()->text(), QString::fromStdString((temp / "stored").string()));

    // The chosen folder's name has Chinese characters and a space, to check that such a path
    // survives display and conversion.
    const fs::path chosen = temp / "选择的 文件夹";
    fs::create_directories(chosen);
    answer = QString::fromStdString(chosen.string());
    window->runCommand(MainCommand::ChooseOutputFolder);
    EXPECT_EQ(titles, QStringList({QStringLiteral("选择文件夹"), QStringLiteral("选择文件夹")}));
    EXPECT_EQ(window->outputstatus()->text(), answer);
    EXPECT_EQ(window->outputstatus()->toolTip(), answer);  // the folder in use, not the old
    EXPECT_EQ(window->workspace().settings.outputFolder, chosen.string());

    window->workspace().audioList.append(
        testsupport::fileRow(testsupport::fixture("sine_22050_mono.wav"), true));
    window->refreshList();
    // A WAV conversion of one ticked row must land in the chosen folder and raise no message.
    window->runCommand(MainCommand::ConvertToWav);
    EXPECT_TRUE(answered.messages.empty());
    EXPECT_TRUE(fs::exists(chosen / "sine_22050_mono.wav"));
    // The settings file must still hold exactly the bytes the test wrote.
    std::ifstream in(settings);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              "[output]\noutfolder=" + (temp / "stored").string() + "\n");
}

TEST_F(ShellCommandsTest, OpeningTheOutputFolder) {
    const fs::path folder = temp / "out";
    // The folder, with a trailing slash, does not exist yet. The first run must report
    // FileDoesNotExist with the path exactly as stored and open nothing.
    window->workspace().settings.outputFolder = folder.string() + "/";
    window->runCommand(MainCommand::OpenOutputFolder);
    ASSERT_EQ(answered.messages.size(), 1u);
    EXPECT_TRUE(testsupport::shows(answered.messages[0], MessageKind::Information,
                                   MessageId::FileDoesNotExist, {{"file", folder.string() + "/"}}));
    EXPECT_TRUE(answered.opened.empty());

    fs::create_directories(folder);
    // Once the folder exists, it is opened and no new message appears, so the count stays at 1.
    window->runCommand(MainCommand::OpenOutputFolder);
    EXPECT_EQ(answered.opened, std::vector<QString>{QString::fromStdString(folder.string() + "/")});
    EXPECT_EQ(answered.messages.size(), 1u);

    // A desktop without a file manager says so instead of doing nothing.
    dialogs::answerers().openExternal = [](const QString&) { return false; };
    // openExternal now returns false, so the command must turn that into a CannotOpenFolder error.
    window->runCommand(MainCommand::OpenOutputFolder);
    ASSERT_EQ(answered.messages.size(), 2u);
    EXPECT_TRUE(testsupport::shows(answered.messages[1], MessageKind::Error,
                                   MessageId::CannotOpenFolder,
                                   {{"folder", folder.string() + "/"}}));
}

// Built without addresses, the web entries open the help's home page and the mail entry is off
// and says why; with addresses they open them.
TEST_F(ShellCommandsTest, LinkEntriesFollowTheBuildsAddresses) {
    // Empty LinkAddresses: the mail entry is disabled and its tooltip gives the reason.
    installShellCommands(*window, LinkAddresses{});
    QAction* mail = commandAction(MainCommand::MailAuthor);
    ASSERT_NE(mail, nullptr);
    EXPECT_FALSE(mail->isEnabled());
    EXPECT_EQ(mail->toolTip(), QString::fromUtf8(kNoSupportMailText));
    for (MainCommand command : {MainCommand::Website, MainCommand::OtherProducts,
                                MainCommand::Forum, MainCommand::HelpContents}) {
        // Hides the help window before each command, so helpShown only sees the page this command
        // opened.
        if (helpWindow()) helpWindow()->hide();
        EXPECT_TRUE(commandAction(command)->isEnabled());
        if (command != MainCommand::HelpContents) {
            EXPECT_EQ(commandAction(command)->toolTip(), QString::fromUtf8(kNoWebsiteText));
        }
        window->runCommand(command);
        EXPECT_EQ(helpShown(), QStringLiteral("index.html"));
    }
    // Running the disabled mail command directly still opens nothing.
    window->runCommand(MainCommand::MailAuthor);
    EXPECT_TRUE(answered.opened.empty());

    // `mail` was fetched before this call and is checked again afterwards, so installing a second
    // time must update the existing actions.
    installShellCommands(
        *window,
        {QStringLiteral("https://q.example/"), QStringLiteral("help@q.example"),
         QStringLiteral("https://q.example/more"), QStringLiteral("https://q.example/bbs")});
    EXPECT_TRUE(mail->isEnabled());
    for (MainCommand command : {MainCommand::Website, MainCommand::MailAuthor,
                                MainCommand::OtherProducts, MainCommand::Forum})
        window->runCommand(command);
    // The mail address gets a mailto: prefix, and the opened addresses follow the order in which
    // the commands ran.
    EXPECT_EQ(answered.opened,
              (std::vector<QString>{"https://q.example/", "mailto:help@q.example",
                                    "https://q.example/more", "https://q.example/bbs"}));
}

// The toolbar's help button and the about entry.
TEST_F(ShellCommandsTest, HelpButtonAndAboutBox) {
    // The toolbar's help button opens the same index page as the help command.
    window->findChild<QToolButton*>(QStringLiteral("helpbutton"))->click();
    EXPECT_EQ(helpShown(), QStringLiteral("index.html"));

    QString shownName;
    QWidget* shownOwner = nullptr;
    // The about box is modal, so runCommand blocks while it is open. A zero-time timer posted
    // first fires inside the box's event loop, records the active modal widget's name and parent,
    // and closes it so that runCommand returns.
    QTimer::singleShot(0, window.get(), [&] {
        if (QWidget* shown = QApplication::activeModalWidget()) {
            shownName = shown->objectName();
            shownOwner = shown->parentWidget();
            shown->close();
        }
    });
    window->runCommand(MainCommand::About);
    EXPECT_EQ(shownName, QStringLiteral("frmabout"));
    EXPECT_EQ(shownOwner, window.get());
    // Freed when closed.
    EXPECT_TRUE(window->findChildren<Tfrmabout*>().isEmpty());
}

}  // namespace
