#pragma once

#include "LiveFrames.h"
#include "LiveSocket.h"

#include <QObject>
#include <QWebSocket>

// LiveSocket on QWebSocket.
class QtLiveSocket final : public QObject, public LiveSocket {
    Q_OBJECT
public:
    // A socket whose last owner lets it finish its close handshake before it goes.
    static std::shared_ptr<LiveSocket> make();
    ~QtLiveSocket() override;

    QCoro::Task<bool> open(QUrl url) override;
    bool sendText(const QString& text) override;
    QCoro::Task<std::optional<QByteArray>> receive() override;
    void close(int code) override;
    int closeCode() const override { return closeCode_; }
    int handshakeStatus() const override { return handshakeStatus_; }

    // The HTTP status a refused handshake reports: Qt gives it only inside its error text.
    static int statusFromError(const QString& errorText);

private:
    QtLiveSocket();
    void arrived(QByteArray bytes);
    void ended();

    QWebSocket socket_;
    LiveFrames frames_; // also what open() waits on
    bool open_ = false;
    int closeCode_ = 0;
    int handshakeStatus_ = 0;
};
