#include "DNSTunnelResolvers.h"

#include <QRegularExpression>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace DNSTunnelResolvers {

QString clientForm(const QString& address) {
    return address.contains(u':') ? u'[' + address + u"]:53"_s : address + u":53"_s;
}

namespace {

// Every "nameserver" address of a resolver file, in its order.
QStringList nameservers(const QString& text) {
    static const QRegularExpression blanks(u"[ \t]+"_s);
    QStringList addresses;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(blanks, Qt::SkipEmptyParts);
        if (fields.size() >= 2 && fields[0] == u"nameserver")
            addresses << fields[1];
    }
    return addresses;
}

bool isLoopback(const QString& address) {
    return address.startsWith(u"127.") || address == u"::1";
}

} // namespace

QStringList fromResolvConf(const QString& text) {
    QStringList resolvers = nameservers(text);
    // The engine's tunnel addresses are 172.19.0.x.
    resolvers.removeIf(
        [](const QString& address) { return isLoopback(address) || address.startsWith(u"172.19.0."); });
    return resolvers;
}

bool namesOnlyLoopback(const QString& text) {
    const QStringList addresses = nameservers(text);
    return !addresses.isEmpty() && std::all_of(addresses.begin(), addresses.end(), isLoopback);
}

QString probeName(quint32 random, const QString& domain) {
    return u'p' + QString::number(random) + u'.' + domain;
}

bool answersZone(const QString& digOutput, const QString& domain) {
    // dig writes each name whole, with its final dot and blanks around it: the mailbox must be exactly
    // "hostmaster.DOMAIN.", not the start of a longer name in some other zone.
    const QRegularExpression mailbox(u"(^|\\s)hostmaster\\."_s + QRegularExpression::escape(domain) +
                                     u"\\.(\\s|$)"_s);
    return digOutput.contains(u"status: NXDOMAIN"_s) && mailbox.match(digOutput).hasMatch();
}

} // namespace DNSTunnelResolvers
