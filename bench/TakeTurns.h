#pragma once

#include <QElapsedTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <functional>

// One side of a comparison: the timed work, then an untimed check of what it did.
struct TimedStep {
    std::function<void()> run;
    std::function<bool()> succeeded;
    const char* failure; // reported when the check fails
};

// Runs the bare step and the measured one in turns, so both meet the machine in the same state, and
// reports their mean times ("bare_ms", "store_ms") and the ratio ("vs_bare").
inline void takeTurns(benchmark::State& state, const TimedStep& bare, const TimedStep& measured) {
    std::int64_t bareNs = 0;
    std::int64_t measuredNs = 0;
    const auto timed = [&state](const TimedStep& step, std::int64_t& total) {
        QElapsedTimer timer;
        timer.start();
        step.run();
        total += timer.nsecsElapsed();
        if (!step.succeeded())
            state.SkipWithError(step.failure);
    };
    for (auto _ : state) {
        timed(bare, bareNs);
        timed(measured, measuredNs);
    }
    const double runs = double(state.iterations());
    state.counters["bare_ms"] = double(bareNs) / 1e6 / runs;
    state.counters["store_ms"] = double(measuredNs) / 1e6 / runs;
    state.counters["vs_bare"] = double(measuredNs) / double(std::max<std::int64_t>(bareNs, 1));
}
