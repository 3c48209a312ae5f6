#pragma once

#include <QString>
#include <QStringList>

// The plain rules of choosing resolvers for the DNS-tunnel client.
namespace DNSTunnelResolvers {

// "ADDRESS:53", or "[ADDRESS]:53" for an IPv6 address: what the client takes.
QString clientForm(const QString& address);

// The "nameserver" addresses of a resolver file in its order, without the loopback resolvers and the
// engine's own tunnel addresses, which would not reach the tunnel server from outside the tunnel.
QStringList fromResolvConf(const QString& text);

// Whether a resolver file names resolvers and every one is a loopback address: a local stub such as
// systemd-resolved's 127.0.0.53, whose upstream servers are listed elsewhere.
bool namesOnlyLoopback(const QString& text);

// The probe's name: a random label right below the tunnel server's own domain (not one of the t. or o.
// zones the client carries data under), so no cache can answer it.
QString probeName(quint32 random, const QString& domain);

// Whether dig's output shows the tunnel server itself denying the name: NXDOMAIN with the SOA of its
// domain, whose responsible mailbox is "hostmaster." and the domain.
bool answersZone(const QString& digOutput, const QString& domain);

} // namespace DNSTunnelResolvers
