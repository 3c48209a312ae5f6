#include "Scheduler.h"

#include <QTimer>
#include <memory>

namespace {

struct SleepAwaiter {
    Scheduler* scheduler;
    std::chrono::milliseconds delay;
    // Lives on the awaiting thread, owned by the sleeping frame: when the frame goes, the wake-up goes
    // with it.
    QObject* context;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        scheduler->after(delay, context, [handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
};

} // namespace

QCoro::Task<> Scheduler::sleep(std::chrono::milliseconds delay) {
    // The context lives in this frame, not in the awaiter: g++ 12 destroys an awaiter made inside the
    // co_await expression twice.
    const std::unique_ptr<QObject> context = std::make_unique<QObject>();
    co_await SleepAwaiter{this, delay, context.get()};
}

void SystemScheduler::after(std::chrono::milliseconds delay, QObject* context, std::function<void()> action) {
    QTimer::singleShot(delay, context, std::move(action));
}

void SystemScheduler::every(std::chrono::milliseconds interval, QObject* context,
                            std::function<void()> action) {
    auto* timer = new QTimer(context);
    timer->setInterval(interval);
    QObject::connect(timer, &QTimer::timeout, context, std::move(action));
    timer->start();
}
