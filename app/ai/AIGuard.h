#pragma once

#include "NativeHubClient.h"
#include "Published.h"

#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

// The busy guard of the AI media and extras stores: an action that starts while `busy` is set is
// dropped; otherwise `busy` covers the whole action, and its failure becomes `note` while the client is
// still valid (a changed account's failure leaves `note` as it was). The store may go while the action
// runs: nothing of it is touched afterwards.
QCoro::Task<> guardedRun(ObservableModel& store, Published<bool>& busy, Published<QString>& note,
                         const NativeHubClient& client, std::function<QCoro::Task<>()> action);
