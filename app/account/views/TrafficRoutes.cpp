/*
 * Turns the store's traffic rows into card values on demand. inputOf() takes the rows, and cards()
 * pairs them with two functions, one for a row's key and one for its full card.
 */
#include "TrafficRoutes.h"

#include "ByteCount.h"
#include "Translation.h"

using namespace Qt::StringLiterals;

namespace TrafficRoutes {

namespace {

// Traffic counts in units of 1024; only the prefix is a text of ours to translate.
QString line(const QString& prefix, const QJsonObject& row, const QString& key) {
    return L(prefix) + byteCount(NativeAccountStore::n(row, key), ByteUnits::Binary);
}

// The values fill Card in its declaration order. Four of them are strings, so a swapped pair would
// still compile.
Card card(const NativeAccountStore::Item& row, qsizetype index) {
    return {row.id,
            index,
            NativeAccountStore::t(row.value, u"email"_s),
            line(u"Сегодня: "_s, row.value, u"today"_s),
            line(u"За неделю: "_s, row.value, u"week"_s),
            line(u"За месяц: "_s, row.value, u"month"_s)};
}

} // namespace

Input inputOf(const NativeAccountStore& store) {
    return {store.traffic()};
}

LazyRows<Card> cards(const Input& input) {
    using Rows = QList<NativeAccountStore::Item>;
    // The key function reads only the id, so asking for a key formats no byte counts.
    return LazyRows<Card>(
        input.rows, input.rows.size(),
        [](const Rows& rows, qsizetype i) { return QString::number(rows.at(i).id); },
        [](const Rows& rows, qsizetype i) { return card(rows.at(i), i); });
}

} // namespace TrafficRoutes
