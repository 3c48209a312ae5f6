#pragma once

#include "VPNNode.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// Turns a subscription body (a base64 or plain list of "vless://", "trojan://", "hysteria2://" and
// "hy2://" links) into server records. Pure: no state, callable from any thread.
namespace VPNParser {

inline constexpr qsizetype maxBodyBytes = 2'000'000;
inline constexpr qsizetype maxNameCharacters = 100;
inline constexpr qsizetype maxVlessAlpn = 8;

// The servers of a body, sorted by name; throws VPNError::invalidSubscription when the body is too
// large or holds no usable link. A malformed line is skipped, never an error.
QList<VPNNode> parse(const QByteArray& body);

// One line of any of the four schemes; nothing for a line that is not a usable link.
std::optional<VPNNode> parseLink(const QString& line);

// One "trojan://" or "hysteria2://"/"hy2://" line, read as `proto` ("trojan" or "hysteria2").
std::optional<VPNNode> parsePasswordLink(const QString& line, const QString& proto);

} // namespace VPNParser
