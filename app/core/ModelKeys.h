#pragma once

#include <QString>

// The user-defaults keys of the model's own state, in one place. (Selective routing, the entry choice,
// the notifications and the device id keep theirs beside their code.)
namespace ModelKeys {

inline const QString routingMode = QStringLiteral("ru.velmoravpn.routing-mode");
inline const QString accountEmail = QStringLiteral("ru.velmoravpn.account-email");
inline const QString pickByPing = QStringLiteral("vvpnPickByPing");
// The subscription last chosen by the user or last loaded; an integer.
inline const QString lastSubscription = QStringLiteral("vvpnLastSubscription");
inline const QString lastServerName = QStringLiteral("vvpnLastServerName");
inline const QString lastServerAddr = QStringLiteral("vvpnLastServerAddr");
// When the portal last took (or refused for its daily limit) a diagnostics upload: seconds since 1970,
// a double.
inline const QString diagDaily = QStringLiteral("vvpnDiagDaily");

} // namespace ModelKeys
