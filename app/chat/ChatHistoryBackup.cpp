/*
 * Turns the opened backup into a map from "<chat>:<message>" keys to compact JSON, checking the
 * outer array first and the entries after; a throw on the way means no partial map is returned.
 */
#include "ChatHistoryBackup.h"

#include "ChatFailure.h"
#include "Translation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

constexpr qsizetype entryLimit = 50000;

ChatFailure badBackup() {
    return ChatFailure(400, L(QStringLiteral("Некорректная копия истории.")));
}

} // namespace

QMap<QString, QByteArray> ChatHistoryBackup::entries(const QByteArray& plaintext) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(plaintext, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        throw badBackup();
    const QJsonArray entries = document.array();
    if (entries.size() > entryLimit)
        throw badBackup();
    // A separate pass, so an element that is not an array gets the message about the copy whatever
    // entries precede it.
    for (const QJsonValue& entry : entries)
        if (!entry.isArray())
            throw badBackup();
    static const QRegularExpression key(QStringLiteral("\\A[0-9]+:[0-9]+\\z"));
    QMap<QString, QByteArray> found;
    for (const QJsonValue& value : entries) {
        const QJsonArray entry = value.toArray();
        // ["12:345", {}] passes; the key "12:" or a third element does not.
        if (entry.size() != 2 || !entry[0].isString() || !key.match(entry[0].toString()).hasMatch() ||
            !entry[1].isObject())
            throw ChatFailure(400, L(QStringLiteral("Некорректная история.")));
        // A repeated key replaces the earlier payload, so the last entry wins.
        found.insert(entry[0].toString(), QJsonDocument(entry[1].toObject()).toJson(QJsonDocument::Compact));
    }
    return found;
}
