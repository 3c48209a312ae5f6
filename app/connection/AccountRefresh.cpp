// The account overview and the choice of the subscription the VPN client works on.
#include "AccountGuard.h"
#include "ExpiryNotice.h"
#include "ModelKeys.h"
#include "Scheduler.h"
#include "Translation.h"
#include "UserDefaults.h"
#include "VPNOverview.h"
#include "VelmoraModel.h"

using namespace Qt::StringLiterals;

namespace {

const QString overviewPath = u"/api/miniapp/vpn/v2/overview"_s;

// The result points into `list`, so it is valid only while the caller keeps that list unchanged.
const VPNSubscription* eligibleWithId(const QList<VPNSubscription>& list, qint64 id) {
    for (const VPNSubscription& subscription : list)
        if (subscription.id == id && subscription.isDesktopEligible())
            return &subscription;
    return nullptr;
}

} // namespace

void VelmoraModel::refresh() {
    requestOverview();
    updateVPNStatus();
}

void VelmoraModel::requestOverview() {
    isLoading.set(true);
    QCoro::connect(loadOverview(), this, [] {});
}

// overviewRetry_ exists while a retry is waiting, so failures that come meanwhile schedule no
// second one and do not lengthen the pause.
void VelmoraModel::retryOverviewLater() {
    accountCheckFailed.set(true);
    if (overviewRetry_)
        return;
    overviewRetry_ = std::make_unique<QObject>();
    // Takes the current pause and stores the doubled one, up to the cap. With a first pause of 5 s
    // and a cap of 60 s, say, the waits would be 5, 10, 20, 40, 60 and 60 s.
    const std::chrono::seconds pause =
        std::exchange(overviewRetryPause_, std::min(overviewRetryPause_ * 2, lastOverviewRetry));
    services_.scheduler.after(pause, overviewRetry_.get(), [this] {
        // Cleared before asking, or a failure of this request would find a retry still pending and
        // schedule none.
        overviewRetry_.reset();
        requestOverview();
    });
}

void VelmoraModel::stopOverviewRetry() {
    accountCheckFailed.set(false);
    overviewRetry_.reset();
    overviewRetryPause_ = firstOverviewRetry;
}

// A 401 clears the account. Another failure keeps the account data on screen and is retried only
// while the user id is 0. A good reply replaces the account data and then has the activation
// checked.
QCoro::Task<> VelmoraModel::loadOverview() {
    const AccountGuard guard(this, *this);
    const PortalResult result = co_await portalCall(overviewPath, u"GET"_s, std::nullopt);
    // A reply of an earlier account (before a sign-in or sign-out) changes nothing.
    if (!guard.ok())
        co_return;
    isLoading.set(false);
    // Handled on the next turn, once this reply has said whether an account is signed in.
    QMetaObject::invokeMethod(this, &VelmoraModel::resumeDeepLink, Qt::QueuedConnection);

    if (result.status == 401) {
        stopOverviewRetry();
        isAuthenticated.set(false);
        // With the list empty selectedSubscription() finds nothing, so the selected id can stay:
        // chooseAfterOverview() keeps or replaces it after the next sign-in.
        subscriptions.set({});
        clearDevices();
        activationConfirmed.set(false);
        accountName.set(u"VelmoraHub"_s);
        accountUserID.set(0);
        isMax.set(false);
        // A first start has no session that could have ended: the sign-in prompts stay as they are.
        if (result.noStoredSession && !sessionConfirmed_)
            co_return;
        loginStatus.set(L(u"Сессия закончилась. Войдите по почте или через Telegram заново."_s));
        note.set(L(u"Сессия закончилась. Войдите по почте или через Telegram."_s));
        co_return;
    }
    // Only a 401 says that the session has ended: without an account its owner is not known, and the
    // folder sync waits for it, so the overview is asked for again until it answers.
    if (result.status != 200 || !result.reply) {
        note.set(L(u"Не удалось получить подписки с сервера (HTTP "_s + QString::number(result.status) +
                   u"). Попробуйте «Обновить»."_s));
        if (accountUserID() == 0)
            retryOverviewLater();
        co_return;
    }
    const std::optional<VPNOverview> overview = VPNOverview::fromJson(*result.reply);
    if (!overview || !overview->ok) {
        note.set(L(u"Не удалось прочитать ответ сервера VelmoraHub."_s));
        if (accountUserID() == 0)
            retryOverviewLater();
        co_return;
    }

    stopOverviewRetry();
    // Read before the flag is set: the pages reload only on the change to signed in, not at each
    // refresh.
    const bool wasAuthenticated = isAuthenticated();
    isAuthenticated.set(true);
    sessionConfirmed_ = true;
    waitingForTelegram.set(false);
    if (!wasAuthenticated && services_.refreshPages)
        services_.refreshPages(); // the hub's pages reload with the session
    loginStatus.set(L(u"Успешный вход: сервер подтвердил Telegram-сессию."_s));
    accountName.set(overview->user ? overview->user->name : u"VelmoraHub"_s);
    accountUserID.set(overview->user ? overview->user->id : 0);
    isMax.set(overview->max && overview->max->active);

    const QList<VPNSubscription> all = overview->subscriptions.value_or(QList<VPNSubscription>());
    QList<VPNSubscription> forThisComputer;
    bool activeRouter = false;
    for (const VPNSubscription& subscription : all) {
        // A router's subscription stays out of the list, even an inactive one, so it cannot be
        // chosen here; one without the field counts as a computer's.
        if (subscription.isRouter.value_or(false))
            activeRouter = activeRouter || subscription.active;
        else
            forThisComputer.append(subscription);
    }
    subscriptions.set(forThisComputer);
    hasRouter.set(activeRouter);

    QList<ExpirySubscription> ends;
    for (const VPNSubscription& subscription : forThisComputer)
        ends.append({subscription.id, QString(subscription.email).remove(u"👥 "_s),
                     subscription.expiresAt.value_or(0)});
    services_.notices.update(ends);

    note.set(forThisComputer.isEmpty()
                 ? L(u"Вход выполнен. Активных VPN-подписок пока нет."_s)
                 : L(u"Подписки получены: "_s + QString::number(forThisComputer.size()) + u"."_s));
    // Reads the new list from `subscriptions`, so it must come after that is set. An activation
    // check already running is left to finish: if it was for another id, activationAnswered()
    // starts a new one.
    chooseAfterOverview();
    if (selectedSubscriptionID() > 0 && !activationBusy())
        refreshActivation();
}

// Keeps the current choice while it is eligible, then tries the remembered one, then the first
// eligible, else 0. The fallback is not stored: with 7 remembered but not eligible and 3 chosen
// instead, 7 stays remembered for the next time a choice is needed.
void VelmoraModel::chooseAfterOverview() {
    const QList<VPNSubscription>& list = subscriptions();
    if (eligibleWithId(list, selectedSubscriptionID()))
        return;
    qint64 choice = 0;
    const qint64 last = services_.defaults.intValue(ModelKeys::lastSubscription).value_or(0);
    if (eligibleWithId(list, last)) {
        choice = last;
    } else {
        const auto first = std::find_if(list.begin(), list.end(),
                                        [](const VPNSubscription& s) { return s.isDesktopEligible(); });
        if (first != list.end())
            choice = first->id;
    }
    selectedSubscriptionID.set(choice);
    clearServers();
    clearDevices();
    activationConfirmed.set(false);
}

void VelmoraModel::clearDevices() {
    devices.set({});
    deviceStatus.set(std::nullopt);
    // Goes with the emptied list: were the old id kept, openDevices() would take the empty list
    // for a loaded one.
    loadedDevicesForSubscription_ = 0;
}

void VelmoraModel::clearServers() {
    nodes.set({});
    selectedNodeID.set({});
    serverError.set(std::nullopt);
    // Lets activationAnswered() load the servers by itself again, even for the subscription it
    // loaded last.
    lastAutoLoadedID_ = 0;
}

std::optional<VPNSubscription> VelmoraModel::selectedSubscription() const {
    for (const VPNSubscription& subscription : subscriptions())
        if (subscription.id == selectedSubscriptionID())
            return subscription;
    return std::nullopt;
}

void VelmoraModel::chooseSubscription(qint64 id) {
    if (vpnActive() || isBusy() || isLoadingServers()) {
        serverError.set(
            L(u"Для изменения подписки сначала отключите VPN или дождитесь завершения операции."_s));
        return;
    }
    selectedSubscriptionID.set(id);
    services_.defaults.setInt(ModelKeys::lastSubscription, id);
    clearDevices();
    activationConfirmed.set(false);
    activationStatus.set(L(u"Проверяем регистрацию выбранной подписки…"_s));
    clearServers();
    serverStatus.set(L(u"Проверяем доступ к серверам…"_s));
    // Comes after the new id is set and the servers are cleared, as the check reads both. While an
    // earlier check still runs this call does nothing; activationAnswered() then sees the changed
    // id and starts the check for the new choice.
    refreshActivation();
}
