// The device-state file with 50,000 history entries: save and load through the vault, against writing
// and reading the same number of bytes plus one JSON parse of the document, and against the same with the
// write made durable as the vault's is (flushed to disk). Goal: at most 1.5× the durable baseline.
#include "AtomicFile.h"
#include "ChatVault.h"
#include "MemorySecretStore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <unistd.h>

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

// The document as it would be read back, padded with white space to the sealed file's size, written and
// flushed to disk; then read and parsed.
std::int64_t durableBytesAndParse(const QString& path, const QByteArray& padded) {
    QElapsedTimer timer;
    timer.start();
    // A new file each time, as the vault's temporary one is.
    QFile::remove(path);
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(padded);
    out.flush();
    ::fsync(out.handle());
    out.close();
    QFile in(path);
    in.open(QIODevice::ReadOnly);
    benchmark::DoNotOptimize(QJsonDocument::fromJson(in.readAll()).isObject());
    return timer.nsecsElapsed();
}

void BM_VaultSaveAndLoad(benchmark::State& state) {
    QTemporaryDir dir;
    MemorySecretStore secrets;
    const ChatDeviceState big = bigState();
    const QByteArray padded = big.document() + QByteArray(28, ' ');
    std::int64_t total = 0;
    std::int64_t durable = 0;
    for (auto _ : state) {
        // The durable baseline beside each save, so both meet the disk in the same mood.
        durable += durableBytesAndParse(dir.filePath(QStringLiteral("durable.bin")), padded);
        // A vault of its own each time: nothing of the last save is reused.
        ChatVault vault(secrets, dir.path());
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(vault.save(QStringLiteral("1"), big));
        benchmark::DoNotOptimize(QCoro::waitFor(vault.load(QStringLiteral("1"))).history.size());
        const std::int64_t elapsed = timer.nsecsElapsed();
        state.SetIterationTime(double(elapsed) / 1e9);
        total += elapsed;
    }
    const double iterations = double(state.iterations());
    const double seconds = double(total) / 1e9 / iterations;
    const double durableSeconds = double(durable) / 1e9 / iterations;
    state.counters["vs_bytes_and_parse"] = baseline > 0 ? seconds / baseline : 0;
    state.counters["durable_ms"] = durableSeconds * 1e3;
    state.counters["vs_durable"] = seconds / durableSeconds;
}
// The time shown is the vault's alone (manual time), the baselines' beside it as counters.
BENCHMARK(BM_VaultSaveAndLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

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
