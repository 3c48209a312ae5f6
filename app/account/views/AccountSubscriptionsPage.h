#pragma once

#include "AccountPage.h"
#include "AccountPageRoutes.h"

class NativeAccountStore;
class QCheckBox;
class OutsidePicker;
class QFormLayout;
class QLabel;
class QPushButton;
class RowListView;

// The cabinet's account page: a card per subscription, the form that prices a new subscription or an
// extension, and the payments. Draws `AccountPageRoutes::page`; every control hands on the actions it
// carries.
class AccountSubscriptionsPage final : public AccountPage {
    Q_OBJECT
public:
    explicit AccountSubscriptionsPage(NativeAccountStore& store, QWidget* parent = nullptr);

    void present() override;

private:
    QWidget* purchaseCard();
    QWidget* paymentsCard();
    QWidget* subscriptionCard();
    QWidget* paymentRow();
    static void showCard(QWidget& card, const AccountPageRoutes::Card& shown);
    static void showPaymentRow(QWidget& row, const AccountPageRoutes::PaymentRow& shown);
    // A picker whose entries hand on their choice when the user picks one.
    OutsidePicker* picker(const QString& name, AccountPageRoutes::Picker AccountPageRoutes::Page::*member);
    static void showPicker(OutsidePicker& box, const AccountPageRoutes::Picker& shown,
                           const AccountPageRoutes::Picker& before);

    NativeAccountStore& store_;
    AccountPageRoutes::Page shown_;
    RowListView* cards_;
    QLabel* formTitle_;
    QFormLayout* form_;
    QLabel* subscriptionLabel_;
    OutsidePicker* subscription_;
    QLabel* daysLabel_;
    OutsidePicker* days_;
    QCheckBox* router_;
    QLabel* countryLabel_;
    OutsidePicker* country_;
    QPushButton* quote_;
    QLabel* paymentsTitle_;
    RowListView* payments_;
};
