/*
 * Turns the info reply into usage figures, refusing an unusable reply before any member is read.
 */
#include "CloudInfo.h"

#include <QJsonDocument>
#include <QJsonValue>

using namespace Qt::StringLiterals;

CloudInfo CloudInfo::fromJson(const QJsonObject& object) {
    const auto number = [&](const QString& name) { return object.value(name).toInteger(0); };
    CloudInfo info;
    info.used = number(u"used"_s);
    info.quota = number(u"quota"_s);
    info.unlimited = number(u"quota_gb"_s) > 99999;
    info.files = number(u"files"_s);
    return info;
}

std::optional<CloudInfo> CloudInfo::fromReply(int status, const QByteArray& body) {
    if (status != 200)
        return std::nullopt;
    // A body that does not parse gives a null document, which is no object either, so broken JSON
    // and a JSON array both end as nothing.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    return fromJson(document.object());
}
