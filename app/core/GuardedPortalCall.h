#pragma once

#include "AccountGuard.h"
#include "PortalResult.h"
#include "Translation.h"

#include <QJsonObject>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

// One portal request of a store under `guard`: refused unsent unless signed in, and its result thrown
// away when the account changed while it ran. Both refusals throw `Failure` (constructed from the text to
// show). Reads nothing but its own copy of the guard, so the store may be gone when the reply arrives.
template <class Failure>
QCoro::Task<PortalResult> guardedPortalCall(AccountGuard guard, QString path, QString method,
                                            std::optional<QJsonObject> body) {
    if (!guard.signedIn())
        throw Failure(L(QStringLiteral("Войдите в аккаунт.")));
    PortalResult result =
        co_await guard.account().portalCall(std::move(path), std::move(method), std::move(body));
    if (!guard.signedIn())
        throw Failure(L(QStringLiteral("Аккаунт изменился.")));
    co_return result;
}
