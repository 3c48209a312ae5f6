#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <qcoro/qcorotask.h>

// Timers and pauses, injected so that waits of seconds or minutes run in virtual time under test.
class Scheduler {
public:
    virtual ~Scheduler() = default;

    // Runs `action` once, on the thread of `context`, after `delay`; not at all when `context` is gone
    // by then.
    virtual void after(std::chrono::milliseconds delay, QObject* context, std::function<void()> action) = 0;

    // Resumes the awaiting coroutine on its own thread, which needs an event loop, after `delay`.
    QCoro::Task<> sleep(std::chrono::milliseconds delay);
};

// Real time, on Qt's timers.
class SystemScheduler final : public Scheduler {
public:
    void after(std::chrono::milliseconds delay, QObject* context, std::function<void()> action) override;
};
