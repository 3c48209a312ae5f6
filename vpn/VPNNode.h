#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringList>
#include <QTypeInfo>

// One server of a subscription. Its identity is the link text it was parsed from.
struct VPNNode {
    QString id;                              // the link text itself; also the server link sent to the helper
    QString proto = QStringLiteral("vless"); // "vless", "trojan" or "hysteria2"
    QString name;                            // display name, at most 100 characters
    QString host;
    int port = 0; // 1..65535
    QString uuid; // VLESS user id, or the Trojan/Hysteria2 password
    QString flow;
    QString security; // lower case: "none", "tls", "reality", ...
    QString serverName;
    QString fingerprint;
    QString realityPublicKey;
    QString realityShortID;
    QString transport; // lower case: "tcp", "ws", "grpc", "xhttp", "quic", ...
    QString transportHost;
    QString transportPath;
    QString grpcService;
    QString xhttpMode;
    QString xhttpExtra; // a JSON text of extra XHTTP settings
    QStringList alpn;
    QString obfsPassword;    // Hysteria2 salamander password
    QString encryption;      // VLESS encryption; empty for none
    QString whitelistBundle; // the attached group of direct servers

    bool operator==(const VPNNode&) const = default;

    // "host:port · SECURITY"
    QString description() const;
};

Q_DECLARE_TYPEINFO(VPNNode, Q_RELOCATABLE_TYPE);

size_t qHash(const VPNNode& node, size_t seed = 0);
