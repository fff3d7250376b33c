#pragma once

// The one place where the program asks the user something through a standard dialog: message
// boxes, the open dialog, the folder picker and the shell. Tests set the answerers to reply in
// place of the user; with no answerer the real dialog is shown.

#include <QString>
#include <QStringList>
#include <functional>
#include <string>

#include "core/host.h"

class QWidget;

namespace dialogs {

struct Message {
    MessageKind kind;
    QString text;
    bool skinned;              // false before the skin is loaded: the plain system box
    QWidget* owner = nullptr;  // set by showMessage: the window the box belongs to
    ::Message message{};       // what the core said, as data (the host's boxes)
};

struct OpenFiles {
    QString title;
    QStringList filters;  // in Qt's form, "Name (*.a *.b)"; the first one is preselected
    QWidget* owner = nullptr;  // set by openFiles: the window the dialog belongs to
};

// One file to open or to save under.
struct PickFile {
    QString title;
    QStringList filters;
    QString folder;  // where the dialog opens
    bool save = false;
    QWidget* owner = nullptr;  // set by pickFile
};

struct Answerers {
    std::function<void(const Message&)> message;
    // The chosen files in order; empty when cancelled.
    std::function<QStringList(const OpenFiles&)> openFiles;
    // The chosen folder; empty when cancelled.
    std::function<QString(const QString& title)> folder;
    // A folder, file or address handed to the desktop; true when it was taken.
    std::function<bool(const QString& target)> openExternal;
    // The chosen file; empty when cancelled.
    std::function<QString(const PickFile&)> pickFile;
};

Answerers& answerers();

void showMessage(QWidget* parent, const Message& message);
QStringList openFiles(QWidget* parent, const OpenFiles& request);
QString chooseFolder(QWidget* parent, const QString& title);
QString pickFile(QWidget* parent, const PickFile& request);
bool openExternal(const QString& target);

// A filter in the "Name|*.a;*.b|Name|*.c" form as Qt's name filters.
QStringList qtNameFilters(const std::string& filter);

}  // namespace dialogs
