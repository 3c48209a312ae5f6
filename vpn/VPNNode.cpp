/*
 * Gives a server record its one-line label and its hash. The hash covers the same fields that the
 * defaulted equality compares, so equal records always hash alike; a field added to the record
 * belongs here too.
 */
#include "VPNNode.h"

using namespace Qt::StringLiterals;

QString VPNNode::description() const {
    return host + u':' + QString::number(port) + u" · "_s + security.toUpper();
}

size_t qHash(const VPNNode& n, size_t seed) {
    QtPrivate::QHashCombine combine;
    for (const QString* field : {&n.id, &n.proto, &n.name, &n.host})
        seed = combine(seed, *field);
    seed = combine(seed, n.port);
    for (const QString* field : {&n.uuid, &n.flow, &n.security, &n.serverName, &n.fingerprint,
                                 &n.realityPublicKey, &n.realityShortID, &n.transport, &n.transportHost,
                                 &n.transportPath, &n.grpcService, &n.xhttpMode, &n.xhttpExtra})
        seed = combine(seed, *field);
    // The element count goes in before the elements, so the list's length also shapes the hash.
    seed = combine(seed, n.alpn.size());
    for (const QString& element : n.alpn)
        seed = combine(seed, element);
    for (const QString* field : {&n.obfsPassword, &n.encryption, &n.whitelistBundle})
        seed = combine(seed, *field);
    return seed;
}
