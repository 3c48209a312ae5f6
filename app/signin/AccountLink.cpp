// Linking the bot's messenger account to the signed-in e-mail account, confirmed in the bot.
#include "AccountReply.h"
#include "CancellableFlow.h"
#include "Clock.h"
#include "ConfirmationStart.h"
#include "Service.h"
#include "SessionCookie.h"
#include "Translation.h"
#include "UrlOpener.h"
#include "VelmoraModel.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

constexpr int maximumPolls = 100;
constexpr std::chrono::seconds pollPause{3};
constexpr qsizetype pollSecretMaximum = 128;

// A reply the link cannot go on with; it ends like a failed transfer.
[[noreturn]] void refused() {
    throw NetFailure{NetError::BadServerResponse, {}};
}

} // namespace

void VelmoraModel::linkAccountTelegram() {
    if (accountBusy() || !isAuthenticated())
        return;
    accountBusy.set(true);
    accountInfo.set(L(u"Создаём запрос привязки…"_s));
    auto flow = std::make_shared<CancellableFlow>(services_.scheduler);
    accountLinkTask_ = flow->handle();
    QCoro::connect(runAccountLink(flow), this, [] {});
}

void VelmoraModel::cancelAccountLink() {
    if (accountLinkTask_)
        accountLinkTask_->cancel();
}

// `accountBusy` stays set until this ends, so no second link overlaps a cancelled one.
QCoro::Task<> VelmoraModel::runAccountLink(std::shared_ptr<CancellableFlow> flow) {
    QPointer<VelmoraModel> self(this);
    QString ending;
    try {
        ending = co_await accountLinkSteps(*flow);
    } catch (const CancellableFlow::Cancelled&) {
        ending = L(u"Привязка отменена."_s);
    } catch (const NetFailure&) {
        // A transfer that a cancel broke off ends here too, as the failure it is.
        ending = L(u"Не удалось завершить привязку. Проверьте интернет и повторите."_s);
    }
    if (!self)
        co_return;
    if (!ending.isEmpty())
        accountInfo.set(ending);
    accountBusy.set(false);
    accountLinkTask_.reset();
}

QCoro::Task<QString> VelmoraModel::accountLinkSteps(CancellableFlow& flow) {
    QPointer<VelmoraModel> self(this);
    auto alive = [&] {
        if (!self)
            throw CancellableFlow::Cancelled{};
    };
    const HttpResult started =
        co_await loginEndpoint(u"api/account/telegram/link/start"_s, QJsonObject(), flow.token());
    alive();
    const std::optional<QJsonValue> startBody = AccountReply::json(started.body);
    if (!startBody)
        refused();
    if (started.status != 201)
        co_return accountError(AccountReply::errorCode(started.body), started.status);
    const std::optional<ConfirmationStart> start =
        ConfirmationStart::fromJson(startBody->toObject(), pollSecretMaximum);
    if (!start)
        refused();
    flow.check();
    accountInfo.set(L(u"Код проверки: "_s + start->verificationCode +
                      u". Сверьте его в Telegram и подтвердите привязку."_s));
    // Telegram or a browser may not open; the user can still confirm elsewhere, so the polling goes on.
    services_.urls.open(Service::botLink(u"vvlogin_"_s + start->requestId));

    const QJsonObject pollBody{{u"request_id"_s, start->requestId}, {u"poll_secret"_s, start->pollSecret}};
    for (int polls = 0;; ++polls) {
        co_await flow.pause(pollPause, this);
        alive();
        const HttpResult poll =
            co_await loginEndpoint(u"api/account/telegram/link/poll"_s, pollBody, flow.token());
        alive();
        if (poll.status == 202 || poll.status == 503) {
            if (polls == maximumPolls - 1)
                co_return L(u"Время привязки истекло. Можно начать заново."_s);
            continue;
        }
        if (poll.status != 200)
            co_return accountError(AccountReply::errorCode(poll.body), poll.status);
        const std::optional<QNetworkCookie> cookie =
            sessionCandidate(cookiesSetBy(poll.headers), SessionPick::FirstValid, services_.clock.now());
        if (!cookie)
            refused();
        flow.check();
        co_await establishSession(cookie);
        alive();
        accountInfo.set(
            L(u"Telegram привязан. Доступны оба способа входа. На других устройствах войдите заново."_s));
        refresh();
        co_return QString();
    }
}
