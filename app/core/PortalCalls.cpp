// The one road by which the model and the hub stores call the portal with the user's session.
#include "AccountGuard.h"
#include "ApiTunnel.h"
#include "Clock.h"
#include "CookieStore.h"
#include "DeviceIdentity.h"
#include "HttpTransport.h"
#include "NativeAPIPaths.h"
#include "ReplyLimits.h"
#include "Service.h"
#include "SessionCookie.h"
#include "VelmoraModel.h"

#include <QJsonDocument>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// AI answers and generations take long; everything else answers quickly or not at all.
bool waitsLong(const QString& path) {
    // The end of the whole text is compared: "/x/message" waits long, "/x/message?a=1" does not.
    return path.endsWith(u"/message") || path.endsWith(u"/generate");
}

// An array, a bare value or an HTML error page gives nothing, and the caller is left with the
// status alone.
std::optional<QJsonObject> jsonObject(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// The reply must come from the very address asked: the same origin, path and query.
bool fromRequestedAddress(const QUrl& finalUrl, const QUrl& requested) {
    // hasQuery() is compared as well because "/a" and "/a?" both have an empty query().
    return finalUrl.isValid() && Service::isPortalUrl(finalUrl) && finalUrl.path() == requested.path() &&
           finalUrl.hasQuery() == requested.hasQuery() && finalUrl.query() == requested.query();
}

// Headers go out in the order they are added.
void addHeader(HttpRequest& request, const QByteArray& name, const QByteArray& value) {
    request.headers.append(qMakePair(name, value));
}

} // namespace

bool VelmoraModel::validCookie(const QNetworkCookie& cookie) const {
    return isSessionCookie(cookie, services_.clock.now());
}

QList<QNetworkCookie> VelmoraModel::validCookies(const QList<QNetworkCookie>& cookies) const {
    QList<QNetworkCookie> valid;
    for (const QNetworkCookie& cookie : cookies)
        if (validCookie(cookie))
            valid.append(cookie);
    return valid;
}

// portalCall() asks for a retry only with GET, a method that is meant to change nothing when it is
// sent twice.
QCoro::Task<HttpResult> VelmoraModel::sendPortalRequest(HttpRequest request, bool retryOnFailure) {
    const ApiTunnel::Starter starter =
        services_.tunnel.dataTask(std::move(request), installedVersion(), retryOnFailure);
    co_return co_await starter.resume();
}

QCoro::Task<PortalResult> VelmoraModel::portalCall(QString path, QString method,
                                                   std::optional<QJsonObject> body) {
    if (!NativeAPIPaths::allowed(path, method))
        co_return PortalResult{};
    const QUrl url = Service::base().resolved(QUrl(path));
    // A path such as "//elsewhere" would leave the portal.
    if (!url.isValid() || !Service::isPortalUrl(url))
        co_return PortalResult{};

    // Taken before the first wait, so it stands for the account that made the call. It is asked
    // again after each of the three waits below (reading cookies, sending, storing a cookie), and
    // a change in between turns the outcome into an empty result.
    const AccountGuard guard(this, *this);
    const QList<QNetworkCookie> stored = co_await services_.cookies.allCookies();
    if (!guard.ok())
        co_return PortalResult{};
    const QList<QNetworkCookie> session = validCookies(stored);
    if (session.isEmpty()) {
        // Searches `stored`, not the filtered `session`: a cookie of the right name that failed
        // the validity check leaves the flag false, while a store without that name sets it.
        const bool noneStored = std::none_of(stored.begin(), stored.end(), [](const QNetworkCookie& c) {
            return QString::fromUtf8(c.name()) == authCookieName;
        });
        co_return PortalResult{401, std::nullopt, noneStored};
    }

    HttpRequest request;
    request.url = url;
    request.method = method.toUtf8();
    // Each byte restarts the idle time-out, so a reply that trickles in is ended by the rate floor.
    request.idleTimeout = waitsLong(path) ? services_.longReplyIdle : services_.quickReplyIdle;
    request.rateFloor = services_.replyFloor;
    request.maxBodyBytes = ReplyLimits::json;
    if (path.endsWith(u"/devices/current"))
        addHeader(request, "X-HWID", DeviceIdentity::hwid().toUtf8());
    addHeader(request, "Accept", "application/json");
    addHeader(request, "User-Agent", "VelmoraVPN-macOS/" + installedVersion().toUtf8());
    if (body) {
        request.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
        addHeader(request, "Content-Type", "application/json");
    }
    if (method != u"GET") {
        addHeader(request, "Origin", Service::portalOrigin().toUtf8());
        addHeader(request, "X-Requested-With", "VelmoraVPN-MiniApp");
    }
    // Built from the list read above, the same one that a returned cookie is compared with further
    // down.
    addHeader(request, "Cookie", cookieHeader(session));
    // No redirect policy: every redirect comes back as the reply itself.

    const HttpResult result = co_await sendPortalRequest(std::move(request), method == u"GET");
    // Any of these gives status 0, even if the server did answer, so a reply from another address
    // is not passed on with its own status.
    if (!guard.ok() || !result.ok() || result.status == 0 || !fromRequestedAddress(result.url, url))
        co_return PortalResult{};
    // Built before the status is judged, so a failed call still brings the server's JSON object.
    // Cookies are looked at only after a 2xx status.
    const PortalResult reply{result.status, jsonObject(result.body)};
    if (result.status < 200 || result.status > 299)
        co_return reply;

    // The portal may send the session cookie again with a new expiry: store it, but never a new value.
    const auto returned =
        sessionCandidate(cookiesSetBy(result.headers), SessionPick::FirstValid, services_.clock.now());
    // The comparison is with the cookies this call sent. If none has the returned value, the
    // cookie is ignored and the reply still counts.
    if (!returned || std::none_of(session.begin(), session.end(), [&](const QNetworkCookie& sent) {
            return sent.value() == returned->value();
        }))
        co_return reply;
    co_await services_.cookies.setCookie(*returned);
    // Storing the cookie was one more wait, so even a complete reply is dropped if the account
    // changed during it.
    if (!guard.ok())
        co_return PortalResult{};
    co_return reply;
}

void VelmoraModel::migrateOldSession(std::function<void()> completion) {
    // The completion runs on every way out of the coroutine, also when there was nothing to move,
    // but not once the model is gone.
    QCoro::connect(migrateOldSession(), this, std::move(completion));
}

// Copies a session cookie from the old portal host to the present one. Nothing here removes the
// old cookie; a repeated run stops at the copy.
QCoro::Task<> VelmoraModel::migrateOldSession() {
    // The model may be destroyed during the wait, so this is checked before its members are used
    // again. After the second wait nothing of the model is touched, hence no second check.
    QPointer<VelmoraModel> self(this);
    const QList<QNetworkCookie> cookies = co_await services_.cookies.allCookies();
    if (!self)
        co_return;
    const QString portalHost = Service::portalHost();
    // Lowercased because the domains below are compared case-sensitively.
    const QString oldHost = Service::origins().oldPortalHost.toLower();
    auto isSession = [&](const QNetworkCookie& c, const QString& host) {
        return QString::fromUtf8(c.name()) == authCookieName && trimmedCookieDomain(c) == host;
    };
    // Only name and domain count here, so even an expired cookie on the present host ends the move
    // and is not overwritten.
    if (std::any_of(cookies.begin(), cookies.end(),
                    [&](const QNetworkCookie& c) { return isSession(c, portalHost); }))
        co_return;
    const auto old = std::find_if(cookies.begin(), cookies.end(), [&](const QNetworkCookie& c) {
        return isSession(c, oldHost) && c.isSecure() && !c.value().isEmpty();
    });
    if (old == cookies.end())
        co_return;

    QNetworkCookie moved(authCookieName.toUtf8(), old->value());
    moved.setDomain(portalHost);
    moved.setPath(u"/"_s);
    moved.setSecure(true);
    // Qt calls a cookie without an expiry date a session cookie. Such a one gets 2,592,000 seconds
    // from now, which is 30 days; otherwise the old date is kept.
    moved.setExpirationDate(old->isSessionCookie() ? services_.clock.now().addSecs(2'592'000)
                                                   : old->expirationDate());
    co_await services_.cookies.setCookie(moved);
}
