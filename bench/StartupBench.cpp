// Cold start to the first painted main window, signed in against the demo portal, alternating with a bare
// window of one label started the same way: each start is a new process of the probe, timed from its
// launch to the "painted" line it writes.
#include "DemoStart.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Seconds from launching the probe to its first paint; the probe's exit is waited for outside that time.
double start(const std::vector<std::string>& args) {
    const auto begin = std::chrono::steady_clock::now();
    Child probe(args);
    if (probe.line() != "painted")
        throw std::runtime_error("the probe did not paint");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    probe.wait();
    return seconds;
}

void BM_StartToFirstPaint(benchmark::State& state) {
    static Demo demo("velmora-startup", VELMORA_DEMO_PORTAL, STARTUP_PROBE);
    double app = 0;
    double bare = 0;
    for (auto _ : state) {
        const double a = start({STARTUP_PROBE});
        bare += start({STARTUP_PROBE, "--bare"});
        app += a;
        state.SetIterationTime(a);
    }
    const double n = double(state.iterations());
    state.counters["app_ms"] = 1000 * app / n;
    state.counters["bare_ms"] = 1000 * bare / n;
    state.counters["ratio"] = app / bare;
}
BENCHMARK(BM_StartToFirstPaint)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
