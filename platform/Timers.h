#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>

// Pauses and repeating timers of model code, injected so that tests run them in virtual time. Work runs
// on the thread of `context`, and never once `context` is gone.
class Timers {
public:
    virtual ~Timers() = default;
    // Runs `work` once after `delay`.
    virtual void after(std::chrono::milliseconds delay, QObject* context, std::function<void()> work) = 0;
    // Runs `work` every `interval` until `context` is gone.
    virtual void every(std::chrono::milliseconds interval, QObject* context, std::function<void()> work) = 0;
};

// Timers on the Qt event loop.
class QtTimers final : public Timers {
public:
    void after(std::chrono::milliseconds delay, QObject* context, std::function<void()> work) override {
        QTimer::singleShot(delay, context, std::move(work));
    }
    void every(std::chrono::milliseconds interval, QObject* context, std::function<void()> work) override {
        auto* timer = new QTimer(context);
        timer->setInterval(interval);
        QObject::connect(timer, &QTimer::timeout, context, std::move(work));
        timer->start();
    }
};
