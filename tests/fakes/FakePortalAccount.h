#pragma once

#include "PortalAccount.h"

#include <QList>
#include <coroutine>
#include <memory>
#include <optional>

// A portal account that answers when the test says: every call waits until the test answers it, so a
// store test can look at the store between a call and its reply, change the account meanwhile, or drop
// the store. No HTTP.
class FakePortalAccount final : public PortalAccount {
public:
    struct Call {
        QString path;
        QString method;
        std::optional<QJsonObject> body;
    };

    FakePortalAccount() { isAuthenticated.set(true); }

    QCoro::Task<PortalResult> portalCall(QString path, QString method,
                                         std::optional<QJsonObject> body) override {
        calls_.append({path, method, body});
        Wait<PortalResult> wait{std::make_shared<Pending<PortalResult>>()};
        portalWaits_.append(wait.pending);
        co_return co_await wait;
    }

    using PortalAccount::nativeFile;
    QCoro::Task<NativeFileResult> nativeFile(QString path) override {
        calls_.append({path, QStringLiteral("GET"), std::nullopt});
        Wait<NativeFileResult> wait{std::make_shared<Pending<NativeFileResult>>()};
        fileWaits_.append(wait.pending);
        co_return co_await wait;
    }

    // Every call so far, in order.
    const QList<Call>& calls() const { return calls_; }
    // Calls still waiting for their answer.
    qsizetype waiting() const { return portalWaits_.size() + fileWaits_.size(); }

    // Answers the oldest waiting portal call (or download); its caller goes on before this returns.
    void answer(PortalResult result) { portalWaits_.takeFirst()->give(std::move(result)); }
    void answerFile(NativeFileResult result) { fileWaits_.takeFirst()->give(std::move(result)); }

    // A sign-in or sign-out as the stores see it.
    void changeAccount() { setAuthGeneration(nativeAccountGeneration() + 1); }

private:
    // One call's answer, and the coroutine waiting for it.
    template <typename T>
    struct Pending {
        std::optional<T> result;
        std::coroutine_handle<> waiter;

        void give(T value) {
            result = std::move(value);
            if (waiter)
                std::exchange(waiter, {}).resume();
        }
    };

    // The awaiter, a named local of the waiting call (GCC mishandles temporaries in co_await); it may be
    // copied, so it only points at the shared answer.
    template <typename T>
    struct Wait {
        std::shared_ptr<Pending<T>> pending;

        bool await_ready() const { return pending->result.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) { pending->waiter = handle; }
        T await_resume() { return std::move(*pending->result); }
    };

    QList<Call> calls_;
    QList<std::shared_ptr<Pending<PortalResult>>> portalWaits_;
    QList<std::shared_ptr<Pending<NativeFileResult>>> fileWaits_;
};
