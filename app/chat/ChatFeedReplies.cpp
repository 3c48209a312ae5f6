/*
 * Builds the feed's request path and turns replies into rows through ChatJson, so a missing or
 * mistyped field comes out empty or as 0 instead of as an error.
 */
#include "ChatFeedReplies.h"

#include "QueryValue.h"

#include <algorithm>

namespace ChatFeedReplies {

QString pagePath(bool following, const QString& search, const QString& cursor) {
    return QStringLiteral("/api/social/feed?tab=") +
           (following ? QStringLiteral("following") : QStringLiteral("all")) + QStringLiteral("&q=") +
           queryValue(search) + QStringLiteral("&cursor=") + queryValue(cursor);
}

Page page(const QJsonObject& reply) {
    return Page{ChatJson::rows(reply, QStringLiteral("items")),
                ChatJson::text(reply, QStringLiteral("next"), QString())};
}

QList<ChatRow> thread(const QJsonObject& reply) {
    QList<ChatRow> listed;
    const QJsonValue post = reply.value(QStringLiteral("post"));
    // Without this check a missing post would be listed as an empty row with id 0.
    if (post.isObject())
        listed.append(ChatRow{ChatJson::number(post.toObject(), QStringLiteral("id")), post.toObject()});
    listed.append(ChatJson::rows(reply, QStringLiteral("replies")));
    return listed;
}

QJsonObject profile(const QJsonObject& reply) {
    return reply.value(QStringLiteral("profile")).toObject();
}

std::optional<qint64> readThrough(const QList<ChatRow>& events) {
    // max_element gives the end iterator for an empty list, and that must not be dereferenced.
    if (events.isEmpty())
        return std::nullopt;
    return std::max_element(events.cbegin(), events.cend(),
                            [](const ChatRow& a, const ChatRow& b) { return a.id < b.id; })
        ->id;
}

bool toggled(const QJsonObject& value, const QString& key) {
    const QJsonValue flag = value.value(key);
    // true gives false and false gives true; a missing flag or the number 1 gives true.
    return flag.isBool() ? !flag.toBool() : true;
}

} // namespace ChatFeedReplies
