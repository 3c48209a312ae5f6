#pragma once

#include <QByteArray>
#include <QJsonObject>

// The one writer of engine documents: members of every object sorted by key in UTF-16 code-unit
// order, two-space indentation, every "/" written as "\/", whole numbers without a fraction. Equal
// documents therefore always give equal bytes.
namespace EngineJson {

QByteArray write(const QJsonObject& document);

} // namespace EngineJson
