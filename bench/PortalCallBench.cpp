// The cost of the portal caller's checks and bookkeeping (allow-list, session cookie, headers, reply
// checks) against the same requests sent by a bare QNetworkAccessManager, both to a loopback fake portal.
#include "ModelHarness.h"
#include "VelmoraModel.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <benchmark/benchmark.h>

namespace {

const QString path = FakePortal::overviewPath;

struct Fixture : ModelHarness {
    // The route and the session are set here once, so the timed loops below find both ready. The
    // session value is the one the bare request writes by hand in its Cookie header, so change the
    // two together.
    Fixture() {
        portal.answerOverview();
        store(sessionCookie("benchmark-session"));
    }
};

// Built on first use, because its network objects need the application object that main creates
// before any benchmark runs. The three benchmarks share it.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_PortalCaller(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        // Blocks until the coroutine finishes, so calls never overlap and an iteration times one
        // whole round trip.
        const PortalResult result =
            QCoro::waitFor(f.model.portalCall(path, QStringLiteral("GET"), std::nullopt));
        if (result.status != 200)
            state.SkipWithError("the portal did not answer 200");
    }
    state.SetItemsProcessed(state.iterations());
}
// Wall-clock time, since much of a call is spent waiting on the socket, which processor time would
// miss.
BENCHMARK(BM_PortalCaller)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The transport alone, to tell the caller's own cost from the transport's.
void BM_TransportOnly(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        HttpRequest r;
        r.url = f.portal.server.url(path);
        const HttpResult result = QCoro::waitFor(f.transport.send(r));
        if (result.status != 200)
            state.SkipWithError("the portal did not answer 200");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TransportOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BareNetworkAccessManager(benchmark::State& state) {
    Fixture& f = fixture();
    // Made outside the loop, so its construction is not timed and its connection can be reused
    // between requests.
    QNetworkAccessManager manager;
    QNetworkRequest request(f.portal.server.url(path));
    request.setRawHeader("Cookie", "velmoravpn_session=benchmark-session");
    request.setRawHeader("Accept", "application/json");
    for (auto _ : state) {
        QNetworkReply* reply = manager.get(request);
        QEventLoop loop;
        // Connecting after get() loses nothing: finished arrives through the event loop, which
        // does not run until exec().
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
        // A failed connection leaves the status attribute unset, which toInt() turns into 0, so it
        // is caught here too.
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200 || !doc.isObject())
            state.SkipWithError("the portal did not answer 200");
        // The reply is deleted once the next iteration's loop runs, so replies do not pile up.
        reply->deleteLater();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareNetworkAccessManager)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
