/*
 * Checks a path and method against fixed patterns, one per method, before a request is made. The
 * patterns are anchored at both ends, so a path with an extra segment matches none of them.
 */
#include "ChatPaths.h"

#include <QRegularExpression>

namespace {

// Ids must begin with 1 to 9: "/api/chats/7/messages" matches for GET, "/api/chats/0/messages"
// does not.
const QRegularExpression& methodRule(const QString& method) {
    static const QRegularExpression get(QStringLiteral(
        "^/api/(me|prekey|chats|backup|users/find|chats/[1-9][0-9]*/(messages|devices)|files/"
        "[A-Za-z0-9_-]{6,128}|"
        "social/(feed|people|me|notifications|profiles/[1-9][0-9]*|posts/[1-9][0-9]*|media/[a-f0-9]{32}|"
        "moderation/reports))$"));
    static const QRegularExpression post(QStringLiteral(
        "^/api/(sso|prekey|files|backup|chats/direct|chats/[1-9][0-9]*/(messages|messages/[1-9][0-9]*/"
        "(edit|delete))|social/(posts|media|notifications/read|posts/[1-9][0-9]*/(like|repost|report)|"
        "profiles/[1-9][0-9]*/(follow|mute)|moderation/reports/[1-9][0-9]*))$"));
    static const QRegularExpression put(QStringLiteral("^/api/social/profile$"));
    static const QRegularExpression remove(QStringLiteral("^/api/social/posts/[1-9][0-9]*$"));
    // An empty negative lookahead fails everywhere, so an unlisted method, including "get" in
    // small letters, allows no path.
    static const QRegularExpression none(QStringLiteral("(?!)"));
    if (method == u"GET")
        return get;
    if (method == u"POST")
        return post;
    if (method == u"PUT")
        return put;
    if (method == u"DELETE")
        return remove;
    return none;
}

} // namespace

namespace ChatPaths {

bool publicRead(const QString& path) {
    static const QRegularExpression rule(
        QStringLiteral("^/api/social/(feed|profiles/[1-9][0-9]*|posts/[1-9][0-9]*)(\\?.*)?$"));
    return rule.match(path).hasMatch();
}

bool allowed(const QString& path, const QString& method) {
    if (path.size() > 4096 || path.contains(u'#') || path.contains(u'\\'))
        return false;
    // In these patterns "$" also matches before a final line feed; a path ending in one is turned
    // away here.
    for (const QChar c : path) {
        if (c.unicode() < 32)
            return false;
    }
    // "/api/chats/7/messages?limit=100" is matched as "/api/chats/7/messages"; what follows the
    // question mark is not compared with the list.
    const QString beforeQuery = path.left(path.indexOf(u'?') < 0 ? path.size() : path.indexOf(u'?'));
    return methodRule(method).match(beforeQuery).hasMatch();
}

} // namespace ChatPaths
