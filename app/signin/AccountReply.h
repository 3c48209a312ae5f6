#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <optional>

// What the e-mail account requests read of a portal reply's body.
namespace AccountReply {

// The body as a JSON value of any kind, a bare string or number included; nothing when it is not JSON
// at all (an empty body included).
std::optional<QJsonValue> json(const QByteArray& body);

// The portal's error code: the member "error" of a body that is a JSON object, when it is a string;
// empty otherwise.
QString errorCode(const QByteArray& body);

} // namespace AccountReply
