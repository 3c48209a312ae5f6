#pragma once

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <type_traits>

namespace OnWorkerDetail {

// What a worker hands back: its value, or the exception it threw, carried as it was. (QtConcurrent
// would wrap an exception that is not a QException, and the caller would lose its text.)
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
};

template <>
struct Outcome<void> {
    std::exception_ptr error;
};

} // namespace OnWorkerDetail

// Runs blocking work (helper exchanges, installs, pings, file walks) on `pool` and resumes the awaiting
// coroutine on its own thread with the result, or rethrows what the work threw, unchanged. The work
// must not touch objects of the awaiting thread; the caller re-checks its state after the wait.
template <typename Work>
QCoro::Task<std::invoke_result_t<Work>> onWorker(Work work,
                                                 QThreadPool* pool = QThreadPool::globalInstance()) {
    using T = std::invoke_result_t<Work>;
    using Outcome = OnWorkerDetail::Outcome<T>;
    // Named, not awaited as a temporary: g++ 12 destroys a closure temporary of a co_await expression
    // twice, and this one owns the work. For the same reason a caller passes a named work, or one that
    // captures by reference, never a lambda with captured values written inside its co_await.
    QFuture<Outcome> running = QtConcurrent::run(pool, [work = std::move(work)]() mutable {
        Outcome result;
        try {
            if constexpr (std::is_void_v<T>)
                work();
            else
                result.value.emplace(work());
        } catch (...) {
            result.error = std::current_exception();
        }
        return result;
    });
    const Outcome outcome = co_await running;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>)
        co_return *outcome.value;
}
