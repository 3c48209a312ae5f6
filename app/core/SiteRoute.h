#pragma once

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class Clock;
class HttpTransport;

// Chooses the port by which the application reaches the portal host and the chat host: the standard
// HTTPS port, or the alternate port when a short probe finds only that one answering. A decision holds
// for 300 s. Shared by the web views and the messenger.
class SiteRoute {
public:
    static constexpr int altPort = 2053;
    static constexpr qint64 decisionSeconds = 300;

    // Answers whether the host answers on the port (none: the scheme's default).
    using Probe = std::function<QCoro::Task<bool>(QString host, std::optional<int> port)>;

    SiteRoute(Probe probe, const Clock& clock);

    // The URL unchanged, or on the alternate port. Suspends while probing.
    QCoro::Task<QUrl> pick(QUrl url);

    // The probe the application uses: a HEAD request for "/robots.txt" through the transport; any reply
    // below 500 means the port answers.
    static Probe transportProbe(HttpTransport& transport);

    // The portal host or the chat host, compared as exact text.
    static bool isRoutedHost(const QString& host);

    // The URL on the alternate port, or the URL unchanged when that cannot be formed.
    static QUrl onAltPort(const QUrl& url);

private:
    struct Decision {
        bool alt = false;
        QDateTime at;
    };
    void remember(const QString& host, bool alt);

    Probe probe_;
    const Clock& clock_;
    QMutex lock_; // guards checked_; never held across a probe
    QHash<QString, Decision> checked_;
};
