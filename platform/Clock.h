#pragma once

#include <QDateTime>

// Wall-clock time, injected so that ages and deadlines can be tested with a fake.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};
