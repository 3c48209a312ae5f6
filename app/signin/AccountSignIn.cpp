// Sign-in and registration with an e-mail address and a password.
#include "AccountReply.h"
#include "ApiTunnel.h"
#include "Clock.h"
#include "IsolatedName.h"
#include "ModelKeys.h"
#include "SameOriginRedirects.h"
#include "Service.h"
#include "SessionCookie.h"
#include "TextRules.h"
#include "Translation.h"
#include "UserDefaults.h"
#include "VelmoraModel.h"

#include <QJsonDocument>
#include <QPointer>
#include <chrono>

using namespace Qt::StringLiterals;

void VelmoraModel::accountSignIn(const QString& password, bool registering) {
    const QString email = TextRules::trimmed(accountEmail());
    if (accountBusy() || !email.contains(u'@') || password.isEmpty()) {
        activationError.set(L(u"Введите почту и пароль."_s));
        return;
    }
    if (registering && TextRules::characterCount(password) < 10) {
        activationError.set(L(u"Пароль для нового аккаунта — не короче 10 символов."_s));
        return;
    }
    // Kept before sending, so the address is there for the next try even when this one fails.
    services_.defaults.setString(ModelKeys::accountEmail, email);
    activationError.set({});
    accountInfo.set({});
    accountBusy.set(true);

    HttpRequest request;
    request.url =
        Service::base().resolved(QUrl(registering ? u"api/account/register"_s : u"api/account/login"_s));
    request.method = "POST";
    request.idleTimeout = std::chrono::seconds(30);
    request.setHeader("Content-Type", "application/json");
    request.setHeader("Origin", Service::portalOrigin().toUtf8());
    request.setHeader("X-Requested-With", "VelmoraVPN-Portal");
    request.body = QJsonDocument(QJsonObject{{u"email"_s, email}, {u"password"_s, password}})
                       .toJson(QJsonDocument::Compact);
    // The password must not follow a redirect off the portal, nor may a session come from elsewhere.
    request.redirectPolicy = sameOriginRedirects();
    QCoro::connect(finishAccountSignIn(std::move(request), registering, email), this, [] {});
}

// The reply is not compared with the account generation: a sign-in stands on its own.
QCoro::Task<> VelmoraModel::finishAccountSignIn(HttpRequest request, bool registering, QString email) {
    QPointer<VelmoraModel> self(this);
    const ApiTunnel::Starter starter = services_.tunnel.dataTask(std::move(request), QString(), true);
    const HttpResult result = co_await starter.resume();
    if (!self)
        co_return;
    accountBusy.set(false);
    // A declined redirect arrives here as its own 3xx reply.
    if (!result.ok() || result.status != 200) {
        activationError.set(accountError(AccountReply::errorCode(result.body), result.status));
        co_return;
    }
    if (registering) {
        // The portal wants the address confirmed first: no session is taken, whatever the reply sets.
        accountInfo.set(L(u"Аккаунт создан. Мы отправили письмо на "_s) + isolatedName(email) +
                        L(u" — откройте ссылку из письма (30 минут), затем войдите здесь."_s));
        co_return;
    }
    const std::optional<QNetworkCookie> candidate = sessionCandidate(
        cookiesSetBy(result.headers), SessionPick::FirstSecureWithValue, services_.clock.now());
    const bool signedIn = co_await establishSession(candidate);
    if (!self)
        co_return;
    if (signedIn)
        refresh();
    else
        accountInfo.set(
            L(u"Сервер не выдал сессию приложения. Повторите вход или обратитесь в поддержку."_s));
}
