#pragma once

#include "HttpTransport.h"
#include "TaskHandle.h"

#include <QObject>
#include <QPointer>
#include <chrono>
#include <coroutine>
#include <memory>
#include <qcoro/qcorotask.h>

class Scheduler;

// A model flow that the user can stop: the bot sign-in, the Telegram linking. cancel() ends a pause at
// once and cancels the request in flight (whose failure then reads as a transfer error, as any broken
// transfer does); the flow itself checks at its own points. Main thread.
class CancellableFlow {
public:
    // Thrown by the checks and by a pause that the cancel ended.
    struct Cancelled {};

    explicit CancellableFlow(Scheduler& scheduler);

    void cancel();
    bool isCancelled() const { return state_->cancelled; }
    // Throws Cancelled once cancelled.
    void check() const;
    // Waits `delay` on the scheduler, or until cancelled; throws Cancelled then. Resumes on the main
    // thread on a later turn of the event loop, even when the cancel comes from within the flow's caller.
    QCoro::Task<> pause(std::chrono::milliseconds delay, QObject* context);
    // Carried by the flow's requests, so a cancel breaks the one in flight.
    std::shared_ptr<HttpCancelToken> token() const { return state_->token; }
    // The handle the model keeps for the running flow.
    TaskHandle handle() const;

private:
    struct State {
        bool cancelled = false;
        std::shared_ptr<HttpCancelToken> token = std::make_shared<HttpCancelToken>();
        std::coroutine_handle<> waiting; // the pause in progress
        QPointer<QObject> context;
    };
    // The awaiter of a pause: a named local of the pause (GCC mishandles temporaries in co_await).
    struct Wait {
        std::shared_ptr<State> state;
        bool await_ready() const { return state->cancelled; }
        void await_suspend(std::coroutine_handle<> handle) { state->waiting = handle; }
        void await_resume() const {}
    };
    static void cancel(const std::shared_ptr<State>& state);
    // Resumes the waiting pause, if any, on a later turn.
    static void wake(const std::shared_ptr<State>& state);

    Scheduler& scheduler_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};
