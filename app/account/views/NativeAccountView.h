#pragma once

#include "AccountAction.h"
#include "FeatureView.h"
#include "NativeAccountStore.h"

// The account cabinet over the cabinet store of one account generation. Its pages are still to come;
// until then it stands empty, as the tab did.
class NativeAccountView final : public FeatureView<NativeAccountStore, AccountAction> {
    Q_OBJECT
public:
    NativeAccountView(NativeAccountStore& store, const HubViewServices& services, QWidget* parent = nullptr);

signals:
    void chosen(const QList<AccountAction>& actions, QWidget* origin);
};
