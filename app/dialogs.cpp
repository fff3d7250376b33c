/*
 * Routes each standard dialog through one answerer table. Each function first checks its slot in
 * answerers(); if the slot is set, it replies from it with a copy of the request whose owner is
 * the given parent. Otherwise it shows the real Qt dialog, made stay-on-top when its owner's
 * window is. qtNameFilters turns "Name|patterns" filter strings into Qt's form.
 */
#include "app/dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QUrl>

namespace dialogs {

Answerers& answerers() {
    // One table for the whole process, created on first use; an answerer stays set until it is
    // replaced.
    static Answerers instance;
    return instance;
}

namespace {

// A dialog owned by a window that stays on top (the player, the equalizer) must stay above it.
void keepAboveOwner(QWidget& dialog, QWidget* owner) {
    if (owner && owner->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
}

}  // namespace

void showMessage(QWidget* parent, const Message& message) {
    if (answerers().message) {
        // The request is copied so the owner can be filled in without touching the caller's
        // message.
        Message asked = message;
        asked.owner = parent;
        return answerers().message(asked);
    }
    // The skinned box has not arrived yet: both kinds use the standard one for now.
    QMessageBox box(
        message.kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::Information,
        QStringLiteral("Quillatone"), message.text, QMessageBox::Ok, parent);
    keepAboveOwner(box, parent);
    box.exec();
}

QStringList openFiles(QWidget* parent, const OpenFiles& request) {
    if (answerers().openFiles) {
        OpenFiles asked = request;
        asked.owner = parent;
        return answerers().openFiles(asked);
    }
    QFileDialog dialog(parent, request.title);
    keepAboveOwner(dialog, parent);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(request.filters);
    // The first filter is selected explicitly; an empty list leaves Qt's default.
    if (!request.filters.isEmpty()) dialog.selectNameFilter(request.filters.front());
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

QString chooseFolder(QWidget* parent, const QString& title) {
    // The folder answerer receives only the title, not the parent.
    if (answerers().folder) return answerers().folder(title);
    return QFileDialog::getExistingDirectory(parent, title);
}

QString pickFile(QWidget* parent, const PickFile& request) {
    if (answerers().pickFile) {
        PickFile asked = request;
        asked.owner = parent;
        return answerers().pickFile(asked);
    }
    QFileDialog dialog(parent, request.title, request.folder);
    keepAboveOwner(dialog, parent);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(request.filters);
    // Both a cancel and an accept with nothing chosen give an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

bool openExternal(const QString& target) {
    if (answerers().openExternal) return answerers().openExternal(target);
    // A path that exists on disk opens as a local file; anything else goes through fromUserInput,
    // which makes a web address of a bare host name.
    bool local = QFileInfo::exists(target);
    return QDesktopServices::openUrl(local ? QUrl::fromLocalFile(target)
                                           : QUrl::fromUserInput(target));
}

QStringList qtNameFilters(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    // Qt reads the patterns from the name's last parentheses, so the name's own pattern
    // text gives way to the real list.
    static const QRegularExpression ownPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    QStringList result;
    // Pieces are read in name and pattern pairs, and a trailing name without patterns is ignored:
    // "Audio (*.mp3)|*.mp3;*.wav" becomes "Audio (*.mp3 *.wav)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i];
        name.remove(ownPatterns);
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        result << name + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return result;
}

}  // namespace dialogs
