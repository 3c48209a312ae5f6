#pragma once

#include "AccountPage.h"
#include "ProtectionRoutes.h"

class QPushButton;
class RowListView;

// The protection page: a card per subscription with its option's state and the buttons that buy it,
// upgrade it or switch it on and off. Draws `ProtectionRoutes::cards`.
class ProtectionPage final : public AccountPage {
public:
    explicit ProtectionPage(NativeAccountStore& store, QWidget* parent = nullptr);

    void present() override;

private:
    QWidget* card();
    static void showCard(QWidget& frame, const ProtectionRoutes::Card& card);
    // Hands on the action of the card `button` stands in now.
    void handOn(QPushButton* button, AccountAction ProtectionRoutes::Card::*action);

    const NativeAccountStore& store_;
    QList<ProtectionRoutes::Card> shown_;
    RowListView* cards_;
};
