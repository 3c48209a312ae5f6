#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Standard base64 (RFC 4648 alphabet) with padding required and no other characters allowed.
// Qt's own decoder accepts missing padding and skips stray characters, which would turn a plain
// list of links into garbage instead of leaving it alone.
std::optional<QByteArray> decodeStrictBase64(QStringView text);
