#pragma once

#include "AccountAction.h"
#include "FeatureView.h"
#include "LoginBannerRoutes.h"
#include "NativeAccountStore.h"

class QLabel;
class QPushButton;

// The warning above every tab of a sign-in to the account from another device that the user has not
// acknowledged yet; nothing, taking no space, while there is none.
class NativeLoginBanner final : public FeatureView<NativeAccountStore, AccountAction> {
    Q_OBJECT
public:
    NativeLoginBanner(NativeAccountStore& store, const HubViewServices& services, QWidget* parent = nullptr);

signals:
    void chosen(const QList<AccountAction>& actions, QWidget* origin);

private:
    void present();

    LoginBannerRoutes::Banner shown_;
    QLabel* text_;
    QPushButton* check_;
    QPushButton* read_;
};
