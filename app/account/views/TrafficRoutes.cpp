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

} // namespace

Input inputOf(const NativeAccountStore& store) {
    return {store.traffic()};
}

QList<Card> cards(const Input& input) {
    QList<Card> shown;
    for (const NativeAccountStore::Item& row : input.rows)
        shown.append({row.id, shown.size(), NativeAccountStore::t(row.value, u"email"_s),
                      line(u"Сегодня: "_s, row.value, u"today"_s),
                      line(u"За неделю: "_s, row.value, u"week"_s),
                      line(u"За месяц: "_s, row.value, u"month"_s)});
    return shown;
}

} // namespace TrafficRoutes
