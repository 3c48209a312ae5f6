#pragma once

#include "VPNDestinations.h"
#include "VPNNode.h"
#include "VPNRoutingMode.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

// The engine configuration: one server with the user's routing choices becomes the JSON document the
// engine runs. Servers the client cannot express are refused with VPNError on the way.
namespace VPNConfig {

inline constexpr int dnsTunnelLocalPort = 10853; // the application's DNS-tunnel client on 127.0.0.1
inline constexpr int whitelistPort = 465;        // marks the always-connected VLESS server
inline constexpr int homePort = 31443;           // marks a home VLESS server
inline constexpr QStringView dnsTunnelProcess = u"dnstt-client";
inline constexpr QStringView builtInRuleRoot = u"/opt/VelmoraVPN/rules";
// The engine refuses a REALITY client without uTLS; this is its own default fingerprint.
inline constexpr QStringView defaultFingerprint = u"chrome";

// Process-wide settings, assigned only by the helper right before it generates; the application
// leaves them at their defaults. Unguarded: the helper generates on its one thread.
// The selective list (host names and the marker "tg:"); none means no selective routing.
inline std::optional<QStringList> selective;
// Folder of the verified downloaded rule sets; none means builtInRuleRoot.
inline std::optional<QString> remoteRuleRoot;
// Further suffixes that smart mode sends direct.
inline QStringList extraDirect;
// The service's own values.
inline VPNDeployment deployment;

// The tunnel zone used with public resolvers, and the one used with the system's own resolvers.
QString dnsTunnelDomain();
QString dnsTunnelDomainSmall();
QString dnsTunnelPublicKey();

// The engine document (UTF-8 JSON) for a server; throws VPNError.
QByteArray make(const VPNNode& node, VPNRoutingMode mode, bool dnsTunnel);

// The document around a finished server outbound; the layers of the mode, DNS tunnel and home server.
QByteArray make(const QJsonObject& outbound, VPNRoutingMode mode, bool dnsTunnel, bool home);

// A VLESS server on the always-connected port: reached through the DNS tunnel.
bool viaDNSTunnel(const VPNNode& node);
// A VLESS server on the home port.
bool isHome(const VPNNode& node);

} // namespace VPNConfig
