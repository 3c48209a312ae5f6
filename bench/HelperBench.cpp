// The helper's cost: a ping round trip through its real socket, and the resident memory of the
// installed executable while it idles. Both need root, as the helper does.
#include "EngineConfigSource.h"
#include "VPNServiceSocket.h"
#include "VelmoraVPNHelper.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <thread>
#include <unistd.h>

namespace {

void BM_PingRoundTrip(benchmark::State& state) {
    if (::geteuid() != 0) {
        state.SkipWithError("needs root: the helper hands its socket to the served user");
        return;
    }
    static QTemporaryDir root;
    static VelmoraVPNHelper* helper = [] {
        const HelperPaths paths = HelperPaths::underRoot(root.path());
        QDir().mkpath(paths.folder);
        QDir().mkpath(root.path() + QStringLiteral("/run"));
        auto* server = new VelmoraVPNHelper(paths, generatedEngineConfig());
        server->allowedUID = ::geteuid();
        if (!server->listen())
            qFatal("the helper's socket cannot be set up");
        std::thread([server] { server->serve(); }).detach();
        return server;
    }();
    const VPNServiceWire::Command ping{{QStringLiteral("action"), QStringLiteral("ping")}};
    for (auto _ : state) {
        const QString reply = VPNServiceSocket::send(ping, VPNServiceWire::maxBytes, helper->paths().socket);
        if (reply != u"28")
            state.SkipWithError("unexpected reply");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PingRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The installed executable runs in a private mount namespace, where its system folders are empty
// memory file systems, and its resident set is read after it has settled.
void BM_IdleResidentMemory(benchmark::State& state) {
    for (auto _ : state) {
        QProcess helper;
        const QString script = QStringLiteral("mount --make-rprivate / && mount -t tmpfs tmpfs /opt && "
                                              "mkdir -m 700 /opt/VelmoraVPN && mount -t tmpfs tmpfs /run && "
                                              "exec \"$0\" --uid 4242");
        helper.start(QStringLiteral("unshare"),
                     {QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                      QStringLiteral(HELPER_INSTALLED)});
        helper.waitForStarted();
        QThread::msleep(1500);
        QFile status(QStringLiteral("/proc/%1/status").arg(helper.processId()));
        qint64 rssKb = -1;
        if (helper.state() == QProcess::Running && status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("VmRSS:"))
                    rssKb = line.mid(6).trimmed().split(' ').first().toLongLong();
            }
        }
        helper.kill();
        helper.waitForFinished();
        if (rssKb < 0) {
            state.SkipWithError("the helper did not run (root and mount namespaces are needed)");
            return;
        }
        state.counters["rss_MB"] = double(rssKb) / 1024.0;
    }
}
BENCHMARK(BM_IdleResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
