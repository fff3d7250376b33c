#include "app/gui_host.h"

#include <QCoreApplication>
#include <QLabel>

#include "app/dialogs.h"
#include "convert/progress_window.h"

void GuiHost::showMessage(MessageKind kind, const std::string& text) {
    dialogs::showMessage(owner_, {kind, QString::fromStdString(text), skinLoaded_});
}

void GuiHost::pumpEvents() {
    QCoreApplication::processEvents();
}

bool GuiHost::openExternal(const std::string& target) {
    return dialogs::openExternal(QString::fromStdString(target));
}

void GuiHost::setStatusText(const std::string& text) {
    if (statusLabel_) statusLabel_->setText(QString::fromStdString(text));
}

void GuiHost::showProgress() {
    if (progressWindow_) progressWindow_->showBatch();
}

void GuiHost::updateProgress() {
    if (progressWindow_) progressWindow_->refresh();
}

void GuiHost::closeProgress() {
    if (progressWindow_) progressWindow_->close();
}
