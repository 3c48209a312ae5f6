#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// Standard base64 (RFC 4648 alphabet) with padding required and no other characters allowed.
// Qt's own decoder accepts missing padding and skips stray characters, which would turn a plain
// list of links into garbage instead of leaving it alone, and would let a key or a box that was
// damaged on the way decode to other bytes.
std::optional<QByteArray> decodeStrictBase64(QStringView text);
// The same for text that is already bytes (a JSON document read without converting it to UTF-16).
std::optional<QByteArray> decodeStrictBase64(QByteArrayView text);
