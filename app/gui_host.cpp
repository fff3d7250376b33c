#include "app/gui_host.h"

#include <QCoreApplication>
#include <QLabel>

#include "app/desktop_progress.h"
#include "app/dialogs.h"
#include "convert/progress_window.h"

void GuiHost::showMessage(MessageKind kind, const std::string& text) {
    dialogs::showMessage(messageOwner(), {kind, QString::fromStdString(text), skinLoaded_});
}

QWidget* GuiHost::messageOwner() const {
    if (progressWindow_ && progressWindow_->isVisible()) return progressWindow_;
    return owner_;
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

void GuiHost::showProgress(const ProgressState& progress) {
    if (desktopProgress_) desktopProgress_->show(progress);
    if (progressWindow_) progressWindow_->showBatch(progress);
}

void GuiHost::updateProgress(const ProgressState& progress) {
    if (desktopProgress_) desktopProgress_->update(progress);
    if (progressWindow_) progressWindow_->refresh(progress);
}

void GuiHost::closeProgress() {
    if (desktopProgress_) desktopProgress_->close();
    if (progressWindow_) progressWindow_->closeBatch();
}
