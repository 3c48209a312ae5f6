/*
 * Keeps a single time behind a mutex, so a test can move it while other threads read it.
 */
#pragma once

#include "Clock.h"

#include <QMutex>
#include <QMutexLocker>

// A wall clock that moves only when the test says so.
class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC))
        : now_(std::move(start)) {}

    QDateTime now() const override {
        QMutexLocker lock(&mutex_);
        return now_;
    }
    void set(const QDateTime& time) {
        QMutexLocker lock(&mutex_);
        now_ = time;
    }
    // A negative count moves the clock back; advance(90) from the default start gives 12:01:30.
    void advance(qint64 seconds) {
        QMutexLocker lock(&mutex_);
        now_ = now_.addSecs(seconds);
    }

private:
    mutable QMutex mutex_;
    QDateTime now_;
};
