#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <optional>

// The cloud's usage figures, the reply of "api/cloud/info". Other members of the reply (the plans the
// cloud browser offers) are read where they are used.
struct CloudInfo {
    qint64 used = 0;  // bytes
    qint64 quota = 0; // bytes
    // "quota_gb" above 99999: the plan has no practical quota (99999 itself still is one).
    bool unlimited = false;
    qint64 files = 0;

    // A member that is missing or not a whole number reads as 0.
    static CloudInfo fromJson(const QJsonObject& object);
    // The figures of a usable reply (status 200 and a JSON object), or nothing.
    static std::optional<CloudInfo> fromReply(int status, const QByteArray& body);
};
