#pragma once

#include "VPNNode.h"

#include <QJsonObject>

// The server outbound of an engine document, tagged "proxy". Each builder throws VPNError for a
// server the engine cannot be told to reach.
namespace VPNOutbound {

// A VLESS or Trojan server: security, transport and their parameters are checked and written.
QJsonObject server(const VPNNode& node);

// A Hysteria2 server (QUIC with TLS); nothing beyond the record's own fields is checked.
QJsonObject hysteria2(const VPNNode& node);

// The VLESS outbound to the application's DNS-tunnel client on 127.0.0.1.
QJsonObject dnsTunnel(const VPNNode& node);

// The XHTTP transport object, with the members the server's extra settings carry.
QJsonObject xhttpTransport(const VPNNode& node);

} // namespace VPNOutbound
