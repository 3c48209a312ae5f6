/*
 * Sorts portal replies: accepted() gives the object to use, and when it gives nothing,
 * failureText() finds the words to show.
 */
#include "HubReply.h"

using namespace Qt::StringLiterals;

namespace HubReply {

std::optional<QJsonObject> accepted(const PortalResult& result) {
    if (result.status < 200 || result.status > 299 || !result.reply)
        return std::nullopt;
    // Compared with the Boolean itself, so a missing "ok", a 0 or the text "false" is still
    // accepted.
    if (result.reply->value(u"ok") == QJsonValue(false))
        return std::nullopt;
    return result.reply;
}

QString failureText(const PortalResult& result, const std::function<QString(int status)>& statusText) {
    const QJsonObject object = result.reply.value_or(QJsonObject());
    if (const QJsonValue message = object.value(u"message"); message.isString())
        return message.toString();
    if (const QJsonValue detail = object.value(u"detail"); detail.isString())
        return detail.toString();
    return statusText(result.status);
}

} // namespace HubReply
