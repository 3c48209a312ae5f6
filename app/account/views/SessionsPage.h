#pragma once

#include "AccountPage.h"
#include "SessionsRoutes.h"

class RowListView;

// The sign-in sessions page: the devices signed in to the account, each with a button that asks to end
// its session, this device's own aside. Draws `SessionsRoutes::page`.
class SessionsPage final : public AccountPage {
public:
    explicit SessionsPage(NativeAccountStore& store, QWidget* parent = nullptr);

    void present() override;

private:
    QWidget* card();
    static void showCard(QWidget& frame, const SessionsRoutes::Card& card);

    const NativeAccountStore& store_;
    SessionsRoutes::Page shown_;
    RowListView* cards_;
};
