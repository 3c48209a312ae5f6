#pragma once

#include "FakeClock.h"
#include "Scheduler.h"

#include <QMutex>
#include <QPointer>
#include <QThread>
#include <map>

// Virtual time: actions wait until the test moves time on, and the fake clock moves with them, so a
// pause of minutes passes in microseconds. Actions run on their context's thread.
class FakeScheduler final : public Scheduler {
public:
    explicit FakeScheduler(FakeClock& clock)
        : clock_(clock) {}

    void after(std::chrono::milliseconds delay, QObject* context, std::function<void()> action) override {
        QMutexLocker lock(&mutex_);
        pending_.emplace(std::pair(clock_.now().addMSecs(delay.count()), sequence_++),
                         Entry{QPointer<QObject>(context), std::move(action)});
    }

    // Moves time on by `by`, running every action that falls due on the way, in order.
    void advance(std::chrono::milliseconds by) {
        const QDateTime until = clock_.now().addMSecs(by.count());
        while (runNext(until)) {
        }
        clock_.set(until);
    }

    // Jumps to the earliest waiting action and runs it; false when nothing waits.
    bool runNext() { return runNext(std::nullopt); }

    qsizetype pending() const {
        QMutexLocker lock(&mutex_);
        return qsizetype(pending_.size());
    }

private:
    struct Entry {
        QPointer<QObject> context;
        std::function<void()> action;
    };

    bool runNext(const std::optional<QDateTime>& until) {
        Entry entry;
        {
            QMutexLocker lock(&mutex_);
            if (pending_.empty() || (until && pending_.begin()->first.first > *until))
                return false;
            auto node = pending_.extract(pending_.begin());
            if (node.key().first > clock_.now())
                clock_.set(node.key().first);
            entry = std::move(node.mapped());
        }
        QObject* context = entry.context.data();
        if (!context)
            return true;
        if (context->thread() == QThread::currentThread())
            entry.action();
        else
            QMetaObject::invokeMethod(context, std::move(entry.action), Qt::QueuedConnection);
        return true;
    }

    FakeClock& clock_;
    mutable QMutex mutex_;
    quint64 sequence_ = 0;
    std::map<std::pair<QDateTime, quint64>, Entry> pending_;
};
