#pragma once

#include "ObservableModel.h"

#include <qcoro/qcorotask.h>

// The account cabinet store of one account generation. Main thread.
class AccountFeature : public ObservableModel {
    Q_OBJECT
public:
    using ObservableModel::ObservableModel;

    // Fetches the security events and keeps the new sign-ins; drops its own errors, so a caller that
    // repeats it goes on after a failed request. The store may go while this runs.
    virtual QCoro::Task<> checkLoginEvents() = 0;
};
