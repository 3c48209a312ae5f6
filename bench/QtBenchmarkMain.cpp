// The main of benchmarks that need Qt's application object (event loops, timers, the network); built with
// BENCH_WIDGETS, a widgets application drawing offscreen.
#include <benchmark/benchmark.h>
#ifdef BENCH_WIDGETS
#include <QApplication>
#else
#include <QCoreApplication>
#endif

int main(int argc, char** argv) {
#ifdef BENCH_WIDGETS
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
#else
    QCoreApplication application(argc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
