#pragma once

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

QList<Card> cards(const Input& input);

} // namespace TrafficRoutes
