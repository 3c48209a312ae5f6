#pragma once

#include "VPNNode.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <set>

class Clock;
class HttpTransport;
class QJsonObject;

// Where the last accepted entries list survives restarts: the user defaults "vvpnEntriesJSON" (bytes)
// and "vvpnEntriesAt" (date).
class EntriesCache {
public:
    virtual ~EntriesCache() = default;
    virtual std::optional<QByteArray> entriesJSON() const = 0;
    virtual std::optional<QDateTime> entriesAt() const = 0;
    virtual void store(const QByteArray& json, const QDateTime& at) = 0;
};

// Measures how fast the service's entries answer and picks the entry a connection goes through.
// One object serves the process; its cached measurements sit under one lock. `apply` and `measure`
// block on the network and run off the main thread; `ping`, `label` and `lastAlt` read only the cache.
class EntryPick {
public:
    using Handshake = std::function<std::optional<int>(const QString& host, int port)>;
    // The port an object of the entries list names, if any.
    using EntryPort = std::function<std::optional<int>(const QJsonObject& entry)>;

    struct Settings {
        QList<QUrl> entriesURLs; // tried in this order
        QString mainHost;
        QString ourEntry; // the second entry; empty: none
        int fallbackPort = 443;
        std::chrono::milliseconds handshakeWait{2000};
        std::chrono::milliseconds requestTimeout{4000};
        std::chrono::milliseconds replyWait{5000};
        Handshake handshake; // the real TCP timing when empty
        // Which member of an entry names its port is not settled: with none given, a list yields no port,
        // so no server is timed or moved to the second entry.
        EntryPort entryPort;

        // The list at origin + "/routing/entries.json", then the same on port 2053.
        static Settings forPortal(const QUrl& origin, const QString& mainHost);
    };

    EntryPick(HttpTransport& transport, EntriesCache& cache, const Clock& clock, Settings settings);

    VPNNode apply(const VPNNode& node);
    void measure();
    std::optional<int> ping(const VPNNode& node) const;
    QString label(const VPNNode& node) const;
    void block();
    bool lastAlt() const;
    // Until when the second entry is barred by the last block(); invalid before any.
    QDateTime blockedUntil() const;

    static bool preferSecond(std::optional<int> main, std::optional<int> second);
    // The entry ports of a fresh list, or of the cached one while it is younger than seven days.
    std::optional<std::set<int>> ports();
    static std::optional<std::set<int>> parsePorts(const QByteArray& data, const EntryPort& entryPort = {});
    static QMap<int, int> parseExits(const QByteArray& data, const QString& key = QStringLiteral("exits"));
    // Milliseconds to complete a TCP handshake with the first IPv4 address of host, or nothing.
    static std::optional<int> handshake(const QString& host, int port, std::chrono::milliseconds wait);
    std::optional<int> best(const QString& host, int port) const;

private:
    std::optional<QByteArray> fetch(const QUrl& url) const;
    bool blockedNow() const; // under the lock

    HttpTransport& transport_;
    EntriesCache& cache_;
    const Clock& clock_;
    Settings settings_;

    mutable std::mutex lock_;
    std::optional<int> mainMs_;
    std::optional<int> secondMs_;
    std::set<int> knownPorts_;
    QMap<int, int> exits_;
    QMap<int, int> exitsNsk_;
    QDateTime blockedUntil_;
    bool lastAlt_ = false;
};
