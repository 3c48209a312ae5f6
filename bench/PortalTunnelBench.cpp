// A 50 MB download from a loopback server, directly and through the SOCKS relay and the stand-in tunnel
// client, in one run: compare the two bytes-per-second figures.
#include "FakeHttpServer.h"
#include "HttpTransport.h"
#include "SocksRelay.h"
#include "StreamSockets.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <benchmark/benchmark.h>
#include <unistd.h>

namespace {

constexpr qsizetype size = 50 * 1024 * 1024;

struct Setup {
    FakeHttpServer server;
    HttpTransport transport;
    quint16 clientPort = 0;
    std::unique_ptr<SocksRelay> relay;
    QProcess client;

    // The order matters: the client needs the server's port and a free port of its own, and the
    // relay needs a client that already answers.
    Setup() {
        server.route(QStringLiteral("/file"), FakeResponse::text(QByteArray(size, 'x')));
        // Port 0 lets the system choose a free port. The probe is closed before the client starts,
        // since the client has to bind that same number.
        const int probe = StreamSockets::listenLoopback(0);
        clientPort = StreamSockets::localPort(probe);
        ::close(probe);
        // A child process inherits the environment as it stands at start(), so this has to be set
        // before it.
        qputenv("FAKE_DNSTT_FORWARD", QByteArray::number(server.port()));
        client.setProgram(QStringLiteral(FAKE_DNSTT_CLIENT));
        client.setArguments({QStringLiteral("-udp"), QStringLiteral("192.0.2.1:53"),
                             QStringLiteral("-pubkey"), QString(64, u'a'), QStringLiteral("a.tunnel.test"),
                             QStringLiteral("127.0.0.1:") + QString::number(clientPort)});
        client.start();
        client.waitForStarted();
        // waitForStarted() tells that the process runs, not that it listens yet, hence the
        // polling.
        while (!StreamSockets::portAnswers(clientPort))
            QThread::msleep(10);
        // The relay too gets a port chosen for it, which download() reads back through port().
        relay = std::make_unique<SocksRelay>(0, clientPort);
        relay->listen();
    }
    // The relay goes first, while the client it connects to still exists; waiting after kill()
    // keeps QProcess from being destroyed with a running child.
    ~Setup() {
        relay.reset();
        client.kill();
        client.waitForFinished();
    }

    // Both benchmarks run this same loop and differ in the proxy alone, so the gap between their
    // figures is the cost of the detour.
    void download(benchmark::State& state, bool tunnelled) {
        HttpRequest request;
        request.url = server.url(QStringLiteral("/file"));
        request.downloadToFile = true;
        if (tunnelled)
            request.proxy = HttpProxy{QStringLiteral("127.0.0.1"), relay->port()};
        for (auto _ : state) {
            const HttpResult result = transport.sendAndWait(request, std::chrono::seconds(60));
            if (!result.isSuccess())
                state.SkipWithError("download failed");
            // Removed within the loop, or a long run would leave 50 MB on disk per iteration.
            QFile::remove(result.file);
        }
        // Four iterations, for example, count as 4 × 52,428,800 = 209,715,200 bytes.
        state.SetBytesProcessed(state.iterations() * size);
    }
};

Setup& setup() {
    static Setup instance;
    return instance;
}

void Direct(benchmark::State& state) {
    setup().download(state, false);
}
void ThroughRelayAndTunnelClient(benchmark::State& state) {
    setup().download(state, true);
}

// Real time, because the tunnel client works in another process, whose processor time would not be
// counted here.
BENCHMARK(Direct)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(ThroughRelayAndTunnelClient)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

} // namespace
