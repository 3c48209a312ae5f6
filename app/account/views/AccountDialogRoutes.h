#pragma once

#include "AccountAction.h"
#include "NativeAccountStore.h"
#include "ViewDialog.h"

#include <QList>
#include <optional>

// The cabinet's two confirmations as plain values: ending another device's session and paying a
// prepared order. None while the store holds nothing to confirm.
namespace AccountDialogRoutes {

using Dialog = ActionDialog<AccountAction>;

std::optional<Dialog> ending(const std::optional<NativeAccountStore::LoginSession>& session);
std::optional<Dialog> payment(const std::optional<NativeAccountStore::Purchase>& purchase);

} // namespace AccountDialogRoutes
