/*
 * Answers DNS queries over UDP on port 53 of one address from a thread of its own, without ever
 * resolving a name: names in the zone don't exist, and others are refused. The constructor binds
 * the socket and starts `serve`, which passes each datagram to `reply` and sends back what it
 * builds. The destructor wakes the thread through an eventfd and joins it before closing the
 * descriptors.
 */
#include "FakeDnsResponder.h"

#include <QStringList>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Wire form is a length byte before each label and a zero at the end: "ns.test" becomes 2 "ns" 4
// "test" 0. Labels must fit DNS's 63 bytes.
QByteArray encodedName(const QString& name) {
    QByteArray wire;
    for (const QString& label : name.split(u'.', Qt::SkipEmptyParts)) {
        const QByteArray bytes = label.toLatin1();
        wire += char(bytes.size());
        wire += bytes;
    }
    return wire + '\0';
}

void append16(QByteArray& out, quint16 value) {
    out += char(value >> 8);
    out += char(value & 0xff);
}

void append32(QByteArray& out, quint32 value) {
    append16(out, quint16(value >> 16));
    append16(out, quint16(value & 0xffff));
}

// Whether a label of the encoded name ends exactly at `offset`, so the rest is whole labels.
bool labelEndsAt(const QByteArray& name, qsizetype offset) {
    // Hops from length byte to length byte. After 3 "www" the next label starts at 4, so offset 4
    // matches, while 5 is jumped over and fails.
    qsizetype at = 0;
    while (at < offset)
        at += 1 + quint8(name[at]);
    return at == offset;
}

} // namespace

FakeDnsResponder::FakeDnsResponder(const QString& address, const QString& zone)
    : zone_(zone) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(53);
    ::inet_pton(AF_INET, address.toLatin1().constData(), &local.sin_addr);
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // Without a bound socket no thread starts, and the negative `fd_` tells the destructor there
    // is nothing to stop.
    if (fd_ < 0)
        return;
    // Created before the thread, which polls it from its first turn.
    stopFd_ = ::eventfd(0, EFD_CLOEXEC);
    thread_ = std::thread([this] { serve(); });
}

FakeDnsResponder::~FakeDnsResponder() {
    if (fd_ < 0)
        return;
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t n = ::write(stopFd_, &one, sizeof one);
    thread_.join();
    ::close(stopFd_);
    ::close(fd_);
}

void FakeDnsResponder::serve() {
    for (;;) {
        pollfd waits[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0 || waits[1].revents)
            return;
        char buffer[1500];
        sockaddr_in peer{};
        socklen_t peerSize = sizeof peer;
        const ssize_t size =
            ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&peer), &peerSize);
        if (size <= 0)
            continue;
        const QByteArray answer = reply(QByteArray(buffer, size), zone_);
        if (answer.isEmpty())
            continue;
        // Counted before sending, so a client that has its reply finds the query included. Dropped
        // datagrams don't count.
        ++queries_;
        ::sendto(fd_, answer.constData(), size_t(answer.size()), 0, reinterpret_cast<const sockaddr*>(&peer),
                 peerSize);
    }
}

QByteArray FakeDnsResponder::reply(const QByteArray& query, const QString& zone) {
    // Drops anything shorter than the 12-byte header, and anything with the top flag bit set,
    // which marks a response.
    if (query.size() < 12 || (query[2] & 0x80))
        return {};
    // The question: the name's labels up to the empty one, then type and class.
    qsizetype end = 12;
    while (end < query.size() && query[end] != 0)
        end += 1 + quint8(query[end]);
    // Skips the zero byte, then type and class. For the name "a", the walk goes from 12 to 14 and
    // this gives 19, the full size of such a query.
    end += 1 + 4;
    if (end > query.size())
        return {};

    QByteArray out = query.left(2);
    const bool recursionDesired = query[2] & 0x01;
    const QByteArray question = query.mid(12, end - 12);
    // A name outside the zone is refused, with nothing about the zone, as an authoritative server does.
    const QByteArray zoneName = encodedName(zone);
    // A matching suffix isn't enough, since bytes inside a longer label could look like the zone's
    // name; it must also start at a label. Lowercasing leaves length bytes alone, as they are
    // below 'A'.
    const bool inZone = question.chopped(4).toLower().endsWith(zoneName.toLower()) &&
                        (question.size() - 4 == zoneName.size() ||
                         labelEndsAt(question, question.size() - 4 - zoneName.size()));
    // With recursion desired, the flags come to 0x8583 in the zone and 0x8185 outside it.
    const quint16 flags = 0x8000 | (recursionDesired ? 0x0100 : 0) | 0x0080;
    append16(out, inZone ? quint16(flags | 0x0400 | 3) : quint16(flags | 5)); // AA, NXDOMAIN; or REFUSED
    append16(out, 1);                                                         // question
    append16(out, 0);                                                         // answers
    append16(out, inZone ? 1 : 0);                                            // authority
    append16(out, 0);                                                         // additional
    out += question;
    if (!inZone)
        return out;

    // Built first because its size precedes it in the record: for the zone "test" it is 9 + 17 +
    // 20 = 46 bytes. The last value and the record's TTL let resolvers cache the missing name for
    // 60 seconds.
    QByteArray soa =
        encodedName(QStringLiteral("ns.") + zone) + encodedName(QStringLiteral("hostmaster.") + zone);
    for (const quint32 value : {1u, 7200u, 900u, 1209600u, 60u})
        append32(soa, value);
    out += encodedName(zone);
    append16(out, 6); // SOA
    append16(out, 1); // IN
    append32(out, 60);
    append16(out, quint16(soa.size()));
    return out + soa;
}
