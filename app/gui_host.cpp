#include "app/gui_host.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include "app/desktop_progress.h"
#include "app/dialogs.h"
#include "convert/progress_window.h"

void GuiHost::showMessage(MessageKind kind, const std::string& text) {
    // A box during a batch would hold it up until OK: the progress window keeps the message
    // for its details instead.
    if (progressWindow_ && progressWindow_->running()) {
        progressWindow_->addMessage(QString::fromStdString(text));
        return;
    }
    dialogs::showMessage(messageOwner(), {kind, QString::fromStdString(text), false});
}

QWidget* GuiHost::messageOwner() const {
    if (progressWindow_ && progressWindow_->isVisible()) return progressWindow_;
    // A modal dialog (the options) stays above the box's owner: the box belongs to it.
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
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

void PlayerHost::showMessage(MessageKind kind, const std::string& text) {
    QWidget* owner = player_ && player_->isVisible() ? player_ : main_.messageOwner();
    dialogs::showMessage(owner, {kind, QString::fromStdString(text), false});
}
