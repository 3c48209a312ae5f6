// The chooser's selection over 100,000 cloud items with 1,000 excluded folders: the tree built, the sums,
// and every row's state, against a bare sort of the same paths. A row's state that scanned the excluded
// set would cost 1,000 comparisons a row and miss the goal of 3× by far.
#include "SyncSelection.h"

#include <QElapsedTimer>
#include <QStringList>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

// 100 top folders × 10 subfolders × 99 files, and the 1,000 subfolders as items of their own.
const SyncListing& listing() {
    static const SyncListing items = [] {
        SyncListing out;
        for (int a = 0; a < 100; ++a) {
            for (int b = 0; b < 10; ++b) {
                const QString folder = QStringLiteral("Folder %1/Sub %2").arg(a).arg(b);
                out.insert(folder, SyncItem{true, 0, 0, {}});
                for (int f = 0; f < 99; ++f)
                    out.insert(folder + QStringLiteral("/file %1.txt").arg(f),
                               SyncItem{false, 1000 + f, 0, {}});
            }
        }
        return out;
    }();
    return items;
}

// One file excluded in each subfolder, so every folder of the tree shows mixed.
QSet<QString> excluded() {
    QSet<QString> out;
    for (int a = 0; a < 100; ++a) {
        for (int b = 0; b < 10; ++b)
            out.insert(QStringLiteral("Folder %1/Sub %2/file 7.txt").arg(a).arg(b));
    }
    return out;
}

double baselineSeconds = 0;

void BM_BareSort(benchmark::State& state) {
    std::int64_t total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QStringList paths = listing().keys();
        std::sort(paths.begin(), paths.end());
        benchmark::DoNotOptimize(paths.data());
        total += timer.nsecsElapsed();
    }
    baselineSeconds = double(total) / 1e9 / double(state.iterations());
}
BENCHMARK(BM_BareSort)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_Selection(benchmark::State& state) {
    const QSet<QString> ex = excluded();
    std::int64_t total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const SyncSelection selection(listing(), ex);
        const SyncSelection::Sums sums = selection.sums();
        int mixed = 0;
        for (std::size_t i = 1; i < selection.nodeCount(); ++i)
            mixed += selection.state(int(i)) == SyncSelection::State::Mixed;
        benchmark::DoNotOptimize(sums.kept);
        benchmark::DoNotOptimize(mixed);
        total += timer.nsecsElapsed();
    }
    const double seconds = double(total) / 1e9 / double(state.iterations());
    state.counters["vs_bare_sort"] = baselineSeconds > 0 ? seconds / baselineSeconds : 0;
}
BENCHMARK(BM_Selection)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
