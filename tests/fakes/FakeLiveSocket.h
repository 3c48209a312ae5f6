#pragma once

#include "LiveFrames.h"
#include "LiveSocket.h"

#include <QStringList>

// A live connection the test drives: it pushes frames, ends the connection with a close code or refuses
// the opening with an HTTP status, and reads what the client sent and how it closed.
class FakeLiveSocket final : public LiveSocket {
public:
    QUrl url;
    int refuseWith = 0; // above 0: the opening fails with this HTTP status
    QStringList sent;
    int closedWith = 0; // the client's close code, 0 while it did not close

    QCoro::Task<bool> open(QUrl address) override {
        url = address;
        if (refuseWith > 0) {
            frames_.end();
            co_return false;
        }
        co_return true;
    }
    bool sendText(const QString& text) override {
        if (frames_.ended())
            return false;
        sent.append(text);
        return true;
    }
    QCoro::Task<std::optional<QByteArray>> receive() override { return frames_.next(); }
    void close(int code) override {
        if (closedWith == 0 && !peerClosed_)
            closedWith = code;
        frames_.end();
    }
    int closeCode() const override { return peerCode_; }
    int handshakeStatus() const override { return refuseWith; }

    void push(const QByteArray& frame) { frames_.push(frame); }
    // The server closes with `code`.
    void peerClose(int code) {
        peerCode_ = code;
        peerClosed_ = true;
        frames_.end();
    }
    bool ended() const { return frames_.ended(); }

private:
    LiveFrames frames_;
    bool peerClosed_ = false;
    int peerCode_ = 0;
};
