#pragma once

#include <QJsonObject>
#include <optional>

// The outcome of a portal call: the HTTP status and the reply's JSON object. Status 0 means no usable
// reply (refused before sending, the account changed, the reply came from elsewhere, or no response);
// 401 also stands for a missing session, in which case nothing was sent.
struct PortalResult {
    int status = 0;
    std::optional<QJsonObject> reply;
    // With 401: nothing was sent, and the store holds no session cookie at all, not even an expired one:
    // this installation has no session that could have ended.
    bool noStoredSession = false;

    bool operator==(const PortalResult&) const = default;
};
