// Sign-in with a one-time code from the bot.
#include "ActivationCode.h"
#include "ApiTunnel.h"
#include "Clock.h"
#include "DeviceIdentity.h"
#include "SameOriginRedirects.h"
#include "Service.h"
#include "SessionCookie.h"
#include "Translation.h"
#include "VelmoraModel.h"

#include <QJsonDocument>
#include <QPointer>
#include <QUuid>
#include <chrono>

using namespace Qt::StringLiterals;

// Turns a typed code into a signed-in session in two stages. redeemActivationCode() brings the
// text into one canonical form through normalizedActivationCode(), settles the request id and
// starts redeem(), which sends the request and establishes the session from the reply's cookie.
// isRedeeming admits one request at a time, and the activationAttempt fields keep the last code,
// its id and its time between tries.
std::optional<QString> normalizedActivationCode(const QString& typed) {
    QString kept;
    for (const QChar c : typed.toUpper())
        if (c.isLetterOrNumber())
            kept.append(c);
    // The prefix is optional in the input, but 20 characters must remain after it. For example,
    // vvpn abcde-fghij-klmno-pqrst keeps 24 letters, loses VVPN and comes out as
    // VVPN-ABCDE-FGHIJ-KLMNO-PQRST.
    if (kept.startsWith(u"VVPN"))
        kept.remove(0, 4);
    if (kept.size() != 20)
        return std::nullopt;
    QStringList groups;
    for (int i = 0; i < 20; i += 5)
        groups.append(kept.mid(i, 5));
    return u"VVPN-"_s + groups.join(u'-');
}

void VelmoraModel::redeemActivationCode() {
    if (isRedeeming())
        return;
    const std::optional<QString> code = normalizedActivationCode(activationCode());
    if (!code) {
        activationError.set(L(u"Введите код из Telegram в формате VVPN-XXXXX-XXXXX-XXXXX-XXXXX."_s));
        return;
    }
    activationError.set({});

    // A retry of the same code soon after keeps its request id, so the portal can tell it is a repeat.
    const QDateTime now = services_.clock.now();
    // The window runs from the first try, since a repeat does not renew the date: tries at 0 s and
    // 60 s share an id, and one at 110 s gets a new one.
    if (*code != activationAttemptCode_ || activationAttemptDate_.msecsTo(now) > 100'000) {
        activationAttemptCode_ = *code;
        activationAttemptNonce_ = QUuid::createUuid().toString(QUuid::Id128);
        activationAttemptDate_ = now;
    }
    isRedeeming.set(true);

    HttpRequest request;
    request.url = Service::base().resolved(QUrl(u"api/desktop/v1/redeem"_s));
    request.method = "POST";
    request.idleTimeout = std::chrono::seconds(20);
    request.setHeader("Content-Type", "application/json");
    request.setHeader("X-HWID", DeviceIdentity::hwid().toUtf8());
    request.body = QJsonDocument(QJsonObject{{u"code"_s, *code}, {u"request_id"_s, activationAttemptNonce_}})
                       .toJson(QJsonDocument::Compact);
    request.redirectPolicy = sameOriginRedirects();
    QCoro::connect(redeem(std::move(request)), this, [] {});
}

// The reply is not compared with the account generation: a sign-in stands on its own.
QCoro::Task<> VelmoraModel::redeem(HttpRequest request) {
    // The model can be destroyed during either co_await, so this pointer is tested after each one
    // before a member is used.
    QPointer<VelmoraModel> self(this);
    const ApiTunnel::Starter starter = services_.tunnel.dataTask(std::move(request), QString(), true);
    const HttpResult result = co_await starter.resume();
    if (!self)
        co_return;
    isRedeeming.set(false);
    // A 200 whose cookie does not lead to a session falls through to the error text below, like
    // other failures. A transfer that failed is reported there as HTTP 0, unless its status is
    // 401.
    if (result.ok() && result.status == 200) {
        const std::optional<QNetworkCookie> candidate =
            sessionCandidate(cookiesSetBy(result.headers), SessionPick::FirstSecure, services_.clock.now());
        const bool signedIn = co_await establishSession(candidate);
        if (!self)
            co_return;
        if (signedIn) {
            activationError.set({});
            activationCode.set({});
            refresh();
            co_return;
        }
    }
    // The typed code stays, so a retry within 100 s carries the same request id.
    if (result.status == 401)
        activationError.set(L(u"Код просрочен или уже использован. Запросите новый в Telegram."_s));
    else
        activationError.set(L(u"Вход не выполнен (HTTP "_s +
                              QString::number(result.ok() ? result.status : 0) +
                              u"). Проверьте соединение и попробуйте ещё раз."_s));
}
