// The request every sign-in flow but the code, the link and the e-mail sends, and the one way a
// sign-in reply's cookie becomes the session.
#include "ApiTunnel.h"
#include "CookieStore.h"
#include "SameOriginRedirects.h"
#include "Service.h"
#include "SessionCookie.h"
#include "VelmoraModel.h"

#include <QJsonDocument>
#include <QPointer>
#include <chrono>

QCoro::Task<HttpResult> VelmoraModel::loginEndpoint(QString path, QJsonObject json,
                                                    std::shared_ptr<HttpCancelToken> cancel) {
    QPointer<VelmoraModel> self(this);
    const QUrl url = Service::base().resolved(QUrl(path));
    HttpRequest request;
    request.url = url;
    request.method = "POST";
    request.idleTimeout = std::chrono::seconds(15);
    request.setHeader("Content-Type", "application/json");
    request.setHeader("Accept", "application/json");
    request.body = QJsonDocument(json).toJson(QJsonDocument::Compact);
    if (path.startsWith(u"api/account/")) {
        request.setHeader("Origin", Service::portalOrigin().toUtf8());
        request.setHeader("X-Requested-With", "VelmoraVPN-Portal");
        const QList<QNetworkCookie> stored = co_await services_.cookies.allCookies();
        if (!self)
            throw NetFailure{NetError::Cancelled, {}};
        if (const QList<QNetworkCookie> session = validCookies(stored); !session.isEmpty())
            request.setHeader("Cookie", cookieHeader(session));
    }
    // The Cookie header and the passwords of later flows must not follow a redirect off the portal.
    request.redirectPolicy = sameOriginRedirects();
    request.cancelToken = std::move(cancel);

    const HttpResult result = co_await services_.tunnel.data(std::move(request), QString(), true);
    if (!result.ok())
        throw NetFailure{result.error, result.errorDetail};
    // A redirect that was not followed ends at another address, as does one that was.
    if (result.status == 0 || isRedirectStatus(result.status) || !result.url.isValid() ||
        !Service::isPortalUrl(result.url) || result.url.path() != url.path())
        throw NetFailure{NetError::BadServerResponse, {}};
    co_return result;
}

QCoro::Task<bool> VelmoraModel::establishSession(std::optional<QNetworkCookie> candidate) {
    if (!candidate || !validCookie(*candidate))
        co_return false;
    // The generation goes up first, so nothing of the previous session lands in the new one.
    raiseAuthGeneration();
    co_await services_.cookies.setCookie(*candidate);
    co_return true;
}
