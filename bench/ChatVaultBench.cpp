// The device-state file with 50,000 history entries: save and load through the vault, against writing
// and reading the same number of bytes plus one JSON parse of the document. Goal: at most 2×.
#include "AtomicFile.h"
#include "ChatVault.h"
#include "MemorySecretStore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

ChatDeviceState bigState() {
    ChatDeviceState state;
    state.identity = QByteArray(138, 'i');
    state.token = QStringLiteral("token-0123456789abcdef");
    state.device = QStringLiteral("device-1");
    state.user = 5;
    for (int i = 0; i < 50000; ++i)
        state.history.insert(
            QStringLiteral("%1:%2").arg(i / 100).arg(i),
            QByteArrayLiteral("{\"text\":\"a message of ordinary length, some forty bytes\"}"));
    return state;
}

double baseline = 0;

void BM_BytesAndParse(benchmark::State& state) {
    QTemporaryDir dir;
    const QByteArray document = bigState().document();
    const QString path = dir.filePath(QStringLiteral("plain.bin"));
    std::int64_t total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(document);
        out.close();
        QFile in(path);
        in.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(QJsonDocument::fromJson(in.readAll()).isObject());
        total += timer.nsecsElapsed();
    }
    baseline = double(total) / 1e9 / double(state.iterations());
}
BENCHMARK(BM_BytesAndParse)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_VaultSaveAndLoad(benchmark::State& state) {
    QTemporaryDir dir;
    MemorySecretStore secrets;
    const ChatDeviceState big = bigState();
    std::int64_t total = 0;
    for (auto _ : state) {
        // A vault of its own each time: the document is encoded anew, not reused from the last save.
        ChatVault vault(secrets, dir.path());
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(vault.save(QStringLiteral("1"), big));
        benchmark::DoNotOptimize(QCoro::waitFor(vault.load(QStringLiteral("1"))).history.size());
        total += timer.nsecsElapsed();
    }
    const double seconds = double(total) / 1e9 / double(state.iterations());
    state.counters["vs_bytes_and_parse"] = baseline > 0 ? seconds / baseline : 0;
}
BENCHMARK(BM_VaultSaveAndLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// What the vault's durable write costs beyond the baseline's plain one: the sealed file's bytes through
// AtomicFile (flushed to disk before the rename) against a plain write. Reported beside the ratio above,
// which includes it.
void BM_FlushShare(benchmark::State& state) {
    QTemporaryDir dir;
    const QByteArray sealed(bigState().document().size() + 28, 's');
    std::int64_t durable = 0;
    std::int64_t plain = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        AtomicFile::write(dir.filePath(QStringLiteral("durable.bin")), sealed, 0600);
        durable += timer.nsecsElapsed();
        timer.restart();
        QFile out(dir.filePath(QStringLiteral("plain.bin")));
        out.open(QIODevice::WriteOnly);
        out.write(sealed);
        out.close();
        plain += timer.nsecsElapsed();
    }
    state.counters["flush_ms"] = double(durable - plain) / 1e6 / double(state.iterations());
}
BENCHMARK(BM_FlushShare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
