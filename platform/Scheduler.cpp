#include "Scheduler.h"

#include <QTimer>
#include <memory>

namespace {

struct SleepAwaiter {
    Scheduler* scheduler;
    std::chrono::milliseconds delay;
    // Lives on the awaiting thread; when the coroutine's frame goes, the wake-up goes with it.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        scheduler->after(delay, context.get(), [handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
};

} // namespace

QCoro::Task<> Scheduler::sleep(std::chrono::milliseconds delay) {
    co_await SleepAwaiter{this, delay};
}

void SystemScheduler::after(std::chrono::milliseconds delay, QObject* context, std::function<void()> action) {
    QTimer::singleShot(delay, context, std::move(action));
}
