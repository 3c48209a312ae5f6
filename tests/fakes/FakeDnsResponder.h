#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <thread>

// A DNS server on one loopback address, port 53 (binding it needs root), authoritative for `zone` as the
// DNS-tunnel server is for its domain: it denies every name in the zone with NXDOMAIN and the zone's SOA
// record (responsible mailbox "hostmaster." and the zone) in the authority section, and refuses names
// outside it. Counts the queries it answered.
class FakeDnsResponder {
public:
    FakeDnsResponder(const QString& address, const QString& zone);
    ~FakeDnsResponder();
    FakeDnsResponder(const FakeDnsResponder&) = delete;
    FakeDnsResponder& operator=(const FakeDnsResponder&) = delete;

    bool listening() const { return fd_ >= 0; }
    int queries() const { return queries_; }

    // The reply to one query; empty when it is not a query.
    static QByteArray reply(const QByteArray& query, const QString& zone);

private:
    void serve();

    const QString zone_;
    int fd_ = -1;
    int stopFd_ = -1;
    std::atomic<int> queries_ = 0;
    std::thread thread_;
};
