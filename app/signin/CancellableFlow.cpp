#include "CancellableFlow.h"

#include "Scheduler.h"

#include <QPointer>

CancellableFlow::CancellableFlow(Scheduler& scheduler)
    : scheduler_(scheduler) {}

void CancellableFlow::cancel() {
    cancel(state_);
}

void CancellableFlow::cancel(const std::shared_ptr<State>& state) {
    if (state->cancelled)
        return;
    state->cancelled = true;
    state->token->cancel();
    wake(state);
}

void CancellableFlow::check() const {
    if (state_->cancelled)
        throw Cancelled{};
}

TaskHandle CancellableFlow::handle() const {
    // The handle may outlive the flow object; it keeps the state, not the flow.
    return TaskHandle([state = state_] { cancel(state); });
}

void CancellableFlow::wake(const std::shared_ptr<State>& state) {
    if (!state->waiting)
        return;
    const std::coroutine_handle<> waiting = std::exchange(state->waiting, {});
    QMetaObject::invokeMethod(
        state->context, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<> CancellableFlow::pause(std::chrono::milliseconds delay, QObject* context) {
    check();
    const std::shared_ptr<State> state = state_;
    state->context = context;
    // The timer may fire after a cancel has already woken the pause; then there is nothing to wake.
    scheduler_.after(delay, context, [state] { wake(state); });
    Wait wait{state};
    co_await wait;
    if (state->cancelled)
        throw Cancelled{};
}
