#include "QtLiveSocket.h"

#include <QFuture>
#include <QRegularExpression>
#include <QTimer>
#include <qcoro/qcorofuture.h>

QtLiveSocket::QtLiveSocket() {
    // Qt's own cap would close with 1009; one byte above the limit lets this side refuse with 1001,
    // and nothing much larger is ever buffered.
    socket_.setMaxAllowedIncomingMessageSize(frameLimit + 1);
    socket_.setMaxAllowedIncomingFrameSize(frameLimit + 1);
    connect(&socket_, &QWebSocket::connected, this, [this] {
        open_ = true;
        wake();
    });
    connect(&socket_, &QWebSocket::disconnected, this, &QtLiveSocket::ended);
    connect(&socket_, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError) {
                if (!open_ && handshakeStatus_ == 0)
                    handshakeStatus_ = statusFromError(socket_.errorString());
                ended();
                // A refused opening may leave the server's connection open: nothing more comes on it.
                if (!open_)
                    socket_.abort();
            });
    connect(&socket_, &QWebSocket::textMessageReceived, this,
            [this](const QString& text) { arrived(text.toUtf8()); });
    connect(&socket_, &QWebSocket::binaryMessageReceived, this, &QtLiveSocket::arrived);
}

std::shared_ptr<LiveSocket> QtLiveSocket::make() {
    return std::shared_ptr<LiveSocket>(new QtLiveSocket(), [](LiveSocket* socket) {
        auto* self = static_cast<QtLiveSocket*>(socket);
        if (self->socket_.state() == QAbstractSocket::UnconnectedState) {
            delete self;
            return;
        }
        // The close frame is on its way: go once the peer answered it, or after a grace period.
        connect(&self->socket_, &QWebSocket::disconnected, self, &QObject::deleteLater);
        QTimer::singleShot(std::chrono::seconds(5), self, &QObject::deleteLater);
    });
}

QtLiveSocket::~QtLiveSocket() {
    socket_.disconnect(this);
    socket_.abort();
}

int QtLiveSocket::statusFromError(const QString& errorText) {
    static const QRegularExpression status(QStringLiteral("Unhandled http status code: ([0-9]{3})"));
    const QRegularExpressionMatch match = status.match(errorText);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

void QtLiveSocket::arrived(QByteArray bytes) {
    frames_.append(std::move(bytes));
    wake();
}

void QtLiveSocket::ended() {
    if (ended_)
        return;
    ended_ = true;
    closeCode_ = open_ ? int(socket_.closeCode()) : 0;
    wake();
}

void QtLiveSocket::wake() {
    if (const std::shared_ptr<QPromise<void>> waiter = std::exchange(waiter_, nullptr))
        waiter->finish();
}

QCoro::Task<bool> QtLiveSocket::open(QUrl url) {
    socket_.open(url);
    while (!open_ && !ended_) {
        auto waiter = std::make_shared<QPromise<void>>();
        waiter->start();
        waiter_ = waiter;
        QFuture<void> done = waiter->future();
        co_await done;
    }
    co_return open_ && !ended_;
}

bool QtLiveSocket::sendText(const QString& text) {
    if (!open_ || ended_)
        return false;
    return socket_.sendTextMessage(text) == text.toUtf8().size();
}

QCoro::Task<std::optional<QByteArray>> QtLiveSocket::receive() {
    while (frames_.isEmpty() && !ended_) {
        auto waiter = std::make_shared<QPromise<void>>();
        waiter->start();
        waiter_ = waiter;
        QFuture<void> done = waiter->future();
        co_await done;
    }
    if (frames_.isEmpty())
        co_return std::nullopt;
    co_return frames_.takeFirst();
}

void QtLiveSocket::close(int code) {
    if (ended_)
        return;
    socket_.close(QWebSocketProtocol::CloseCode(code));
    // A closed connection ends here: no frame after the close is taken.
    ended_ = true;
    frames_.clear();
    wake();
}
