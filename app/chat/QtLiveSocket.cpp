#include "QtLiveSocket.h"

#include <QRegularExpression>
#include <QTimer>

QtLiveSocket::QtLiveSocket() {
    // Qt's own cap would close with 1009; one byte above the limit lets this side refuse with 1001,
    // and nothing much larger is ever buffered.
    socket_.setMaxAllowedIncomingMessageSize(frameLimit + 1);
    socket_.setMaxAllowedIncomingFrameSize(frameLimit + 1);
    connect(&socket_, &QWebSocket::connected, this, [this] {
        open_ = true;
        frames_.wake();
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
    frames_.push(std::move(bytes));
}

void QtLiveSocket::ended() {
    if (frames_.ended())
        return;
    closeCode_ = open_ ? int(socket_.closeCode()) : 0;
    frames_.end();
}

QCoro::Task<bool> QtLiveSocket::open(QUrl url) {
    socket_.open(url);
    while (!open_ && !frames_.ended()) {
        QCoro::Task<> change = frames_.changed();
        co_await std::move(change);
    }
    co_return open_ && !frames_.ended();
}

bool QtLiveSocket::sendText(const QString& text) {
    if (!open_ || frames_.ended())
        return false;
    return socket_.sendTextMessage(text) == text.toUtf8().size();
}

QCoro::Task<std::optional<QByteArray>> QtLiveSocket::receive() {
    return frames_.next();
}

void QtLiveSocket::close(int code) {
    if (frames_.ended())
        return;
    socket_.close(QWebSocketProtocol::CloseCode(code));
    // A closed connection ends here: no frame after the close is taken.
    frames_.drop();
    frames_.end();
}
