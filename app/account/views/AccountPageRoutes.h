#pragma once

#include "AccountAction.h"
#include "LazyRows.h"
#include "NativeAccountStore.h"

#include <QList>
#include <QString>
#include <QTimeZone>

// What the cabinet's account page shows, the subscriptions, the purchase form and the payments, and what
// its controls do, as plain values of the store's fields.
namespace AccountPageRoutes {

struct Input {
    QList<NativeAccountStore::Item> subscriptions;
    QList<NativeAccountStore::Item> offers;
    QList<NativeAccountStore::Item> payments;
    qint64 selectedSubscription = 0;
    qint64 days = 30;
    bool router = false;
    qint64 routerCountry = 3;
    bool busy = false;
    QTimeZone zone = QTimeZone::systemTimeZone(); // where expiry dates are read
};

Input inputOf(const NativeAccountStore& store);

// One subscription's card.
struct Card {
    qint64 id = 0;
    QString name;   // the portal's, unchanged
    QString state;  // active or not
    QString expiry; // its end date, or no end
    QString goTitle;
    QList<AccountAction> go; // never disabled
    bool extendShown = false;
    QString extendTitle;
    AccountAction extend; // never disabled
    friend bool operator==(const Card&, const Card&) = default;
};

// An entry of a picker: the value it stands for and what choosing it does.
struct Choice {
    qint64 value = 0;
    QString title;
    AccountAction choose;
    friend bool operator==(const Choice&, const Choice&) = default;
};

// A picker bound to a store field; `chosen` is -1 when no entry holds the field's value.
struct Picker {
    QString label;
    LazyRows<Choice> choices; // the portal may list any number of subscriptions
    qsizetype chosen = -1;
    friend bool operator==(const Picker&, const Picker&) = default;
};

struct PaymentRow {
    qint64 id = 0;
    QString number; // "№" and the id
    QString amount;
    QString tariff; // the portal's, unchanged
    QString status;
    friend bool operator==(const PaymentRow&, const PaymentRow&) = default;
};

// The lists are made row by row as they are shown: the portal may send any number of rows.
struct Page {
    LazyRows<Card> cards; // none at all for no subscriptions

    QString formTitle;
    Picker subscription; // a new one, then every subscription that is not shared
    Picker days;         // the offers
    bool routerShown = false;
    QString routerTitle;
    bool routerOn = false;
    AccountAction routerChecked; // what the toggle does turned on, and off
    AccountAction routerUnchecked;
    bool countryShown = false;
    Picker country;
    QString quoteTitle;
    bool quoteEnabled = false;
    AccountAction quote = AccountAction::of(AccountCall::Quote);

    QString paymentsTitle;
    LazyRows<PaymentRow> payments;

    friend bool operator==(const Page&, const Page&) = default;
};

Page page(const Input& input);

} // namespace AccountPageRoutes
