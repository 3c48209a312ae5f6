#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The catalogue of services that selective routing can send through the server, and the rules that
// turn free text into clean host names. Used by the application and by the helper alike.
namespace SelectiveServices {

// Stands for the messenger Telegram's address ranges in a selective list.
inline const QString telegramMarker = QStringLiteral("tg:");
inline constexpr qsizetype maxHosts = 200;
inline constexpr qsizetype maxHostLength = 253;
inline constexpr qsizetype presetCount = 12;
inline constexpr qsizetype telegramPreset = 2;

// The preset titles, in index order, in the interface language. The index is a preset's identity.
QStringList names();
// The domain suffixes of each preset, index for index with names().
const QList<QStringList>& domains();
// Telegram's IPv4 ranges in CIDR form, routed through the server for the marker "tg:".
const QStringList& telegramIPs();

// The host names in free text, lower case, without scheme, path, "*." or "www." label, each at most
// once, at most maxHosts of them, in the order met. Anything that is not a host name is dropped.
QStringList clean(const QString& text);

} // namespace SelectiveServices
