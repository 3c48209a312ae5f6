#include "AccountCalls.h"

#include "NativeAccountStore.h"
#include "VelmoraModel.h"

#include <algorithm>
#include <qcoro/qcorotask.h>

namespace AccountCalls {

namespace {

// Lets an operation run to its end without anyone waiting for it.
void start(NativeAccountStore& store, QCoro::Task<> task) {
    QCoro::connect(std::move(task), &store, [] {});
}

template <typename Row, typename Key>
std::optional<Row> find(const QList<Row>& rows, Key Row::*member, const Key& key) {
    const auto found = std::ranges::find(rows, key, member);
    return found == rows.end() ? std::nullopt : std::optional<Row>(*found);
}

// "Перейти к VPN": the subscription becomes the VPN's choice through the model, with the checks and the
// reset that come with it, and only when this computer can use it. A choice the model refuses shows its
// reason on the home page.
void goToVPN(VelmoraModel& model, qint64 id) {
    if (id == model.selectedSubscriptionID())
        return;
    const auto subscription = std::ranges::find(model.subscriptions(), id, &VPNSubscription::id);
    if (subscription != model.subscriptions().end() && subscription->isDesktopEligible())
        model.chooseSubscription(id);
}

} // namespace

void perform(NativeAccountStore& store, VelmoraModel& model, const AccountAction& action) {
    using Item = NativeAccountStore::Item;
    switch (action.kind) {
    case AccountCall::Shell:
        return;
    case AccountCall::Load:
        return start(store, store.load());
    case AccountCall::ChooseSection:
        return store.section.set(action.text);
    case AccountCall::ReadLoginEvent:
        if (const auto event = find(store.loginEvents(), &NativeAccountStore::LoginSession::id, action.text))
            start(store, store.readLoginEvent(*event));
        return;
    case AccountCall::GoToVPN:
        return goToVPN(model, action.number);
    case AccountCall::Extend:
        store.selectedSubscription.set(action.number);
        return start(store, store.quote());
    case AccountCall::Quote:
        return start(store, store.quote());
    case AccountCall::ChooseFormSubscription:
        return store.selectedSubscription.set(action.number);
    case AccountCall::ChooseDays:
        return store.days.set(action.number);
    case AccountCall::ChooseRouter:
        return store.router.set(action.number != 0);
    case AccountCall::ChooseRouterCountry:
        return store.routerCountry.set(action.number);
    case AccountCall::PrepareProtection:
        if (const auto row = find(store.protection(), &Item::id, action.number))
            store.prepareProtection(*row, action.text);
        return;
    case AccountCall::ToggleProtection:
        if (const auto row = find(store.protection(), &Item::id, action.number))
            start(store, store.toggle(*row));
        return;
    case AccountCall::AskEndSession:
        if (const auto session = find(store.sessions(), &NativeAccountStore::LoginSession::id, action.text))
            store.ending.set(session);
        return;
    case AccountCall::EndSession:
        // The session the confirmation holds when pressed, if any is left.
        if (const std::optional<NativeAccountStore::LoginSession> session = store.ending()) {
            store.ending.set(std::nullopt);
            start(store, store.endSession(*session));
        }
        return;
    case AccountCall::CancelEndSession:
        return store.ending.set(std::nullopt);
    case AccountCall::Pay:
        // Only the purchase the dialog showed: a purchase prepared meanwhile is not paid unseen.
        if (const std::optional<NativeAccountStore::Purchase> purchase = store.purchase();
            purchase && purchase->id.toString(QUuid::WithoutBraces) == action.text) {
            store.purchase.set(std::nullopt);
            start(store, store.pay(*purchase));
        }
        return;
    case AccountCall::CancelPurchase:
        return store.purchase.set(std::nullopt);
    case AccountCall::OpenSupport:
        return start(store, store.openSupport(action.number));
    case AccountCall::OlderSupport:
        return start(store, store.olderSupport());
    case AccountCall::ReplySupport:
        return start(store, store.replySupport());
    case AccountCall::SendSupport:
        return start(store, store.sendSupport());
    }
}

} // namespace AccountCalls
