// The cost of a connect on the application's side: connect, "OK", disconnect against a current helper
// with the stand-in engine, next to the same start and stop sent straight to the helper (the helper's
// and the engine's share, its 0.3 s settling wait included), and the application's part alone against
// a helper that answers at once. The helper runs in this process and serves this user: needs root.
#include "EntryPick.h"
#include "FakeClock.h"
#include "FakeEngineConfig.h"
#include "HttpTransport.h"
#include "MemoryUserDefaults.h"
#include "NoEntriesCache.h"
#include "SelectiveSettings.h"
#include "VPNParser.h"
#include "VPNRunner.h"
#include "VPNServiceSocket.h"
#include "VelmoraVPNHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const VPNNode& node() {
    static const VPNNode server = *VPNParser::parseLink(
        u"vless://123e4567-e89b-12d3-a456-426614174000@example.com:443?security=tls#S"_s);
    return server;
}

struct Application {
    Application(VPNRunnerSystem::Exchange exchange) {
        EntryPick::Settings settings;
        settings.mainHost = u"vpn.test.invalid"_s;
        entries.emplace(transport, cache, clock, settings);
        VPNRunnerSystem system;
        system.realUser = 4242;
        system.exchange = std::move(exchange);
        system.pause = [](std::chrono::milliseconds) {};
        runner.emplace(*entries, selective, system);
    }
    HttpTransport transport;
    NoEntriesCache cache;
    FakeClock clock;
    MemoryUserDefaults defaults;
    SelectiveSettings selective{defaults};
    std::optional<EntryPick> entries;
    std::optional<VPNRunner> runner;
};

// The test build's server with the stand-in engine, on a thread of this process.
const VelmoraVPNHelper* helper() {
    static QTemporaryDir root;
    static FakeEngineConfig configs;
    static VelmoraVPNHelper* server = [] {
        const HelperPaths paths = HelperPaths::underRoot(root.path());
        QDir().mkpath(paths.folder + u"/fake-engine"_s);
        QDir().mkpath(root.path() + u"/run"_s);
        QFile::link(QStringLiteral(FAKE_SINGBOX), paths.engine());
        auto* created = new VelmoraVPNHelper(paths, configs);
        created->allowedUID = ::geteuid();
        if (!created->listen())
            qFatal("the helper's socket cannot be set up");
        std::thread([created] { created->serve(); }).detach();
        return created;
    }();
    return server;
}

QString send(const VPNServiceWire::Command& command, qsizetype replyMax) {
    return VPNServiceSocket::send(command, replyMax, helper()->paths().socket);
}

bool needsRoot(benchmark::State& state) {
    if (::geteuid() == 0)
        return false;
    state.SkipWithError("needs root: the helper hands its socket to the served user");
    return true;
}

void BM_ConnectDisconnectThroughHelper(benchmark::State& state) {
    if (needsRoot(state))
        return;
    Application app(send);
    for (auto _ : state) {
        app.runner->connect(node(), VPNRoutingMode::smart);
        app.runner->disconnect();
    }
}
BENCHMARK(BM_ConnectDisconnectThroughHelper)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_StartStopSentStraightToHelper(benchmark::State& state) {
    if (needsRoot(state))
        return;
    const VPNServiceWire::Command start{
        {u"action"_s, u"start"_s}, {u"uri"_s, node().id}, {u"routing"_s, u"smart"_s}};
    for (auto _ : state) {
        if (send(start, VPNServiceWire::maxBytes) != u"OK" ||
            send({{u"action"_s, u"stop"_s}}, VPNServiceWire::maxBytes) != u"OK")
            state.SkipWithError("the helper refused");
    }
}
BENCHMARK(BM_StartStopSentStraightToHelper)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// Entry choice, the local configuration check, the requests and their encoding, with no socket.
void BM_ConnectDisconnectApplicationPart(benchmark::State& state) {
    Application app([](const VPNServiceWire::Command& command, qsizetype) {
        VPNServiceWire::encode(command);
        return command.value(u"action"_s) == u"ping" ? u"28"_s : u"OK"_s;
    });
    for (auto _ : state) {
        app.runner->connect(node(), VPNRoutingMode::smart);
        app.runner->disconnect();
    }
}
BENCHMARK(BM_ConnectDisconnectApplicationPart)->Unit(benchmark::kMicrosecond);

} // namespace
