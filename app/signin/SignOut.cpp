// Sign-out: local only, no request to the portal.
#include "CookieStore.h"
#include "Translation.h"
#include "VelmoraModel.h"

#include <QPointer>

using namespace Qt::StringLiterals;

void VelmoraModel::cancelOneClickLogin() {
    if (desktopLoginTask_)
        desktopLoginTask_->cancel();
    desktopLoginTask_.reset();
    loginPending.set(false);
    automaticLoginCode.set({});
    pairCode.set({});
    loginStatus.set(L(u"Вход отменён."_s));
}

void VelmoraModel::logout() {
    // A VPN that is on or changing keeps the session; that is decided before anything is told.
    const bool endsSession = !vpnActive() && !isBusy();
    // Views and stores that react to the new generation must already see the account as signed out.
    if (endsSession)
        isAuthenticated.set(false);
    raiseAuthGeneration();
    if (accountLinkTask_)
        accountLinkTask_->cancel();
    cancelOneClickLogin();
    if (endsSession)
        QCoro::connect(signOut(), this, [] {});
}

QCoro::Task<> VelmoraModel::signOut() {
    QPointer<VelmoraModel> self(this);
    const qint64 generation = nativeAccountGeneration();
    const QList<QNetworkCookie> cookies = co_await services_.cookies.allCookies();
    // A code or link sign-in that completed meanwhile raised the generation again: its cookie and its
    // state are the new session's and stay.
    if (!self || nativeAccountGeneration() != generation)
        co_return;
    for (const QNetworkCookie& cookie : validCookies(cookies))
        services_.cookies.deleteCookie(cookie); // not waited for
    isAuthenticated.set(false);
    subscriptions.set({});
    clearDevices();
    activationConfirmed.set(false);
    pendingDeviceRemoval.set(std::nullopt);
    nodes.set({});
    selectedNodeID.set({});
    selectedSubscriptionID.set(0);
    activationError.set({});
    selectedTab.set(0);
}
