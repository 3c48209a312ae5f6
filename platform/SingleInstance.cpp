#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int connectWaitMs = 1000;

// The connecting process runs as this user.
bool sameUser(const QLocalSocket& socket) {
    ucred peer{};
    socklen_t size = sizeof(peer);
    return ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == ::getuid();
}

} // namespace

QString SingleInstance::socketPathFor(const QString& configFolder) {
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty())
        folder = QDir::tempPath();
    // A digest keeps the name short, whatever the folder's path: socket paths are limited to 108 bytes.
    const QByteArray digest = QCryptographicHash::hash(QFile::encodeName(QDir::cleanPath(configFolder)),
                                                       QCryptographicHash::Sha256);
    return folder + u"/velmorahub-"_s + QString::fromLatin1(digest.toHex().left(16)) + u".sock"_s;
}

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent)
    , socketPath_(std::move(socketPath)) {}

SingleInstance::~SingleInstance() {
    if (server_)
        server_->close();
}

bool SingleInstance::handOff(const QString& socketPath, const QStringList& urls) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(connectWaitMs))
        return false;
    for (const QString& url : urls) {
        const QByteArray line = url.toUtf8();
        if (line.size() < maxLineBytes && !line.contains('\n'))
            socket.write(line + '\n');
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(connectWaitMs);
    return true;
}

bool SingleInstance::listen() {
    // A socket left by a process that ended answers no one and is replaced; a live one is not.
    if (QFile::exists(socketPath_)) {
        QLocalSocket probe;
        probe.connectToServer(socketPath_);
        if (probe.waitForConnected(connectWaitMs))
            return false;
        QLocalServer::removeServer(socketPath_);
    }
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath_))
        return false;
    ::chmod(QFile::encodeName(socketPath_).constData(), S_IRUSR | S_IWUSR);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!sameUser(*socket)) {
            socket->abort();
            continue;
        }
        const auto readLines = [this, socket] {
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine(maxLineBytes + 1);
                if (!line.endsWith('\n')) { // longer than allowed: the whole connection goes
                    socket->setProperty("refused", true);
                    return socket->abort();
                }
                if (const QUrl url(QString::fromUtf8(line.chopped(1)), QUrl::StrictMode); url.isValid())
                    emit urlReceived(url);
            }
            if (socket->bytesAvailable() > maxLineBytes) {
                socket->setProperty("refused", true);
                socket->abort();
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, readLines);
        // The later start is done once it hangs up: its addresses first, then the window.
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, readLines] {
            readLines();
            if (!socket->property("refused").toBool())
                emit activationRequested();
        });
    }
}
