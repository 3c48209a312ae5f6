/*
 * Chooses between a site's standard port and an alternative one by probing which answers, and
 * remembers the choice per host. pick returns a URL unchanged when its host is not routed or it
 * names a port; otherwise it uses a fresh decision or probes the standard port first. The mutex
 * guards the remembered decisions, while the probes run without it.
 */
#include "SiteRoute.h"

#include "Clock.h"
#include "HttpTransport.h"
#include "Service.h"
#include "VelmoraLoginURL.h"

#include <QMutexLocker>

using namespace Qt::StringLiterals;

namespace {

// The scheme of the origin the host belongs to: HTTPS in production, plain HTTP only for a loopback
// origin that tests set.
QString schemeFor(const QString& host) {
    const ServiceOrigins& origins = Service::origins();
    return host == origins.chat.host() ? origins.chat.scheme() : origins.portal.scheme();
}

// The host is taken by value, as the coroutine outlives the call that started it; the transport
// must outlive the probe.
QCoro::Task<bool> reachable(HttpTransport& transport, QString host, std::optional<int> port) {
    QUrl url;
    url.setScheme(schemeFor(host));
    url.setHost(host);
    if (port)
        url.setPort(*port);
    url.setPath(u"/robots.txt"_s);
    if (!url.isValid())
        co_return false;
    HttpRequest request;
    request.url = url;
    request.method = "HEAD";
    request.setHeader("Cache-Control", "no-cache");
    request.idleTimeout = std::chrono::seconds(5);
    request.redirectPolicy = HttpTransport::followSecure();
    const HttpResult result = co_await transport.send(request);
    // An error page still proves that the server answers: 404 counts as reachable, 503 does not.
    co_return result.ok() && result.status > 0 && result.status < 500;
}

} // namespace

SiteRoute::SiteRoute(Probe probe, const Clock& clock)
    : probe_(std::move(probe))
    , clock_(clock) {}

SiteRoute::Probe SiteRoute::transportProbe(HttpTransport& transport) {
    return [&transport](QString host, std::optional<int> port) { return reachable(transport, host, port); };
}

bool SiteRoute::isRoutedHost(const QString& host) {
    return !host.isEmpty() && (host == VelmoraLoginURL::host() || host == Service::origins().chat.host());
}

QUrl SiteRoute::onAltPort(const QUrl& url) {
    QUrl moved = url;
    moved.setPort(altPort);
    return moved.isValid() ? moved : url;
}

void SiteRoute::remember(const QString& host, bool alt) {
    QMutexLocker locker(&lock_);
    checked_.insert(host, {alt, clock_.now()});
}

QCoro::Task<QUrl> SiteRoute::pick(QUrl url) {
    const QString host = url.host();
    if (!isRoutedHost(host) || url.port() != -1)
        co_return url;
    // Copied out so that the lock is released before any co_await. Two picks for one host may
    // therefore both probe, and the later answer is the one kept.
    std::optional<Decision> known;
    {
        QMutexLocker locker(&lock_);
        if (const auto it = checked_.constFind(host); it != checked_.constEnd())
            known = *it;
    }
    if (known && known->at.msecsTo(clock_.now()) <= decisionSeconds * 1000)
        co_return known->alt ? onAltPort(url) : url;

    // A standard port that answers wins without the alternative being tried.
    if (co_await probe_(host, std::nullopt)) {
        remember(host, false);
        co_return url;
    }
    const bool alt = co_await probe_(host, altPort);
    // Both failing keeps the standard port for the next 300 s, like a success.
    remember(host, alt);
    co_return alt ? onAltPort(url) : url;
}
