#pragma once

#include "HttpTransport.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QUrl>
#include <memory>
#include <mutex>
#include <optional>

// The redirect policy of AI media downloads: a portal media path may redirect to another HTTPS host
// that is not local, at most four times per task, and never with the session cookie. Remembers which
// targets it allowed for which requested address, so the download can tell an allowed final address
// from a foreign one. Thread-safe: redirects are decided on the transport's thread.
class NativeMediaRedirects {
public:
    static constexpr int maxHops = 4;

    // The request to follow instead of `next` (a fresh GET for its URL with only "Range" and "Accept"
    // carried), or nothing when `original` is no portal media address or the target is not allowed.
    static std::optional<HttpRequest> sanitized(const QUrl& original, const HttpRequest& next);

    // One download of `url` is in progress; and one has finished.
    void begin(const QUrl& url);
    void end(const QUrl& url);
    // The final address is the requested one, or a target allowed for it.
    bool accepts(const QUrl& original, const QUrl& final) const;

    // Decides one redirect of a task.
    std::optional<HttpRequest> decide(const HttpRequest& original, const HttpRedirect& redirect,
                                      const HttpRequest& next);
    // The policy to put on a media request; it keeps the tables alive as long as a task needs them.
    static RedirectPolicy policy(const std::shared_ptr<NativeMediaRedirects>& redirects);

private:
    struct Hops {
        int count = 0;
        QString original; // the requested address, whose last end() drops this entry
    };

    mutable std::mutex lock_;
    QHash<QString, int> active_;
    QHash<QString, QSet<QString>> targets_;
    QHash<quint64, Hops> hops_; // keyed by the transport's process-wide task id
};
