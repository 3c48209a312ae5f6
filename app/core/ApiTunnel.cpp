/*
 * Chooses for each request between a direct attempt and the DNS tunnel. The public operations all
 * end in send(), differing in whether a blocked failure is retried and in what happens when the
 * tunnel cannot start. A blocked failure of a retryable portal-bound request opens a period in
 * which such requests try the tunnel first, and that deadline is state shared by all callers,
 * hence the lock. On the way into the tunnel a request may be readdressed by tunnelRequest() and
 * is then given the local relay by tunnelSession().
 */
#include "ApiTunnel.h"

#include "Clock.h"
#include "Scheduler.h"
#include "Service.h"
#include "ServiceOrigin.h"

#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr qint64 preferSeconds = 600;
constexpr int subscriptionPort = 2096;
constexpr auto tunnelTimeout = 90s;

HttpResult cannotConnect(const QUrl& url) {
    HttpResult result;
    result.error = NetError::CannotConnectToHost;
    result.errorDetail = u"the DNS tunnel cannot be started"_s;
    result.url = url;
    return result;
}

} // namespace

ApiTunnel::Settings ApiTunnel::Settings::standard() {
    return {ServiceOrigin::vpnServerDomain(), PortalTunnelSettings::standard()};
}

// The stored function is called anew each time, so resuming the same starter twice sends the
// request twice.
void ApiTunnel::Starter::resume(QObject* context, Completion done) const {
    QCoro::connect(start_(), context, std::move(done));
}

QCoro::Task<HttpResult> ApiTunnel::Starter::resume() const {
    return start_();
}

ApiTunnel::ApiTunnel(HttpTransport& transport, const Clock& clock, Scheduler& scheduler, Settings settings)
    : transport_(transport)
    , clock_(clock)
    , vpnServerDomain_(settings.vpnServerDomain)
    , tunnel_(scheduler, std::move(settings.tunnel)) {}

bool ApiTunnel::isBlocked(NetError error) {
    switch (error) {
    case NetError::TimedOut:
    case NetError::CannotConnectToHost:
    case NetError::NetworkConnectionLost:
    case NetError::CannotFindHost:
    case NetError::SecureConnectionFailed:
    case NetError::DNSLookupFailed:
        return true;
    default:
        return false;
    }
}

bool ApiTunnel::isSite(const QUrl& url) const {
    const QString host = url.host();
    if (host.isEmpty())
        return false;
    // QUrl::port() is -1 when the address names no port, so the VPN server domain without an
    // explicit 2096 is not portal-bound.
    return host == Service::portalHost() || (host == vpnServerDomain_ && url.port() == subscriptionPort);
}

bool ApiTunnel::preferred() const {
    std::lock_guard lock(lock_);
    return preferUntil_.isValid() && clock_.now() < preferUntil_;
}

void ApiTunnel::enterPreferred() {
    std::lock_guard lock(lock_);
    // Counted from the latest blocked failure: one at 12:00:00 keeps the preference until just
    // before 12:10:00. Successful tunnel requests do not extend it.
    preferUntil_ = clock_.now().addSecs(preferSeconds);
}

HttpRequest ApiTunnel::tunnelRequest(HttpRequest request, const QString& version) const {
    if (request.url.host() != vpnServerDomain_ || request.url.port() != subscriptionPort)
        return request;
    // The portal fetches the subscription server's address for us.
    QUrl proxy = ServiceOrigin::at(Service::base(), u"/api/desktop/v1/subproxy"_s);
    // Every reserved character of the address is encoded, so it stays one query value.
    proxy.setQuery(u"u="_s +
                   QString::fromLatin1(QUrl::toPercentEncoding(request.url.toString(QUrl::FullyEncoded))));
    request.url = proxy;
    request.setHeader("User-Agent", "VelmoraVPN-macOS/" + version.toUtf8());
    return request;
}

HttpRequest ApiTunnel::tunnelSession(HttpRequest request) const {
    request.proxy = HttpProxy{u"127.0.0.1"_s, tunnel_.settings().relayPort};
    request.idleTimeout = tunnelTimeout;
    return request;
}

ApiTunnel::Starter ApiTunnel::dataTask(HttpRequest request, QString version, bool retryOnFailure) {
    return Starter([this, request = std::move(request), version = std::move(version), retryOnFailure] {
        return send(request, version, retryOnFailure, Operation::DataTask);
    });
}

QCoro::Task<HttpResult> ApiTunnel::data(HttpRequest request, QString version, bool retryOnFailure) {
    return send(std::move(request), std::move(version), retryOnFailure, Operation::Data);
}

QCoro::Task<HttpResult> ApiTunnel::download(HttpRequest request) {
    return send(std::move(request), {}, true, Operation::Download);
}

QCoro::Task<HttpResult> ApiTunnel::upload(HttpRequest request) {
    return send(std::move(request), {}, false, Operation::Upload);
}

QCoro::Task<HttpResult> ApiTunnel::throughTunnel(HttpRequest request, const QString& version,
                                                 Operation operation) {
    // Plain statements: g++ 12 mishandles temporaries of a conditional expression inside a coroutine.
    if (operation == Operation::DataTask || operation == Operation::Data)
        request = tunnelRequest(std::move(request), version);
    request = tunnelSession(std::move(request));
    const HttpResult result = co_await transport_.send(std::move(request));
    co_return result;
}

QCoro::Task<HttpResult> ApiTunnel::send(HttpRequest request, QString version, bool retryOnFailure,
                                        Operation operation) {
    const bool site = isSite(request.url);
    // This branch does not look at retryOnFailure, so uploads also take the tunnel first while it
    // is preferred.
    if (site && preferred()) {
        if (co_await tunnel_.ensureAsync())
            co_return co_await throughTunnel(std::move(request), version, operation);
        // The completion-style task reports the tunnel's absence; the others try directly.
        if (operation == Operation::DataTask)
            co_return cannotConnect(request.url);
    }

    // A copy is sent, because the tunnel attempt below may still need the request.
    HttpResult direct = co_await transport_.send(request);
    if (!retryOnFailure || !site || !isBlocked(direct.error))
        co_return direct;

    if (operation == Operation::DataTask)
        qInfo("VelmoraVPN: site unreachable directly, trying the DNS tunnel");
    // Set before the tunnel is known to start, so later requests try it first even if this attempt
    // fails.
    enterPreferred();
    if (co_await tunnel_.ensureAsync())
        co_return co_await throughTunnel(std::move(request), version, operation);
    if (operation == Operation::DataTask)
        co_return cannotConnect(request.url);
    co_return direct;
}
