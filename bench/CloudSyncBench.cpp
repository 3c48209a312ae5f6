// The folder sync against a loopback fake cloud. A pass with nothing to do over 100,000 files in 5,000
// folders, against what any such pass must at least do: list the folder (find) and parse the cloud's
// tree reply (a bare QJsonDocument). The first such pass after an upgrade from a state file that kept
// only sizes and times, which must read no file's bytes either. And passes that upload 1,000 and 10,000
// edited files, whose cost per file should not grow with their number.
#include "BytesRead.h"
#include "Clock.h"
#include "CloudSync.h"
#include "CookieStore.h"
#include "FakeCloud.h"
#include "FakePortal.h"
#include "FakeUrlOpener.h"
#include "HttpTransport.h"
#include "MemoryUserDefaults.h"
#include "Scheduler.h"
#include "SyncKeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

const QByteArray cookie = "velmoravpn_session=cloud-session";

// A signed-in engine over a folder of its own under the temporary folder, removed with it.
struct World {
    World() {
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
        QDir().mkpath(root());
        defaults.setString(SyncKeys::folder, root());
        sync.setAccount(1);
        QNetworkCookie session("velmoravpn_session", "cloud-session");
        session.setDomain(QStringLiteral("127.0.0.1"));
        session.setPath(QStringLiteral("/"));
        session.setSecure(true);
        QEventLoop loop;
        [](CookieStore& store, QNetworkCookie c, QEventLoop& l) -> QCoro::Task<> {
            co_await store.setCookie(c);
            l.quit();
        }(cookies, session, loop);
        loop.exec();
    }

    QString root() const { return dir.filePath(QStringLiteral("Velmora Cloud")); }

    // A file of the same bytes on both sides.
    void put(const QString& relative, const QByteArray& bytes, bool inCloud = true) {
        const QByteArray path = QFile::encodeName(root() + u'/' + relative);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t written = ::write(fd, bytes.constData(), size_t(bytes.size()));
            ::close(fd);
        }
        if (inCloud)
            cloud.putFile(relative, bytes);
    }

    void pass() {
        QEventLoop loop;
        sync.enqueue([&] {
            sync.pass();
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
    }

    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/cloudsync-bench-XXXXXX")};
    FakePortal portal;
    FakeCloud cloud{portal.server};
    MemoryUserDefaults defaults;
    CookieStore cookies{dir.filePath(QStringLiteral("cookies.json"))};
    HttpTransport transport;
    SystemClock clock;
    SystemScheduler scheduler;
    FakeUrlOpener opener;
    CloudSync sync{CloudSyncServices{defaults, cookies, transport, clock, scheduler, opener}};
};

std::unique_ptr<World> large;

// 5,000 folders (50 with 99 inside each), 20 files in every one: 100,000 files, all in step. Made once
// for the two benchmarks that use it; the second removes it.
World& largeTree() {
    if (large)
        return *large;
    large = std::make_unique<World>();
    for (int top = 0; top < 50; ++top) {
        const QString folder = QStringLiteral("d%1").arg(top, 2, 10, QChar(u'0'));
        QStringList folders{folder};
        for (int sub = 0; sub < 99; ++sub)
            folders << folder + QStringLiteral("/s%1").arg(sub, 2, 10, QChar(u'0'));
        for (const QString& f : folders) {
            QDir().mkpath(large->root() + u'/' + f);
            large->cloud.makeFolder(f);
            for (int file = 0; file < 20; ++file)
                large->put(f + QStringLiteral("/file%1.txt").arg(file), "content " + f.toUtf8());
        }
    }
    large->pass(); // takes both sides as in step and writes the state
    return *large;
}

double baselineSeconds = 0;

void BM_FindAndBareParse(benchmark::State& state) {
    World& w = largeTree();
    HttpRequest request;
    request.url = w.portal.server.url(QStringLiteral("/api/cloud/tree"));
    request.setHeader("Cookie", cookie);
    const QByteArray reply = w.transport.sendAndWait(request).body;
    QElapsedTimer timer;
    qint64 total = 0;
    for (auto _ : state) {
        timer.start();
        QProcess find;
        find.start(QStringLiteral("find"),
                   {w.root(), QStringLiteral("-printf"), QStringLiteral("%s %T@ %p\\n")});
        find.waitForFinished(-1);
        const QByteArray listing = find.readAllStandardOutput();
        const QJsonDocument tree = QJsonDocument::fromJson(reply);
        benchmark::DoNotOptimize(listing.size());
        benchmark::DoNotOptimize(tree.isObject());
        total += timer.nsecsElapsed();
    }
    baselineSeconds = double(total) / 1e9 / double(state.iterations());
    state.counters["listed_bytes"] = double(reply.size());
}
BENCHMARK(BM_FindAndBareParse)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The state file as a release that kept neither inode, hash nor exact times wrote it.
void writeOlderState(World& w) {
    SyncState older = w.sync.loadState();
    for (SyncEntry& entry : older)
        entry = SyncEntry{entry.dir, entry.size, entry.rmtime, entry.lmtime};
    QSaveFile file(w.sync.stateURL());
    if (file.open(QIODevice::WriteOnly)) {
        file.write(SyncStateFile::encode(older));
        file.commit();
    }
}

// Times passes over the large tree that must find nothing to do, each after `prepare`, untimed. What
// they read (the tree reply, the state file, and no file's bytes) is reported per pass.
void timeQuietPasses(benchmark::State& state, World& w, const std::function<void()>& prepare) {
    QElapsedTimer timer;
    qint64 total = 0;
    qint64 read = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        w.cloud.clearLog();
        state.ResumeTiming();
        const qint64 readBefore = bytesRead();
        timer.start();
        w.pass();
        total += timer.nsecsElapsed();
        read += bytesRead() - readBefore;
        if (w.cloud.log() != QStringList{QStringLiteral("GET tree")})
            state.SkipWithError("the pass had something to do");
    }
    const double seconds = double(total) / 1e9 / double(state.iterations());
    state.counters["vs_find_and_parse"] = baselineSeconds > 0 ? seconds / baselineSeconds : 0;
    state.counters["read_per_pass"] = double(read) / double(state.iterations());
}

void BM_FirstPassAfterUpgrade(benchmark::State& state) {
    World& w = largeTree();
    qint64 olderStateBytes = 0;
    timeQuietPasses(state, w, [&] {
        writeOlderState(w);
        olderStateBytes = QFileInfo(w.sync.stateURL()).size();
    });
    // Read whole once by the pass, beside the tree reply; the files' bytes are not.
    state.counters["older_state_bytes"] = double(olderStateBytes);
    w.pass(); // brings the state up to date again for the next benchmark
}
BENCHMARK(BM_FirstPassAfterUpgrade)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PassWithNothingToDo(benchmark::State& state) {
    timeQuietPasses(state, largeTree(), [] {});
    large.reset();
}
BENCHMARK(BM_PassWithNothingToDo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

double perFileAtThousand = 0;

// Every file of an in-step folder edited on the Mac: the pass uploads them all.
void BM_PassUploadingEditedFiles(benchmark::State& state) {
    const int count = int(state.range(0));
    World w;
    for (int folder = 0; folder < 100; ++folder)
        QDir().mkpath(w.root() + QStringLiteral("/f%1").arg(folder));
    const auto path = [](int i) { return QStringLiteral("f%1/file%2.txt").arg(i % 100).arg(i); };
    for (int i = 0; i < count; ++i)
        w.put(path(i), "first");
    w.pass();
    QElapsedTimer timer;
    qint64 total = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        for (int i = 0; i < count; ++i)
            w.put(path(i), "edited " + QByteArray::number(round), false);
        w.cloud.clearLog();
        state.ResumeTiming();
        timer.start();
        w.pass();
        total += timer.nsecsElapsed();
        if (w.cloud.log().size() != count + 2)
            state.SkipWithError("not every file was uploaded");
    }
    const double perFile = double(total) / 1e3 / double(state.iterations()) / count;
    state.counters["us_per_file"] = perFile;
    if (count == 1000)
        perFileAtThousand = perFile;
    else if (perFileAtThousand > 0)
        state.counters["per_file_vs_1000"] = perFile / perFileAtThousand;
}
BENCHMARK(BM_PassUploadingEditedFiles)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace
