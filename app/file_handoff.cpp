/*
 * Lets a later start of the program hand its list of file paths to the copy already running, over
 * a local socket. The sender writes the list as a QDataStream QStringList and then waits for a
 * one-byte answer. On the listening side, each connection is read until a whole list has arrived.
 * The list is then answered, disconnected and passed to the receiver, or held in waiting_ until
 * setReceiver supplies one. commandLineFiles turns raw arguments into the absolute paths that are
 * sent.
 */
#include "app/file_handoff.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QUrl>

namespace {

// The byte sent back once a whole list has been read; send only counts bytes and never looks at
// its value.
constexpr char kAnswer = '!';

}  // namespace

FileHandoff::FileHandoff(const QString& socketPath, QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)) {
    // Only this user may hand files to this user's copy.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // The caller holds the single-instance lock, so a socket already there is a dead copy's.
    QLocalServer::removeServer(socketPath);
    server_->listen(socketPath);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        // Several clients may be pending when the signal is handled, so every one is taken.
        // readFrom also runs at once, because bytes that came before readyRead was connected would
        // otherwise wait for more data.
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            // Qt makes the socket a child of the server; it is deleted after the peer or
            // readFrom's disconnectFromServer ends the connection.
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
            readFrom(socket);
        }
    });
}

FileHandoff::~FileHandoff() = default;

bool FileHandoff::listening() const {
    return server_->isListening();
}

void FileHandoff::setReceiver(std::function<void(const QStringList&)> receiver) {
    receiver_ = std::move(receiver);
    // Queued lists are delivered in arrival order. waiting_ is emptied first, so if the new
    // receiver is empty, deliver simply puts each list back into waiting_.
    for (const QStringList& files : std::exchange(waiting_, {})) deliver(files);
}

void FileHandoff::readFrom(QLocalSocket* socket) {
    QDataStream in(socket);
    // The transaction rolls the stream back when only part of the list has arrived, so the next
    // readyRead reads it again from the start.
    in.startTransaction();
    QStringList files;
    in >> files;
    if (!in.commitTransaction()) return;  // the rest is still on its way
    // The answer is flushed before delivery, so the sender is released before the receiver does
    // its work.
    socket->write(&kAnswer, 1);
    socket->flush();
    socket->disconnectFromServer();
    deliver(files);
}

void FileHandoff::deliver(const QStringList& files) {
    if (receiver_)
        receiver_(files);
    else
        waiting_.append(files);
}

bool FileHandoff::send(const QString& socketPath, const QStringList& files, int timeoutMs) {
    // One deadline covers the connect attempts, the write and the wait for the answer, so
    // timeoutMs bounds the whole call.
    QDeadlineTimer deadline(timeoutMs);
    QByteArray message;
    {
        // The stream is scoped so that it has finished writing into message before the bytes are
        // sent.
        QDataStream out(&message, QIODevice::WriteOnly);
        out << files;
    }
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        // A refused connection can fail at once; the 100 ms sleep keeps the loop from spinning
        // until the deadline.
        if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
            // The running copy may not listen yet.
            QThread::msleep(100);
            continue;
        }
        socket.write(message);
        if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) return false;
        // The answer comes once the copy's event loop has taken the files.
        while (socket.bytesAvailable() < 1) {
            if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) return false;
        }
        return true;
    }
    return false;
}

QString FileHandoff::socketPathFor(const std::string& lockPath) {
    QString path = QString::fromStdString(lockPath);
    // Example: /run/u/app.lock gives /run/u/app.socket, while /tmp/app, having no .lock, gives
    // /tmp/app.socket.
    if (path.endsWith(QLatin1String(".lock"))) path.chop(5);
    return path + QLatin1String(".socket");
}

QStringList commandLineFiles(const QStringList& arguments, const QString& workingFolder) {
    QStringList files;
    const QDir folder(workingFolder);
    for (const QString& argument : arguments) {
        // Empty arguments are skipped; every other argument becomes a path, whether or not a file
        // exists there.
        if (argument.isEmpty()) continue;
        QString path = argument;
        // Only file: URLs that QUrl reports as local are converted; any other argument is taken as
        // a path as it stands.
        if (argument.startsWith(QLatin1String("file:"))) {
            QUrl url(argument);
            if (url.isLocalFile()) path = url.toLocalFile();
        }
        // absoluteFilePath keeps absolute paths and joins relative ones to workingFolder, and
        // cleanPath then drops . and .. parts. Example: ../a.mp3 from /home/u/music gives
        // /home/u/a.mp3.
        files << QDir::cleanPath(folder.absoluteFilePath(path));
    }
    return files;
}
