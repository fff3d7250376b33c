#include "app/gui_host.h"

#include <QCoreApplication>

#include "app/dialogs.h"

void GuiHost::showMessage(MessageKind kind, const std::string& text) {
    dialogs::showMessage(owner_, {kind, QString::fromStdString(text), skinLoaded_});
}

void GuiHost::pumpEvents() {
    QCoreApplication::processEvents();
}

bool GuiHost::openExternal(const std::string& target) {
    return dialogs::openExternal(QString::fromStdString(target));
}
