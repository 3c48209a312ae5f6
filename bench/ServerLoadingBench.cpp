// The server loading of a subscription at the largest body accepted (2,000,000 bytes, about 10,000
// servers) against the same two requests and the parser alone, all from loopback fakes: the loading's
// own work (checks, headers, the filter, the selection, the published fields) shows as the difference.
#include "DeviceIdentity.h"
#include "FakeDeviceRegistry.h"
#include "ModelHarness.h"
#include "VPNParser.h"
#include "VelmoraModel.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <benchmark/benchmark.h>

namespace {

constexpr qint64 subscriptionID = 7;

// Plain lines of VLESS links, a few of them routed through Novosibirsk, padded to the limit exactly.
QByteArray largestBody() {
    QByteArray body;
    for (int i = 0; body.size() < VPNParser::maxBodyBytes - 400; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray name =
            i % 50 == 0 ? "%D0%9C%D0%BE%D1%81%D0%BA%D0%B2%D0%B0%20%D1%87%D0%B5%D1%80%D0%B5%D0%B7"
                          "%20%D0%9D%D0%BE%D0%B2%D0%BE%D1%81%D0%B8%D0%B1%D0%B8%D1%80%D1%81%D0%BA%20" +
                              n
                        : "Server%20" + n;
        body += "vless://123e4567-e89b-12d3-a456-426614174000@n" + n +
                ".example.com:443?security=reality&sni=a.org&fp=chrome&pbk=AbCdEfGh&sid=ab12"
                "&flow=xtls-rprx-vision&type=tcp&encryption=none&spx=%2Fentry#" +
                name + "\n";
    }
    body += QByteArray(VPNParser::maxBodyBytes - body.size(), ' ');
    return body;
}

struct Fixture : ModelHarness {
    Fixture() {
        store(sessionCookie("benchmark-session"));
        portal.answerLink(subscriptionID, subscriptionServer.link(subscriptionID));
        subscriptionServer.serve(subscriptionID, largestBody());
        // Only the loading itself: no activation check and no entry timing after it.
        model.activationBusy.set(true);
        model.vpnActive.set(true);
        subscription.id = subscriptionID;
        subscription.email = QStringLiteral("Benchmark");
        subscription.active = true;
        subscription.hasConnectionLink = true;
    }

    FakeDeviceRegistry registry;
    FakeSubscriptionServer subscriptionServer{registry};
    VPNSubscription subscription;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_LoadServers(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        f.model.loadServers(f.subscription);
        while (f.model.isLoadingServers())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (f.model.nodes().size() < 9000)
            state.SkipWithError("the servers did not load");
    }
    state.counters["servers"] = double(f.model.nodes().size());
}
BENCHMARK(BM_LoadServers)->Unit(benchmark::kMillisecond)->UseRealTime();

// The link from the portal, the body with the device headers, the parser: nothing else.
void BM_SameRequestsAndParse(benchmark::State& state) {
    Fixture& f = fixture();
    const QString linkPath = FakePortal::linkPath(subscriptionID);
    qsizetype parsed = 0;
    for (auto _ : state) {
        const PortalResult link =
            QCoro::waitFor(f.model.portalCall(linkPath, QStringLiteral("GET"), std::nullopt));
        HttpRequest request;
        request.url = QUrl(link.reply.value_or(QJsonObject()).value(QStringLiteral("url")).toString());
        request.setHeader("Accept", "text/plain, application/octet-stream, */*");
        DeviceIdentity::addSubscriptionHeaders(request);
        request.idleTimeout = std::chrono::seconds(25);
        request.maxBodyBytes = VPNParser::maxBodyBytes;
        const HttpResult body =
            QCoro::waitFor(f.noTunnel.tunnel.data(request, VelmoraModel::installedVersion(), true));
        if (body.status != 200)
            state.SkipWithError("the body did not arrive");
        parsed = VPNParser::parse(body.body).size();
        benchmark::DoNotOptimize(parsed);
    }
    state.counters["servers"] = double(parsed);
}
BENCHMARK(BM_SameRequestsAndParse)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParseOnly(benchmark::State& state) {
    const QByteArray body = largestBody();
    for (auto _ : state)
        benchmark::DoNotOptimize(VPNParser::parse(body).constData());
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
