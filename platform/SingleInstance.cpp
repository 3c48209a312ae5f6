#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int connectWaitMs = 1000;

// The user the process at the other end of `socket` runs as; nothing when the system does not say.
std::optional<uid_t> peerUser(const QLocalSocket& socket) {
    ucred peer{};
    socklen_t size = sizeof(peer);
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return std::nullopt;
    return peer.uid;
}

bool sameUser(const QLocalSocket& socket) {
    return peerUser(socket) == ::getuid();
}

// Why `folder` may not hold this user's socket, or nothing when it may. Only a folder of this user's
// own that nobody else may enter keeps another user from putting a socket of theirs in its place.
std::optional<QString> folderRefusal(const QString& folder) {
    struct stat info {};
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0)
        return u"it cannot be read: "_s + QString::fromLocal8Bit(std::strerror(errno));
    if (!S_ISDIR(info.st_mode))
        return u"it is not a folder"_s;
    if (info.st_uid != ::getuid())
        return u"it belongs to user %1"_s.arg(info.st_uid);
    if ((info.st_mode & 077) != 0)
        return u"it is open to other users (mode %1)"_s.arg(info.st_mode & 0777, 3, 8, QChar(u'0'));
    return std::nullopt;
}

std::optional<QString> socketFolderRefusal(const QString& socketPath) {
    return folderRefusal(QFileInfo(socketPath).absolutePath());
}

} // namespace

QString SingleInstance::socketPathFor(const QString& configFolder) {
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || folderRefusal(folder)) {
        // Without a runtime folder of our own (under su, or ssh without a login session): a folder of
        // ours in the shared temporary folder, where any user may create any name first. One found
        // there already is checked before each use.
        folder = QDir::tempPath() + u"/velmorahub-"_s + QString::number(::getuid());
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) == 0)
            ::chmod(QFile::encodeName(folder).constData(), 0700); // whatever the umask
    }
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
    if (const std::optional<QString> refusal = socketFolderRefusal(socketPath)) {
        qWarning("VelmoraHub: nothing handed over at %s, since %s; starting as the running instance",
                 qPrintable(socketPath), qPrintable(*refusal));
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(connectWaitMs))
        return false;
    // Checked before a byte is written: a login link handed to someone else signs them in as this user.
    if (!sameUser(socket)) {
        socket.abort();
        qWarning("VelmoraHub: the socket %s belongs to another user; nothing handed over, starting as the "
                 "running instance",
                 qPrintable(socketPath));
        return false;
    }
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
    if (const std::optional<QString> refusal = socketFolderRefusal(socketPath_)) {
        qWarning("VelmoraHub: no later start can reach this one at %s, since %s", qPrintable(socketPath_),
                 qPrintable(*refusal));
        return false;
    }
    // A socket left by a process that ended answers no one and is replaced; a live one of this user is
    // not. Another user's has no business in our folder and is replaced too.
    if (QFile::exists(socketPath_)) {
        QLocalSocket probe;
        probe.connectToServer(socketPath_);
        if (probe.waitForConnected(connectWaitMs)) {
            if (sameUser(probe))
                return false;
            probe.abort();
            qWarning("VelmoraHub: replacing another user's socket at %s", qPrintable(socketPath_));
        }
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
