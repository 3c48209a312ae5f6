#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <functional>
#include <numeric>
#include <vector>

// One side of a comparison: the timed work, then an untimed check of what it did.
struct TimedStep {
    std::function<void()> run;
    std::function<bool()> succeeded;
    const char* failure; // reported when the check fails
};

// Runs the bare step and the measured one in turns, so both meet the machine in the same state, and
// reports their mean times ("bare_ms", "store_ms") and ratio ("vs_bare"), and the same of their
// medians ("bare_med_ms", "store_med_ms", "med_vs_bare"), which a few runs stalled on loopback (a
// delayed acknowledgement costs 40 ms) do not sway. With a `settle` time, each step starts only after
// that long untimed, so what a fake server still does after its reply to one step (freeing a large
// body) is not charged to the next.
inline void takeTurns(benchmark::State& state, const TimedStep& bare, const TimedStep& measured,
                      std::chrono::milliseconds settle = std::chrono::milliseconds(0)) {
    std::vector<double> bareMs;
    std::vector<double> measuredMs;
    const auto timed = [&state, settle](const TimedStep& step, std::vector<double>& times) {
        if (settle.count() > 0) {
            QThread::msleep(static_cast<unsigned long>(settle.count()));
            QCoreApplication::processEvents();
        }
        QElapsedTimer timer;
        timer.start();
        step.run();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!step.succeeded())
            state.SkipWithError(step.failure);
    };
    for (auto _ : state) {
        timed(bare, bareMs);
        timed(measured, measuredMs);
    }
    const auto mean = [](const std::vector<double>& times) {
        return std::accumulate(times.cbegin(), times.cend(), 0.0) / double(std::max<size_t>(times.size(), 1));
    };
    const auto median = [](std::vector<double> times) {
        if (times.empty())
            return 0.0;
        std::sort(times.begin(), times.end());
        const size_t middle = times.size() / 2;
        return times.size() % 2 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
    };
    state.counters["bare_ms"] = mean(bareMs);
    state.counters["store_ms"] = mean(measuredMs);
    state.counters["vs_bare"] = mean(measuredMs) / std::max(mean(bareMs), 1e-9);
    state.counters["bare_med_ms"] = median(bareMs);
    state.counters["store_med_ms"] = median(measuredMs);
    state.counters["med_vs_bare"] = median(measuredMs) / std::max(median(bareMs), 1e-9);
}
