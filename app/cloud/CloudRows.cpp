#include "CloudRows.h"

#include "Translation.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {

QString rawName(const QJsonObject& row) {
    for (const QString& key : {u"name"_s, u"title"_s, u"path"_s}) {
        const QJsonValue value = row.value(key);
        if (value.isString() && !value.toString().isEmpty())
            return value.toString();
    }
    return L(u"Файл"_s);
}

QString lastComponent(const QString& path) {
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
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonValue value = rows.at(i);
        if (!value.isObject())
            return {};
        const QJsonObject row = value.toObject();
        const QString raw = rawName(row);
        CloudItem item;
        item.id = QString::number(i);
        item.path = section == u"files"_s && !folder.isEmpty() ? folder + u'/' + raw : raw;
        item.name = lastComponent(raw);
        item.directory = row.value(u"dir"_s).toBool(false);
        item.data = row;
        result.append(std::move(item));
    }
    return result;
}

QString localName(const QString& cloudPath) {
    const QString name = lastComponent(cloudPath);
    if (name.isEmpty() || name == u"."_s || name == u".."_s || name.contains(QChar(0)))
        return u"file"_s;
    return name;
}

} // namespace CloudRows
