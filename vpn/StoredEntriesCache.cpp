/*
 * Stores a list body and its date under two separate keys and reads them back independently, so
 * either can be absent without the other. Each reader reverses the encoding store() applied, and
 * the two sides must change together.
 */
#include "StoredEntriesCache.h"

#include "UserDefaults.h"

using namespace Qt::StringLiterals;

namespace {

const QString jsonKey = u"vvpnEntriesJSON"_s;
const QString atKey = u"vvpnEntriesAt"_s;

} // namespace

std::optional<QByteArray> StoredEntriesCache::entriesJSON() const {
    const std::optional<QString> text = defaults_.stringValue(jsonKey);
    if (!text)
        return std::nullopt;
    // Without the abort option the decoder would skip invalid characters and return altered bytes
    // as if they were good.
    auto decoded = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

std::optional<QDateTime> StoredEntriesCache::entriesAt() const {
    const std::optional<double> seconds = defaults_.doubleValue(atKey);
    if (!seconds)
        return std::nullopt;
    // The fraction carries the milliseconds: 1.5 seconds becomes 1500.
    return QDateTime::fromMSecsSinceEpoch(qint64(*seconds * 1000), Qt::UTC);
}

void StoredEntriesCache::store(const QByteArray& json, const QDateTime& at) {
    defaults_.setString(jsonKey, QString::fromLatin1(json.toBase64()));
    defaults_.setDouble(atKey, double(at.toMSecsSinceEpoch()) / 1000);
}
