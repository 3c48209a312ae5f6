#pragma once

#include "VPNServiceWire.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <sys/un.h>

// The client side of one exchange with the helper, and the line reader both sides use.
namespace VPNServiceSocket {

// Client time-outs for sending the request and for receiving the reply.
inline constexpr int exchangeTimeoutSeconds = 12;

// One connection: sends the command, returns the reply line without its newline. An "ERROR " reply
// throws VPNError::command with the helper's text. Blocking; never call it on the main thread.
// `socketPath` is the helper's socket unless a test points elsewhere.
QString send(const VPNServiceWire::Command& command, qsizetype replyMax = VPNServiceWire::maxBytes,
             const QString& socketPath = QString::fromLatin1(VPNServiceWire::socketPath));

// One line without its newline; a line of `max` bytes or more throws. A `deadline` bounds the whole
// line (the socket's own receive time-out bounds each read). Throws VPNError::command.
QByteArray readLine(int fd, qsizetype max = VPNServiceWire::maxBytes,
                    QDeadlineTimer deadline = QDeadlineTimer::Forever);

// The Unix socket address of a path; throws when the path does not fit.
sockaddr_un address(const QString& socketPath = QString::fromLatin1(VPNServiceWire::socketPath));

} // namespace VPNServiceSocket
