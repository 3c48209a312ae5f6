/*
 * Turns a listing reply from the cloud into rows for the store. The array is picked by section,
 * and each object in it gives one item with its name, full path, folder flag and original data.
 */
#include "CloudRows.h"

#include "Translation.h"

#include <QJsonArray>
#include <QStringBuilder>

using namespace Qt::StringLiterals;

namespace {

// Latin-1 keys compare with the parsed object's keys without a conversion: a large listing maps fast.
QString rawName(const QJsonObject& row) {
    // The first non-empty text wins. A missing key or a value that is not a string reads as empty
    // and falls through to the next key.
    for (const QLatin1StringView key : {"name"_L1, "title"_L1, "path"_L1}) {
        QString text = row.value(key).toString();
        if (!text.isEmpty())
            return text;
    }
    return L(u"Файл"_s);
}

QString lastComponent(const QString& path) {
    // Without a slash lastIndexOf gives -1, so the text is taken from 0, whole.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

} // namespace

namespace CloudRows {

QList<CloudItem> items(const QJsonObject& reply, const QString& section, const QString& folder) {
    const QJsonValue list = reply.value(section == u"albums"_s ? u"albums"_s : u"items"_s);
    if (!list.isArray())
        return {};
    const QJsonArray rows = list.toArray();
    QList<CloudItem> result;
    result.reserve(rows.size());
    const bool inFolder = section == u"files"_s && !folder.isEmpty();
    qsizetype i = 0;
    for (const QJsonValueConstRef value : rows) {
        // One entry that is not an object discards the entire listing, not just that row.
        if (!value.isObject())
            return {};
        const QJsonObject row = value.toObject();
        const QString raw = rawName(row);
        CloudItem item;
        // The id is the row's position: unique within one listing, but not a lasting name for the
        // file across reloads.
        item.id = QString::number(i);
        // Row "b.txt" in folder "a" gets the path "a/b.txt"; elsewhere the raw name already serves
        // as the path.
        item.path = inFolder ? QString(folder % u'/' % raw) : raw; // one allocation
        item.name = lastComponent(raw);
        item.directory = row.value("dir"_L1).toBool(false);
        item.data = row;
        result.append(std::move(item));
        ++i;
    }
    return result;
}

} // namespace CloudRows
