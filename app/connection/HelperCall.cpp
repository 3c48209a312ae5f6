// A blocking helper call off the main thread, then the engine state read back.
#include "HelperCall.h"

#include "OnWorker.h"
#include "Scheduler.h"
#include "VPNControl.h"
#include "VPNError.h"

using namespace std::chrono_literals;

namespace {

// Between a successful connect or disconnect and the read-back of the engine state.
constexpr std::chrono::milliseconds settleTime = 1200ms;

} // namespace

QCoro::Task<HelperOutcome> callHelper(VPNControl& vpn, Scheduler* settleOn,
                                      const std::function<void()>& call) {
    HelperOutcome outcome;
    try {
        // Captures by reference only: a copy of it may be destroyed twice inside the co_await (g++ 12).
        const auto work = [&call] { call(); };
        co_await onWorker(work);
    } catch (const VPNError& error) {
        outcome.error = error.text();
    }
    if (!outcome.error && settleOn)
        co_await settleOn->sleep(settleTime);
    const auto read = [&vpn] { return vpn.isRunning(); };
    outcome.running = co_await onWorker(read);
    co_return outcome;
}
