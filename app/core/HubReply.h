#pragma once

#include "PortalResult.h"

#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

// The rule by which every hub store accepts a portal reply, and the text it shows when it does not.
namespace HubReply {

// The reply object of a 2xx status whose "ok" is not the Boolean false; nothing otherwise.
std::optional<QJsonObject> accepted(const PortalResult& result);

// The server's own words when it sent them ("message", else "detail", when a string; shown unchanged),
// otherwise the store's text for the status.
QString failureText(const PortalResult& result, const std::function<QString(int status)>& statusText);

} // namespace HubReply
