// The update download of a 200 MB package from a loopback server (download, size and digest checks,
// move into Downloads, hand-over), against a bare QNetworkAccessManager download of the same package
// into a file with its SHA-256, in one run; and how far resident memory rises during each.
#include "ModelHarness.h"
#include "ResidentMemory.h"
#include "Sha256.h"
#include "StreamingHttpServer.h"
#include "VelmoraModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <benchmark/benchmark.h>

namespace {

constexpr qint64 packageSize = 200'000'000;
const QString packagePath = QStringLiteral("/downloads/VelmoraHub-bench.deb");

struct Fixture : ModelHarness {
    Fixture() {
        // HOME and XDG_CONFIG_HOME lead Qt's standard paths into the temporary folder, so
        // Downloads resolves inside it. Without this the download benchmark would write to the
        // user's own Downloads, and its check for an empty folder would depend on what already
        // lies there.
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
        ServiceOrigins origins;
        origins.portal = QUrl(server.origin());
        Service::configure(origins);
        Sha256 digest;
        // The digest is fed piece by piece, so the 200 MB body never has to exist in memory as a
        // whole just to learn the expected value.
        StreamingHttpServer::forEachPiece(packageSize,
                                          [&](const char* data, qint64 n) { digest.add(data, n); });
        expected = digest.hex();
    }

    StreamingHttpServer server{packagePath, packageSize};
    QTemporaryDir home;
    QString expected;
};

// Built on the first call and shared by both benchmarks. Each calls it before its timed loop, so
// hashing the package and setting up the server stay out of the times.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// Runs one measured download and records how far resident memory rose above where it started.
template <typename Download>
void measure(benchmark::State& state, Download download) {
    // The largest growth of all runs is kept, not the mean, so a single run that buffers the
    // package still shows.
    qint64 growth = 0;
    for (auto _ : state) {
        bool ok = false;
        growth = std::max(growth, ResidentMemory::growthDuring([&] { ok = download(); }));
        if (!ok)
            state.SkipWithError("the download failed");
    }
    // Decimal megabytes: a download that held the whole 200,000,000-byte package in memory would
    // add about 200 here.
    state.counters["peak_rss_growth_MB"] = double(growth) / 1e6;
    state.SetBytesProcessed(state.iterations() * packageSize);
}

// Seconds per bare download, left for BM_DownloadUpdate to divide by. Benchmarks run in the order
// they are registered, so the bare one must stay registered first; zero means it has not run.
double bareSeconds = 0;

void BM_BareNetworkAccessManager(benchmark::State& state) {
    Fixture& f = fixture();
    QNetworkAccessManager manager;
    const QUrl url = Service::base().resolved(QUrl(packagePath));
    const auto started = std::chrono::steady_clock::now();
    measure(state, [&] {
        QTemporaryFile file;
        if (!file.open())
            return false;
        Sha256 digest;
        QNetworkReply* reply = manager.get(QNetworkRequest(url));
        // Each piece is written and hashed as it arrives, which keeps the reply's buffer small and
        // makes the bare memory figure a fair floor.
        QObject::connect(reply, &QNetworkReply::readyRead, [&] {
            const QByteArray piece = reply->readAll();
            file.write(piece);
            digest.add(piece.constData(), piece.size());
        });
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        // Takes whatever is still buffered when the reply finishes; an empty rest changes neither
        // the file nor the digest.
        const QByteArray rest = reply->readAll();
        file.write(rest);
        digest.add(rest.constData(), rest.size());
        reply->deleteLater();
        // The reply's error is not consulted: a transfer cut short or altered shows in the size or
        // the digest.
        return file.size() == packageSize && digest.hex() == f.expected;
    });
    bareSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() /
                  double(state.iterations());
}
BENCHMARK(BM_BareNetworkAccessManager)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_DownloadUpdate(benchmark::State& state) {
    Fixture& f = fixture();
    DesktopSettings settings;
    settings.ok = true;
    settings.updateUrl = QStringLiteral("https://127.0.0.1") + packagePath;
    settings.updateSha256 = f.expected;
    f.model.remoteSettings.set(settings);
    // Must come after fixture(), which moves HOME; asked earlier, this would name the real
    // Downloads folder.
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const auto started = std::chrono::steady_clock::now();
    measure(state, [&] {
        // Emptied before each run, so that a size of 1 below means exactly one hand-over by this
        // run.
        f.seams.urls.opened.clear();
        f.model.downloadUpdate();
        while (f.model.isUpdating())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const bool ok = f.model.updateError().isEmpty() && f.seams.urls.opened.size() == 1;
        // The package is removed before the folder is checked: what remains would be a leftover of
        // the download itself, and the next run starts from an empty folder again.
        if (ok)
            QFile::remove(f.seams.urls.opened.first().toLocalFile());
        return ok && QDir(downloads).isEmpty();
    });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() /
                           double(state.iterations());
    // Left out when the bare benchmark was filtered away, as there is nothing to divide by.
    if (bareSeconds > 0)
        state.counters["time_vs_bare"] = seconds / bareSeconds;
}
BENCHMARK(BM_DownloadUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
