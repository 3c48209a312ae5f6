#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QPromise>
#include <memory>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <utility>

// What a live connection received, in order, and its end, for the one reader that waits on it.
class LiveFrames {
public:
    void push(QByteArray frame) {
        frames_.append(std::move(frame));
        wake();
    }
    // No frame comes after the end; those already here are still read unless dropped.
    void end() {
        ended_ = true;
        wake();
    }
    void drop() { frames_.clear(); }
    bool ended() const { return ended_; }

    // Lets the waiting reader look again: a frame, the end, or some other change of the connection.
    void wake() {
        if (const std::shared_ptr<QPromise<void>> waiter = std::exchange(waiter_, nullptr))
            waiter->finish();
    }
    // Returns at the next wake().
    QCoro::Task<> changed() {
        auto waiter = std::make_shared<QPromise<void>>();
        waiter->start();
        waiter_ = waiter;
        QFuture<void> done = waiter->future();
        co_await done;
    }
    // The next frame, or none once the connection ended with nothing left to read.
    QCoro::Task<std::optional<QByteArray>> next() {
        while (frames_.isEmpty() && !ended_) {
            QCoro::Task<> change = changed();
            co_await std::move(change);
        }
        if (frames_.isEmpty())
            co_return std::nullopt;
        co_return frames_.takeFirst();
    }

private:
    QList<QByteArray> frames_;
    bool ended_ = false;
    std::shared_ptr<QPromise<void>> waiter_;
};
