#include "CloudTree.h"

#include "SyncPaths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QStringView>

namespace CloudTree {
namespace {

bool readDir(const QJsonValue& value) {
    if (value.isBool())
        return value.toBool();
    return value.isDouble() && value.toDouble() == 1;
}

qint64 readSize(const QJsonValue& value) {
    return value.isDouble() ? wholeNumber(value.toDouble()) : 0;
}

// The path as its components joined by "/", empty ones dropped; nothing when it has none, when one is a
// name the sync ignores, or when it holds a NUL (which would cut the name short in every file-system
// call). Most paths come tidy and are kept as they are.
std::optional<QString> tidyPath(const QString& path) {
    if (path.contains(QChar(0)))
        return std::nullopt;
    bool tidy = true;
    bool named = false;
    for (qsizetype start = 0; start <= path.size();) {
        qsizetype slash = path.indexOf(u'/', start);
        if (slash < 0)
            slash = path.size();
        const QStringView component = QStringView(path).mid(start, slash - start);
        if (component.isEmpty())
            tidy = false;
        else if (SyncPaths::ignored(component))
            return std::nullopt;
        else
            named = true;
        start = slash + 1;
    }
    if (!named)
        return std::nullopt;
    return tidy ? path : path.split(u'/', Qt::SkipEmptyParts).join(u'/');
}

} // namespace

std::optional<SyncListing> parse(const QByteArray& body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue items = document.object().value(QLatin1StringView("items"));
    if (!items.isArray())
        return std::nullopt;
    const QJsonArray array = items.toArray();
    SyncListing listing;
    listing.reserve(array.size());
    for (const QJsonValue& value : array) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject object = value.toObject();
        // Left out, an entry whose path cannot be read would look deleted in the cloud and send its Mac
        // copy to the Trash: such a tree is no listing at all.
        const QJsonValue path = object.value(QLatin1StringView("path"));
        if (!path.isString())
            return std::nullopt;
        std::optional<QString> spelling = tidyPath(path.toString());
        if (!spelling)
            continue;
        const QJsonValue mtime = object.value(QLatin1StringView("mtime"));
        SyncItem item{readDir(object.value(QLatin1StringView("dir"))),
                      readSize(object.value(QLatin1StringView("size"))),
                      mtime.isDouble() ? mtime.toDouble() : 0, std::move(*spelling)};
        listing.insert(SyncPaths::key(item.spelling), std::move(item));
    }
    return listing;
}

} // namespace CloudTree
