// The account the folder sync works for, and the account its state was made for.
#include "CloudSync.h"
#include "PortalAccount.h"
#include "SyncKeys.h"
#include "UserDefaults.h"

void CloudSync::setAccount(qint64 id) {
    const qint64 before = account_.exchange(id);
    // A pass that stopped for want of an account need not wait for the timer; before start(), none runs.
    if (before != id && id != 0 && timer_)
        kick();
}

void CloudSync::setAccountCheckFailed(bool failed) {
    // Shown at once, not only at the next timer's pass.
    if (accountCheckFailed_.exchange(failed) != failed && failed && account_.load() == 0 && timer_)
        kick();
}

void CloudSync::followAccount(PortalAccount& account, std::function<qint64()> userID,
                              std::function<bool()> checkFailed) {
    // At once on the change of account, so that no pass runs between the new session and its user id.
    connect(&account, &PortalAccount::authGenerationChanged, this, [this] { setAccount(0); });
    connect(&account, &ObservableModel::changed, this,
            [this, userID = std::move(userID), checkFailed = std::move(checkFailed)] {
                setAccount(userID());
                setAccountCheckFailed(checkFailed && checkFailed());
            });
}

bool CloudSync::madeForAnotherAccount() const {
    const std::optional<qint64> recorded = services_.defaults.intValue(SyncKeys::account);
    const qint64 current = account_.load();
    return recorded && current != 0 && *recorded != current;
}

bool CloudSync::claimState(qint64 account) {
    const std::optional<qint64> recorded = services_.defaults.intValue(SyncKeys::account);
    if (recorded == account)
        return true;
    // A state of another account would make this one's cloud lose what the other had, and receive
    // what only the other had. An empty state carries nothing over; one without a record is adopted.
    if (recorded && !loadState().isEmpty())
        return false;
    services_.defaults.setInt(SyncKeys::account, account);
    return true;
}
