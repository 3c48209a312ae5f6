/*
 * Rewrites the redirects of media downloads and keeps the bookkeeping behind them. begin() and
 * end() bracket a download and count it by address. In between, the function from policy() hands
 * each redirect to decide(), which has sanitized() build the request, charges the hop to its task
 * and records the target, where accepts() later looks for the final address. The tables share one
 * mutex, and the last end() of an address clears its entries, so accepts() has to be asked before
 * that.
 */
#include "NativeMediaRedirects.h"

#include "NativeAPIPaths.h"
#include "Service.h"

#include <chrono>

using namespace Qt::StringLiterals;

namespace {

// The address tables use this encoded text as their key, so begin(), end(), decide() and accepts()
// meet at the same entry only by going through here.
QString key(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded);
}

// The portal origin's own port, the standard one or the alternate one.
bool portalPort(const QUrl& url) {
    // QUrl gives -1 when the address names no port.
    const int port = url.port();
    return port == -1 || port == 443 || port == 2053 || port == Service::origins().portal.port();
}

bool localHost(const QString& host) {
    const QString lower = host.toLower();
    return lower == u"localhost" || lower.endsWith(u".local") || lower == u"::1" ||
           lower.startsWith(u"127.") || lower.startsWith(u"169.254.");
}

} // namespace

std::optional<HttpRequest> NativeMediaRedirects::sanitized(const QUrl& original, const HttpRequest& next) {
    // The scheme is the portal origin's: HTTPS, or plain HTTP where tests run the portal on loopback.
    const QString scheme = Service::origins().portal.scheme();
    QString pathAndQuery = original.path(QUrl::FullyEncoded);
    if (original.hasQuery())
        pathAndQuery += u'?' + original.query(QUrl::FullyEncoded);
    if (original.scheme() != scheme || original.host() != Service::portalHost() ||
        !original.userName().isEmpty() || !portalPort(original) || !NativeAPIPaths::media(pathAndQuery))
        return std::nullopt;
    const QUrl& target = next.url;
    if (!target.isValid() || target.scheme() != scheme || !target.userName().isEmpty() ||
        !target.password().isEmpty() || target.host().isEmpty() || localHost(target.host()))
        return std::nullopt;

    HttpRequest follow = next; // keeps what the transport carries: proxy, file, policy, cancel token
    follow.method = "GET";
    follow.body.clear();
    follow.uploadFile.clear();
    follow.uploadDevice = nullptr;
    follow.headers.clear();
    follow.idleTimeout = std::chrono::seconds(180);
    // Read from `next`, because the list in `follow` has just been emptied, which is also what
    // drops the cookie.
    if (const QByteArray range = next.header("Range"); !range.isEmpty())
        follow.headers.append(qMakePair(QByteArray("Range"), range));
    follow.headers.append(qMakePair(QByteArray("Accept"), QByteArray("application/octet-stream")));
    return follow;
}

void NativeMediaRedirects::begin(const QUrl& url) {
    std::lock_guard lock(lock_);
    ++active_[key(url)];
}

void NativeMediaRedirects::end(const QUrl& url) {
    std::lock_guard lock(lock_);
    const QString k = key(url);
    // With two downloads of one address the count is 2; the first end() leaves 1 and returns here,
    // so the other download keeps its targets.
    if (--active_[k] > 0)
        return;
    active_.remove(k);
    targets_.remove(k);
    // This table is keyed by task, so the entries of the address have to be searched for.
    hops_.removeIf([&](const auto& entry) { return entry.value().original == k; });
}

bool NativeMediaRedirects::accepts(const QUrl& original, const QUrl& final) const {
    if (original == final)
        return true;
    std::lock_guard lock(lock_);
    const auto it = targets_.constFind(key(original));
    return it != targets_.constEnd() && it->contains(key(final));
}

std::optional<HttpRequest> NativeMediaRedirects::decide(const HttpRequest& original,
                                                        const HttpRedirect& redirect,
                                                        const HttpRequest& next) {
    if (original.url.isEmpty())
        return std::nullopt;
    std::optional<HttpRequest> follow = sanitized(original.url, next);
    if (!follow)
        return std::nullopt;
    const QString requested = key(original.url);
    std::lock_guard lock(lock_);
    // A task's first redirect creates its entry at 0, so counts 1 to 4 pass and the fifth is
    // refused.
    Hops& hops = hops_[redirect.taskId];
    hops.original = requested;
    // Counted even when refused below, so every later redirect of the task is refused too.
    if (++hops.count > maxHops || active_.value(requested) <= 0)
        return std::nullopt;
    // The rewritten request's address is stored, in the same form in which accepts() looks it up.
    targets_[requested].insert(key(follow->url));
    return follow;
}

RedirectPolicy NativeMediaRedirects::policy(const std::shared_ptr<NativeMediaRedirects>& redirects) {
    return [redirects](const HttpRequest& original, const HttpRedirect& redirect, HttpRequest next) {
        return redirects->decide(original, redirect, next);
    };
}
