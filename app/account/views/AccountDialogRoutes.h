#pragma once

#include "AccountAction.h"
#include "Dialogs.h"
#include "NativeAccountStore.h"

#include <QList>
#include <optional>

// The cabinet's two confirmations as plain values: ending another device's session and paying a
// prepared order. None while the store holds nothing to confirm.
namespace AccountDialogRoutes {

struct Dialog {
    DialogRequest request;
    QList<AccountAction> buttons; // what each button of the request does, in its order
    AccountAction dismissed;      // Escape or closing

    // What the answer does.
    AccountAction answer(const DialogAnswer& answer) const;
};

std::optional<Dialog> ending(const std::optional<NativeAccountStore::LoginSession>& session);
std::optional<Dialog> payment(const std::optional<NativeAccountStore::Purchase>& purchase);

} // namespace AccountDialogRoutes
