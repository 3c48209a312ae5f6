#pragma once

#include "FakeClock.h"
#include "Scheduler.h"

#include <QList>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <map>
#include <optional>

// Virtual time: actions wait until the test moves time on, and the fake clock moves with them, so a
// pause of minutes passes in microseconds. Actions run on their context's thread.
class FakeScheduler final : public Scheduler {
public:
    explicit FakeScheduler(FakeClock& clock)
        : clock_(clock) {}

    void after(std::chrono::milliseconds delay, QObject* context, std::function<void()> action) override {
        add(delay, std::chrono::milliseconds(0), context, std::move(action));
    }

    void every(std::chrono::milliseconds interval, QObject* context, std::function<void()> action) override {
        add(interval, interval, context, std::move(action));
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

    // The delays of the actions still waiting (whose context lives), counted from now, earliest first.
    QList<std::chrono::milliseconds> pendingDelays() const {
        QMutexLocker lock(&mutex_);
        QList<std::chrono::milliseconds> delays;
        for (const auto& [due, entry] : pending_)
            if (entry.context)
                delays.append(std::chrono::milliseconds(clock_.now().msecsTo(due.first)));
        return delays;
    }

    qsizetype repeatingCount() const {
        QMutexLocker lock(&mutex_);
        return std::count_if(pending_.begin(), pending_.end(), [](const auto& item) {
            return item.second.context && item.second.interval.count() > 0;
        });
    }

private:
    struct Entry {
        QPointer<QObject> context;
        std::function<void()> action;
        std::chrono::milliseconds interval{0}; // above 0: runs again after each run
    };

    void add(std::chrono::milliseconds delay, std::chrono::milliseconds interval, QObject* context,
             std::function<void()> action) {
        QMutexLocker lock(&mutex_);
        pending_.emplace(std::pair(clock_.now().addMSecs(delay.count()), sequence_++),
                         Entry{QPointer<QObject>(context), std::move(action), interval});
    }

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
            if (entry.context && entry.interval.count() > 0)
                pending_.emplace(std::pair(clock_.now().addMSecs(entry.interval.count()), sequence_++),
                                 entry);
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
