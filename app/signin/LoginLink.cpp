// Sign-in with a one-time login link: copied from the bot, or handed over as a deep link.
#include "ApiTunnel.h"
#include "Clock.h"
#include "Dialogs.h"
#include "HttpCookieJar.h"
#include "Pasteboard.h"
#include "SameOriginRedirects.h"
#include "Service.h"
#include "SessionCookie.h"
#include "Translation.h"
#include "UrlOpener.h"
#include "VelmoraLoginURL.h"
#include "VelmoraModel.h"

#include <QPointer>
#include <chrono>

using namespace Qt::StringLiterals;

void VelmoraModel::beginTelegramLogin() {
    if (isSigningIn())
        return;
    waitingForTelegram.set(true);
    watchedPasteboardChange_ = services_.pasteboard.changeCount();
    loginStatus.set(L(u"В Telegram нажмите «Личный кабинет», скопируйте НОВУЮ ссылку (не открывайте её) и "
                      u"вернитесь в VelmoraHub."_s));
    if (!services_.urls.open(Service::botLink()))
        loginStatus.set(L(u"Не удалось открыть Telegram. Перейдите в @"_s + Service::origins().botUsername +
                          u", скопируйте новую ссылку «Личный кабинет» и вернитесь сюда."_s));
}

void VelmoraModel::checkTelegramClipboard() {
    if (!waitingForTelegram() || isSigningIn())
        return;
    const qint64 change = services_.pasteboard.changeCount();
    if (change == watchedPasteboardChange_)
        return;
    watchedPasteboardChange_ = change; // each content is looked at once
    const std::optional<QString> text = services_.pasteboard.text();
    if (!text)
        return;
    if (const std::optional<QUrl> link = VelmoraLoginURL::parse(*text)) {
        loginURL_ = link->toString(QUrl::FullyEncoded);
        waitingForTelegram.set(false);
        loginWithOneTimeURL();
        return;
    }
    loginStatus.set(
        L(u"Скопирована не ссылка входа. В боте нажмите «Личный кабинет», затем скопируйте URL вида "_s +
          Service::portalHost() + u"/login/…"_s));
}

void VelmoraModel::acceptDeepLink(const QUrl& url) {
    selectedTab.set(0);
    const std::optional<QUrl> link = VelmoraLoginURL::parseDeepLink(url);
    if (!link) {
        loginStatus.set(L(u"Некорректная ссылка VelmoraHub. Получите новую ссылку из бота."_s));
        return;
    }
    // Any web page can open such a link, and one that starts the application comes before the stored
    // session is confirmed: whether it would replace an account is known only once the check has answered.
    if (isLoading()) {
        deepLinkAwaitingAccount_ = url;
        loginStatus.set(L(u"Telegram передал ссылку. Проверяю вход…"_s));
        return;
    }
    // It replaces the signed-in account only when the user says so.
    if (isAuthenticated()) {
        DialogRequest request;
        request.message = L(u"Войти по ссылке в другой аккаунт?"_s);
        request.informativeText = L(u"Текущий аккаунт будет закрыт."_s);
        // Signing in closes the current account: Return keeps it, the change takes a deliberate click.
        request.buttons = {L(u"Отмена"_s), L(u"Войти"_s)};
        request.roles = {DialogRequest::Role::Cancel, DialogRequest::Role::Destructive};
        const QPointer<VelmoraModel> self(this);
        const DialogAnswer answer = services_.dialogs.run(request, *this);
        if (!self || answer.button != 1)
            return;
    }
    waitingForTelegram.set(false);
    loginURL_ = link->toString(QUrl::FullyEncoded);
    loginStatus.set(L(u"Telegram передал ссылку. Проверяю вход…"_s));
    loginWithOneTimeURL();
}

void VelmoraModel::resumeDeepLink() {
    if (std::optional<QUrl> url = std::exchange(deepLinkAwaitingAccount_, std::nullopt))
        acceptDeepLink(*url);
}

void VelmoraModel::loginWithOneTimeURL() {
    if (isSigningIn())
        return;
    const std::optional<QUrl> link = VelmoraLoginURL::parse(loginURL_);
    if (!link) {
        loginStatus.set(L(u"Нужна новая одноразовая HTTPS-ссылка /login/… из Telegram-бота."_s));
        return;
    }
    loginURL_.clear(); // a link is used at most once
    waitingForTelegram.set(false);
    isSigningIn.set(true);
    loginStatus.set(L(u"Проверяю ссылку и устанавливаю защищённую сессию…"_s));
    QCoro::connect(fetchLoginLink(*link), this, [] {});
}

// The reply is not compared with the account generation: a sign-in stands on its own.
QCoro::Task<> VelmoraModel::fetchLoginLink(QUrl link) {
    QPointer<VelmoraModel> self(this);
    HttpRequest request;
    request.url = link;
    request.idleTimeout = std::chrono::seconds(25);
    request.setHeader("Accept", "text/html");
    request.redirectPolicy = sameOriginRedirects();
    // The portal sets the session somewhere along its redirects; the jar keeps what every hop set, for
    // this one request only (a tunnel retry shares it).
    const auto jar = std::make_shared<HttpCookieJar>();
    request.cookieJar = jar;
    const ApiTunnel::Starter starter = services_.tunnel.dataTask(std::move(request), QString(), true);
    const HttpResult result = co_await starter.resume();
    if (!self)
        co_return;

    const bool atCabinet = result.ok() && result.status == 200 && Service::isPortalUrl(result.url) &&
                           result.url.path() == u"/cabinet";
    if (atCabinet) {
        const std::optional<QNetworkCookie> candidate = sessionCandidate(
            jar->cookiesFor(Service::base()), SessionPick::FirstSecureOfPortalHost, services_.clock.now());
        const bool signedIn = co_await establishSession(candidate);
        if (!self)
            co_return;
        if (signedIn) {
            isSigningIn.set(false);
            loginStatus.set(L(u"Сессия получена. Проверяю подписки через API…"_s));
            refresh();
            co_return;
        }
    }
    isSigningIn.set(false);
    waitingForTelegram.set(true);
    // The link already on the clipboard is not tried again.
    watchedPasteboardChange_ = services_.pasteboard.changeCount();
    if (result.status == 401)
        loginStatus.set(L(u"Ссылка уже использована или просрочена. Получите новую в Telegram."_s));
    else if (!result.ok())
        loginStatus.set(
            L(u"Не удалось связаться с сервером. Проверьте интернет и повторите с НОВОЙ ссылкой."_s));
    else
        loginStatus.set(L(u"Сервер не подтвердил вход (HTTP "_s + QString::number(result.status) +
                          u"). Получите новую ссылку."_s));
}
