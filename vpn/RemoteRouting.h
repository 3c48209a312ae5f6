#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <optional>

class HttpTransport;

// Keeps a downloaded, verified copy of the rule sets of the "smart" mode and a list of extra direct
// domains in a folder, from the portal's routing manifest.
class RemoteRouting {
public:
    struct Settings {
        QUrl manifestURL;
        QString filePrefix; // every rule-set URL must begin with this
        std::chrono::milliseconds idleTimeout = std::chrono::seconds(60);
        std::chrono::milliseconds wait = std::chrono::seconds(90);

        // The manifest and rule sets under origin + "/routing/".
        static Settings forPortal(const QUrl& origin);
    };

    // The folder to read the rule sets from (none: the built-in ones) and the extra direct domains.
    struct Current {
        std::optional<QString> folder;
        QStringList directDomains;
    };

    static const QStringList files; // "geosite-ru.srs", "geoip-ru.srs"

    RemoteRouting(HttpTransport& transport, Settings settings);

    // Downloads what changed and replaces `folder` with the new verified set in one step. Blocking;
    // never on the transport's thread. Reports nothing: a failure leaves the set in force untouched.
    void update(const QString& folder) const;

    static Current current(const QString& folder);
    static std::optional<QJsonObject> saved(const QString& folder);
    static QString sha256(const QByteArray& data);

private:
    std::optional<QByteArray> fetch(const QUrl& url) const;
    bool fetchRuleSet(const QUrl& url, const QString& digest, const QString& target) const;

    HttpTransport& transport_;
    Settings settings_;
};
