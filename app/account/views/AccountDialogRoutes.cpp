/*
 * Turns a pending value of the store, a session to end or an order to pay, into a complete dialog,
 * or into nothing when the optional is empty. Button titles, roles and actions are separate lists
 * matched by position, so they must keep the same order and length. Dismissing a dialog carries
 * the same action as its cancel button.
 */
#include "AccountDialogRoutes.h"

#include "IsolatedName.h"
#include "Translation.h"

using namespace Qt::StringLiterals;

namespace AccountDialogRoutes {

using Role = DialogRequest::Role;

std::optional<Dialog> ending(const std::optional<NativeAccountStore::LoginSession>& session) {
    if (!session)
        return std::nullopt;
    Dialog dialog;
    dialog.request.message = L(u"Завершить сеанс на этом устройстве?"_s);
    dialog.request.buttons = {L(u"Завершить сеанс"_s), L(u"Отмена"_s)};
    dialog.request.roles = {Role::Destructive, Role::Cancel};
    dialog.buttons = {AccountAction::of(AccountCall::EndSession),
                      AccountAction::of(AccountCall::CancelEndSession)};
    dialog.dismissed = AccountAction::of(AccountCall::CancelEndSession);
    return dialog;
}

std::optional<Dialog> payment(const std::optional<NativeAccountStore::Purchase>& purchase) {
    if (!purchase)
        return std::nullopt;
    const QString amount = NativeAccountStore::money(purchase->amount);
    Dialog dialog;
    dialog.request.message = L(u"Подтвердите оплату"_s);
    // The order's title is the portal's, kept apart from the words after it: one text with the amount.
    dialog.request.informativeText =
        isolatedName(purchase->title) + L(u" · "_s + amount + u". Откроется защищённая страница оплаты."_s);
    dialog.request.buttons = {L(u"Оплатить "_s + amount), L(u"Отмена"_s)};
    dialog.request.roles = {Role::Accept, Role::Cancel};
    // The payment action carries the order's id, so it names the very order whose title and amount
    // the dialog shows; cancelling needs no id.
    dialog.buttons = {AccountAction::of(AccountCall::Pay, purchase->id.toString(QUuid::WithoutBraces)),
                      AccountAction::of(AccountCall::CancelPurchase)};
    dialog.dismissed = AccountAction::of(AccountCall::CancelPurchase);
    return dialog;
}

} // namespace AccountDialogRoutes
