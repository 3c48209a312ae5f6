#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

// One web-socket connection of the messenger's live updates. Main thread. Frames come out in the order
// they arrived; once the connection ended, `receive` gives nothing and the end is told by the close code
// or, for a refused opening, the handshake's HTTP status.
class LiveSocket {
public:
    // The largest frame the messenger accepts; a longer one ends the connection.
    static constexpr qint64 frameLimit = 1048576;

    virtual ~LiveSocket() = default;

    // Connects; false when the connection did not open.
    virtual QCoro::Task<bool> open(QUrl url) = 0;
    // Queues a text frame; false when the connection is not open.
    virtual bool sendText(const QString& text) = 0;
    // The next frame's bytes (a text frame as UTF-8), or nothing once the connection ended.
    virtual QCoro::Task<std::optional<QByteArray>> receive() = 0;
    // Closes with `code` and no reason; a pending receive ends.
    virtual void close(int code) = 0;
    // The peer's close code, 0 when none came.
    virtual int closeCode() const = 0;
    // The HTTP status of a refused opening handshake, 0 when none.
    virtual int handshakeStatus() const = 0;
};

// Shared: a socket that is closing may outlive its connection's code until the close went out.
using LiveSocketFactory = std::function<std::shared_ptr<LiveSocket>()>;
