/*
 * Carries the core's messages, status text and progress to the desktop windows. Each widget set
 * through a setter is optional and skipped while unset, and a running batch diverts messages into
 * its progress window instead of boxes. PlayerHost forwards everything to a GuiHost except message
 * boxes, whose owner it picks itself.
 */
#include "app/gui_host.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include "app/desktop_progress.h"
#include "app/dialogs.h"
#include "convert/progress_window.h"

namespace {

QString rendered(const Message& message) {
    // Rendered in the front end's language at the moment the message is shown.
    return QString::fromStdString(renderMessage(message, frontEndLanguage()));
}

}  // namespace

void GuiHost::showMessage(MessageKind kind, const Message& message) {
    // A box during a batch would hold it up until OK: the progress window keeps the message
    // for its details instead.
    if (progressWindow_ && progressWindow_->running()) {
        progressWindow_->addMessage(rendered(message));
        return;
    }
    dialogs::showMessage(messageOwner(), {kind, rendered(message), false, nullptr, message});
}

QWidget* GuiHost::messageOwner() const {
    // A visible progress window wins even after its batch has ended; then comes a modal dialog,
    // then the owner given at construction.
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

void GuiHost::setStatusText(const Message& message) {
    if (statusLabel_) statusLabel_->setText(rendered(message));
}

void GuiHost::showProgress(const ProgressState& progress) {
    // The desktop gauge and the progress window both get every stage; either may be absent.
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

void PlayerHost::showMessage(MessageKind kind, const Message& message) {
    // While the player is hidden, the main host's rules choose the owner, so a progress window or
    // modal dialog still takes the box.
    QWidget* owner = player_ && player_->isVisible() ? player_ : main_.messageOwner();
    dialogs::showMessage(owner, {kind, rendered(message), false, nullptr, message});
}
