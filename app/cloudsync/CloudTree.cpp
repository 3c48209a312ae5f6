#include "CloudTree.h"

#include "SyncPaths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <cmath>

namespace CloudTree {
namespace {

bool readDir(const QJsonValue& value) {
    if (value.isBool())
        return value.toBool();
    return value.isDouble() && value.toDouble() == 1;
}

// Truncated toward zero; a number past the 64-bit range counts as unknown.
qint64 readSize(const QJsonValue& value) {
    if (!value.isDouble())
        return 0;
    const double number = std::trunc(value.toDouble());
    return std::abs(number) < 9.2e18 ? qint64(number) : 0;
}

} // namespace

std::optional<QList<Entry>> parse(const QByteArray& body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue items = document.object().value(QLatin1StringView("items"));
    if (!items.isArray())
        return std::nullopt;
    const QJsonArray array = items.toArray();
    QList<Entry> entries;
    entries.reserve(array.size());
    for (const QJsonValue& value : array) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject object = value.toObject();
        const QJsonValue path = object.value(QLatin1StringView("path"));
        // A NUL would cut the name short in every file-system call.
        if (!path.isString() || path.toString().contains(QChar(0)))
            continue;
        const QStringList components = path.toString().split(u'/', Qt::SkipEmptyParts);
        if (components.isEmpty() || std::any_of(components.begin(), components.end(), SyncPaths::ignored))
            continue;
        Entry entry;
        entry.item.spelling = components.join(u'/');
        entry.key = SyncPaths::key(entry.item.spelling);
        entry.item.dir = readDir(object.value(QLatin1StringView("dir")));
        entry.item.size = readSize(object.value(QLatin1StringView("size")));
        const QJsonValue mtime = object.value(QLatin1StringView("mtime"));
        entry.item.mtime = mtime.isDouble() ? mtime.toDouble() : 0;
        entries.append(std::move(entry));
    }
    return entries;
}

} // namespace CloudTree
