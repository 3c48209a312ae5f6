#pragma once

#include "PortalAccount.h"

#include <QPointer>

// What an asynchronous flow checks after every co_await before it touches state: the object that runs
// it still exists, the account is still the one the flow began with, and (for a store that counts its
// own changes) the store's revision has not moved. Made before the first suspension and kept in the
// coroutine frame by value, so the check reads nothing that may have been freed meanwhile.
class AccountGuard {
public:
    // `owner` may be the account itself. `revision`, when given, belongs to `owner` and is read only
    // while `owner` lives.
    AccountGuard(QObject* owner, PortalAccount& account, const qint64* revision = nullptr)
        : owner_(owner)
        , account_(&account)
        , generation_(account.nativeAccountGeneration())
        , revision_(revision)
        , revisionValue_(revision ? *revision : 0) {}

    // The owner and the account live, the generation is the captured one and the revision unchanged.
    bool ok() const {
        if (!owner_ || !account_ || account_->nativeAccountGeneration() != generation_)
            return false;
        return !revision_ || *revision_ == revisionValue_;
    }
    // The owner and the account still exist, whatever the generation.
    bool alive() const { return owner_ && account_; }
    // ok(), and the portal still confirms the session.
    bool signedIn() const { return ok() && account_->isAuthenticated(); }

    qint64 generation() const { return generation_; }
    // Only while ok().
    PortalAccount& account() const { return *account_; }

private:
    QPointer<QObject> owner_;
    QPointer<PortalAccount> account_;
    qint64 generation_;
    const qint64* revision_;
    qint64 revisionValue_;
};
