/*
 * Installs the main window's handlers for the help, web, mail, about and output-folder commands.
 * It also sets the tooltips and enabled state of the actions tied to link addresses. The two
 * folder commands read and write the workspace's output folder setting and show it in the output
 * status panel. installShellCommands touches only the actions that exist when it runs, so it is to
 * be called after the menus and toolbar are built.
 */
#include "app/shell_commands.h"

#include <QAction>
#include <QCoreApplication>
#include <filesystem>
#include <utility>

#include "app/about_dialog.h"
#include "app/dialogs.h"
#include "app/help_window.h"
#include "app/main_window.h"
#include "app/status_panel.h"

void chooseOutputFolder(Tfrmmain& main) {
    const QString folder =
        dialogs::chooseFolder(&main, QCoreApplication::translate("Tfrmmain", "选择文件夹"));
    // An empty folder name leaves the setting and the panel as they were.
    if (folder.isEmpty()) return;
    main.workspace().settings.outputFolder = folder.toStdString();
    main.outputstatus()->setText(folder);
    main.outputstatus()->setToolTip(folder);
}

void openOutputFolder(Tfrmmain& main) {
    const std::string folder = main.workspace().settings.outputFolder;
    std::error_code error;
    // The error_code overload keeps a failed check from throwing; a missing or unreadable path
    // counts as no folder and gets the information message.
    if (!std::filesystem::is_directory(folder, error)) {
        main.host().showMessage(MessageKind::Information,
                                Message(MessageId::FileDoesNotExist, {{"file", folder}}));
        return;
    }
    if (!main.host().openExternal(folder))
        main.host().showMessage(MessageKind::Error,
                                Message(MessageId::CannotOpenFolder, {{"folder", folder}}));
}

void installShellCommands(Tfrmmain& main, const LinkAddresses& links) {
    // The handlers hold a pointer to the window and their own copy of links, so the window must
    // outlive them, but links need not.
    Tfrmmain* window = &main;
    main.setCommandHandler(MainCommand::HelpContents, [window] { showHelp(window); });
    main.setCommandHandler(MainCommand::Website, [window, links] { openWebsite(window, links); });
    main.setCommandHandler(MainCommand::MailAuthor, [links] { mailSupport(links); });
    main.setCommandHandler(MainCommand::OtherProducts,
                           [window, links] { openAddressOrHelp(window, links.otherProducts); });
    main.setCommandHandler(MainCommand::Forum,
                           [window, links] { openAddressOrHelp(window, links.forum); });
    main.setCommandHandler(MainCommand::About, [window, links] { showAbout(window, links); });
    main.setCommandHandler(MainCommand::ChooseOutputFolder,
                           [window] { chooseOutputFolder(*window); });
    main.setCommandHandler(MainCommand::OpenOutputFolder, [window] { openOutputFolder(*window); });

    const std::pair<MainCommand, QString> addresses[] = {
        {MainCommand::Website, links.website},
        {MainCommand::OtherProducts, links.otherProducts},
        {MainCommand::Forum, links.forum},
        {MainCommand::MailAuthor, links.supportMail},
    };
    // Each action's data holds its command's number; an action matching one of the four address
    // commands gets the address as its tooltip, or a "no address" text when it is empty.
    for (QAction* action : main.findChildren<QAction*>()) {
        for (const auto& [command, address] : addresses) {
            if (action->data().toInt() != static_cast<int>(command)) continue;
            const bool mail = command == MainCommand::MailAuthor;
            // Only the mail action is disabled by an empty address; the three web actions stay
            // enabled.
            if (mail) action->setEnabled(!address.isEmpty());
            if (!address.isEmpty())
                action->setToolTip(address);
            else
                action->setToolTip(QCoreApplication::translate(
                    "Tfrmabout", mail ? kNoSupportMailText : kNoWebsiteText));
        }
    }
}
