#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// The request line format between the application and its helper: one JSON object of strings and a
// newline per connection. Both sides build it from this one source.
namespace VPNServiceWire {

using Command = QMap<QString, QString>;

inline constexpr char socketPath[] = "/var/run/ru.velmoravpn.desktop.helper.sock";
// Line limit of a request, and of every reply but the logs reply.
inline constexpr qsizetype maxBytes = 32'768;
inline constexpr qsizetype logReplyMaxBytes = 1'500'000;
// What the "selective" member may carry, in UTF-8 bytes (exclusive).
inline constexpr qsizetype selectiveMaxBytes = 20'000;

// The request line, newline included. Throws VPNError::command.
QByteArray encode(const Command& command);

// One request line without its newline, checked strictly. Throws VPNError::command.
Command decode(const QByteArray& line);

} // namespace VPNServiceWire
