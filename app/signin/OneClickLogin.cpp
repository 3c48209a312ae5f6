// Sign-in confirmed in the service's bot, or by sharing the phone number there.
#include "CancellableFlow.h"
#include "Clock.h"
#include "ConfirmationStart.h"
#include "Dialogs.h"
#include "Service.h"
#include "SessionCookie.h"
#include "TextRules.h"
#include "Translation.h"
#include "UrlOpener.h"
#include "VelmoraModel.h"

#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// Runs a sign-in that the user confirms outside the application. startOneClickLogin() raises the
// pending flag and launches runOneClickLogin(), which turns what oneClickSteps() returns or throws
// into a status text and a final clean-up. The steps obtain a request from the portal, show its
// codes or open the bot, then poll until a session cookie arrives. startPhoneLogin() collects a
// number and joins the same path. A CancellableFlow carries a cancel into the pauses and
// transfers, and oneClickSerial_ stops a superseded run from overwriting its successor's state
// when it ends.
constexpr int maximumPolls = 100;
constexpr std::chrono::seconds pollPause{3};

// A reply the flow cannot go on with; it ends like a failed transfer.
[[noreturn]] void refused() {
    throw NetFailure{NetError::BadServerResponse, {}};
}

} // namespace

void VelmoraModel::startOneClickLogin(bool openTelegram, std::optional<QString> phone) {
    if (loginPending())
        return;
    loginPending.set(true);
    loginStatus.set(L(u"Создаём запрос входа…"_s));
    automaticLoginCode.set({});
    pairCode.set({});
    auto flow = std::make_shared<CancellableFlow>(services_.scheduler);
    desktopLoginTask_ = flow->handle();
    // A QCoro task runs at once until its first suspension, so the pending flag and the cancel
    // handle must be in place before this call. Set afterwards, they would undo the clean-up of a
    // run that ended straight away.
    QCoro::connect(runOneClickLogin(openTelegram, std::move(phone), flow, ++oneClickSerial_), this, [] {});
}

void VelmoraModel::cancelOneClickLogin() {
    if (desktopLoginTask_)
        desktopLoginTask_->cancel();
    // The state is reset here instead of when the coroutine unwinds, so a new sign-in can start
    // right after a cancel.
    desktopLoginTask_.reset();
    loginPending.set(false);
    automaticLoginCode.set({});
    pairCode.set({});
    loginStatus.set(L(u"Вход отменён."_s));
}

// The flow is held by shared pointer because oneClickSteps() takes it by reference and needs it
// alive across its suspensions.
QCoro::Task<> VelmoraModel::runOneClickLogin(bool openTelegram, std::optional<QString> phone,
                                             std::shared_ptr<CancellableFlow> flow, quint64 serial) {
    QPointer<VelmoraModel> self(this);
    QString ending;
    try {
        ending = co_await oneClickSteps(openTelegram, std::move(phone), *flow);
    } catch (const CancellableFlow::Cancelled&) {
        ending = L(u"Вход отменён."_s);
    } catch (const NetFailure&) {
        // A transfer that a cancel broke off ends here too, as the failure it is.
        ending = L(u"Не удалось войти через Telegram. Проверьте интернет и повторите попытку."_s);
    }
    // Once a newer sign-in has started, this one's late end is no longer the panel's business.
    if (!self || serial != oneClickSerial_)
        co_return;
    // An empty ending means success: the steps have already set their own status text, which must
    // stay.
    if (!ending.isEmpty())
        loginStatus.set(ending);
    loginPending.set(false);
    desktopLoginTask_.reset();
    automaticLoginCode.set({});
    pairCode.set({});
}

QCoro::Task<QString> VelmoraModel::oneClickSteps(bool openTelegram, std::optional<QString> phone,
                                                 CancellableFlow& flow) {
    QPointer<VelmoraModel> self(this);
    // Has to follow a co_await before a member is touched, as the model may be gone by then. The
    // exception unwinds into runOneClickLogin(), which finds its own pointer null and returns.
    auto alive = [&] {
        if (!self)
            throw CancellableFlow::Cancelled{};
    };
    const bool byPhone = phone.has_value();
    QJsonObject startBody;
    if (byPhone)
        startBody.insert(u"phone"_s, TextRules::trimmed(*phone));
    const HttpResult started = co_await loginEndpoint(
        byPhone ? u"api/phone/v1/start"_s : u"api/desktop/v2/login/start"_s, startBody, flow.token());
    alive();
    const QJsonDocument document = QJsonDocument::fromJson(started.body);
    if (started.status != 201 || !document.isObject())
        refused();
    const std::optional<ConfirmationStart> start = ConfirmationStart::fromJson(document.object(), 100);
    if (!start)
        refused();
    // The request id travels in the bot link: an id abc gives vvlogin_abc, or phone_abc for a
    // phone sign-in.
    const QUrl bot = Service::botLink((byPhone ? u"phone_"_s : u"vvlogin_"_s) + start->requestId);
    if (!bot.isValid())
        refused();

    automaticLoginCode.set(start->verificationCode);
    pairCode.set(start->pairCode);
    // The link stays unopened only when there is a pair code to type instead; without one the bot
    // is opened even if openTelegram is false.
    if (!openTelegram && !start->pairCode.isEmpty()) {
        loginStatus.set(L(u"В боте откройте «📘 Инструкции» → «macOS» → «🔑 Ввести код из приложения» и "
                          u"отправьте код. Он действует 5 минут."_s));
    } else {
        loginStatus.set(byPhone
                            ? L(u"В боте сравните код и нажмите «Поделиться своим номером». Номер должен "
                                u"совпасть с введённым."_s)
                            : L(u"В Telegram нажмите «Подтвердить вход». Сверьте код на двух экранах."_s));
        if (!services_.urls.open(bot))
            throw NetFailure{NetError::CannotFindHost, {}};
    }

    const QJsonObject pollBody{{u"request_id"_s, start->requestId}, {u"poll_secret"_s, start->pollSecret}};
    const QString pollPath = byPhone ? u"api/phone/v1/poll"_s : u"api/desktop/v2/login/poll"_s;
    // Each round pauses 3 s before asking, so 100 rounds wait about 300 s plus the transfers. The
    // round with polls at 99 is the last: a 202 there returns the timeout text, while any other
    // status leaves the loop at once.
    for (int polls = 0;; ++polls) {
        flow.check();
        co_await flow.pause(pollPause, this);
        alive();
        const HttpResult poll = co_await loginEndpoint(pollPath, pollBody, flow.token());
        alive();
        if (poll.status == 202) {
            if (polls == maximumPolls - 1)
                co_return L(u"Время ожидания истекло. Нажмите «Войти через Telegram» ещё раз."_s);
            continue;
        }
        if (poll.status != 200)
            throw NetFailure{NetError::UserAuthenticationRequired, {}};
        const std::optional<QNetworkCookie> cookie =
            sessionCandidate(cookiesSetBy(poll.headers), SessionPick::FirstValid, services_.clock.now());
        // A 200 alone is not success: unless the session is established from the cookie, the run
        // ends as a failed sign-in.
        const bool signedIn = co_await establishSession(cookie);
        alive();
        if (!signedIn)
            refused();
        flow.check(); // the cookie stays stored; only the refresh is skipped
        loginStatus.set(L(u"Вход подтверждён. Загружаем подписки…"_s));
        refresh();
        co_return QString();
    }
}

void VelmoraModel::startPhoneLogin() {
    if (loginPending())
        return;
    DialogRequest request;
    request.message = L(u"Вход по номеру"_s);
    request.informativeText =
        L(u"Введите номер с кодом страны. В нашем Telegram-боте сравните код и поделитесь своим номером."_s);
    request.buttons = {L(u"Продолжить"_s), L(u"Отмена"_s)};
    request.roles = {DialogRequest::Role::Accept, DialogRequest::Role::Cancel};
    DialogRequest::Field field;
    field.text = u"+7"_s;
    field.size = QSize(300, 26);
    request.fields = {field};
    const DialogAnswer answer = services_.dialogs.run(request, *this);
    if (answer.button != 0)
        return;
    const QString number = TextRules::trimmed(answer.texts.value(0));
    // The whole trimmed text must match. The prefilled +7 alone has 2 characters and fails; +7 912
    // 345-67-89 has 16 and passes.
    static const QRegularExpression shape(QRegularExpression::anchoredPattern(u"[+0-9 ().-]{8,48}"_s));
    if (!shape.match(number).hasMatch()) {
        loginStatus.set(L(u"Введите номер с кодом страны, например +7 912 345-67-89."_s));
        return;
    }
    startOneClickLogin(true, number);
}
