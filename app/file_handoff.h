#pragma once

// Files handed from a later start of the program to the copy already running: the running copy
// listens on a local socket beside its single-instance lock, a later start sends it the files
// of its command line (none: the running window just comes to the front) and ends.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QLocalServer;
class QLocalSocket;

class FileHandoff : public QObject {
    Q_OBJECT
public:
    // Listens at `socketPath`; a socket left by a copy that crashed is replaced.
    explicit FileHandoff(const QString& socketPath, QObject* parent = nullptr);
    ~FileHandoff() override;

    bool listening() const;

    // Where handed files go. Files that arrive before there is a receiver wait for it.
    void setReceiver(std::function<void(const QStringList&)> receiver);

    // Sends `files` to the copy listening at `socketPath` and waits for its answer. False when
    // no copy took them within `timeoutMs` (it may still be starting: it is asked again until
    // then).
    static bool send(const QString& socketPath, const QStringList& files, int timeoutMs);

    // The socket beside the single-instance lock at `lockPath`.
    static QString socketPathFor(const std::string& lockPath);

private:
    void readFrom(QLocalSocket* socket);
    void deliver(const QStringList& files);

    QLocalServer* server_;
    std::function<void(const QStringList&)> receiver_;
    QList<QStringList> waiting_;
};

// The files of a command line (the program's name left out) as absolute paths: relative paths
// are taken from `workingFolder`, file:// addresses become paths.
QStringList commandLineFiles(const QStringList& arguments, const QString& workingFolder);
