#pragma once

#include "VPNNode.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The group of direct servers of the always-connected server: up to sixteen further VLESS servers,
// carried inside the server's own link (query item "wl_bundle"), that the engine tries side by side
// with the server itself reached through the DNS tunnel.
namespace DirectWhitelistGroup {

inline constexpr qsizetype maxLinks = 16;
inline constexpr qsizetype maxLinksJsonBytes = 11'000;
inline constexpr qsizetype linkLimitBytes = 15'500; // a link with its group stays below this
inline constexpr qsizetype maxBundleCharacters = 15'000;
inline constexpr qsizetype groupLinkLimitBytes = 6'000; // one link of a group stays below this

// The always-connected server with `links` attached as its group; any other server unchanged.
VPNNode attach(const VPNNode& node, const QStringList& links);

// The servers of a stored group, in order; the first unusable link fails the whole group.
QList<VPNNode> children(const QString& bundle);

// The engine document of `node` with its outbounds turned into an automatic choice between the
// group's servers and the DNS-tunnel route; the bytes unchanged when the server has no group.
QByteArray apply(const QByteArray& document, const VPNNode& node);

} // namespace DirectWhitelistGroup
