#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>

// The one writer of engine documents: members of every object sorted by key in UTF-16 code-unit
// order, two-space indentation, every "/" written as "\/", whole numbers without a fraction. Equal
// documents therefore always give equal bytes.
namespace EngineJson {

QByteArray write(const QJsonObject& document);

// The same rules on one line without blanks, for JSON carried inside other texts.
QByteArray writeCompact(const QJsonValue& value);

} // namespace EngineJson
