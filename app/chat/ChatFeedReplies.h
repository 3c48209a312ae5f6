#pragma once

#include "ChatJson.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// What the social feed asks the chat server for and reads from its replies. Pure; never fails.
namespace ChatFeedReplies {

// A feed page: tab "following" or "all", the search text and the cursor as query values, both always
// present (also when empty).
QString pagePath(bool following, const QString& search, const QString& cursor);

struct Page {
    QList<ChatRow> items;
    QString next; // empty: no further page
};
Page page(const QJsonObject& reply);

// A thread as it is listed: the post first (when the reply has one), then its replies.
QList<ChatRow> thread(const QJsonObject& reply);

// The profile object of a profile reply; empty when absent or not an object.
QJsonObject profile(const QJsonObject& reply);

// The read marker of a notification list: its largest id; nothing for an empty list.
std::optional<qint64> readThrough(const QList<ChatRow>& events);

// The "active" value that toggles a flag: its negation, or true when `value` holds no boolean under `key`.
bool toggled(const QJsonObject& value, const QString& key);

} // namespace ChatFeedReplies
