#pragma once

#include "LazyRows.h"
#include "NativeAccountStore.h"

#include <QList>
#include <QString>

// What the traffic page shows per subscription, as plain values of the store's rows.
namespace TrafficRoutes {

struct Input {
    QList<NativeAccountStore::Item> rows;
};

Input inputOf(const NativeAccountStore& store);

struct Card {
    qint64 id = 0;
    qsizetype index = 0;
    QString title; // the portal's, unchanged
    QString today;
    QString week;
    QString month;

    friend bool operator==(const Card&, const Card&) = default;
};

// Made card by card as they are shown: the portal may list any number of subscriptions.
LazyRows<Card> cards(const Input& input);

} // namespace TrafficRoutes
