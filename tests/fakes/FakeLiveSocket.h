#pragma once

#include "LiveSocket.h"

#include <QFuture>
#include <QPromise>
#include <QStringList>
#include <qcoro/qcorofuture.h>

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
            ended_ = true;
            co_return false;
        }
        co_return true;
    }
    bool sendText(const QString& text) override {
        if (ended_)
            return false;
        sent.append(text);
        return true;
    }
    QCoro::Task<std::optional<QByteArray>> receive() override {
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
    void close(int code) override {
        if (closedWith == 0 && !peerClosed_)
            closedWith = code;
        end();
    }
    int closeCode() const override { return peerCode_; }
    int handshakeStatus() const override { return refuseWith; }

    void push(const QByteArray& frame) {
        frames_.append(frame);
        wake();
    }
    // The server closes with `code`.
    void peerClose(int code) {
        peerCode_ = code;
        peerClosed_ = true;
        end();
    }
    bool ended() const { return ended_; }

private:
    void end() {
        ended_ = true;
        wake();
    }
    void wake() {
        if (const std::shared_ptr<QPromise<void>> waiter = std::exchange(waiter_, nullptr))
            waiter->finish();
    }

    QList<QByteArray> frames_;
    bool ended_ = false;
    bool peerClosed_ = false;
    int peerCode_ = 0;
    std::shared_ptr<QPromise<void>> waiter_;
};
