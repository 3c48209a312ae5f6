#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class Scheduler;
class VPNControl;

// What a helper call left behind: the error's user text when it threw, and the engine state read after.
struct HelperOutcome {
    std::optional<QString> error;
    bool running = false;
};

// Runs `call` (blocking exchanges with the helper) on a worker, then reads whether the engine runs.
// With `settleOn`, a call that did not throw is given that scheduler's settle time first, so the engine
// has started or stopped before it is read; after a failure the state is read at once. Resumes on the
// caller's thread. `call` must live until then (a named object of the caller, not a temporary).
QCoro::Task<HelperOutcome> callHelper(VPNControl& vpn, Scheduler* settleOn,
                                      const std::function<void()>& call);
