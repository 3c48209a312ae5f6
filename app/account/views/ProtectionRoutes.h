#pragma once

#include "AccountAction.h"
#include "NativeAccountStore.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// What the protection page shows per subscription and what its buttons do, as plain values of the
// store's rows and prices.
namespace ProtectionRoutes {

struct Input {
    QList<NativeAccountStore::Item> rows;
    QJsonObject prices; // whole roubles under "adblock", "security" and "upgrade"
};

Input inputOf(const NativeAccountStore& store);

// One subscription's card. Its buttons are never disabled: the store ignores them while it is busy.
struct Card {
    qint64 id = 0;
    qsizetype index = 0;
    QString title; // the portal's, unchanged
    QString state;
    QString firstTitle; // buys ad blocking, or switches the bought option on or off
    AccountAction first;
    bool secondShown = false; // buys security, or upgrades to it
    QString secondTitle;
    AccountAction second;

    friend bool operator==(const Card&, const Card&) = default;
};

QList<Card> cards(const Input& input);

} // namespace ProtectionRoutes
