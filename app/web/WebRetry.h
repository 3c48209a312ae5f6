#pragma once

#include <QHash>
#include <QObject>
#include <QUrl>
#include <optional>

class SiteRoute;
class Timers;

// A page that the retry logic can reload. The web hub's views implement it.
class LoadablePage {
public:
    virtual ~LoadablePage() = default;
    // The object whose life bounds scheduled work for this page.
    virtual QObject* pageObject() = 0;
    // The address of the page on show; none while no load has produced a page (a failed load shows the
    // engine's error page, which does not count).
    virtual std::optional<QUrl> currentUrl() const = 0;
    // Loads the address ignoring locally cached data.
    virtual void loadIgnoringCache(const QUrl& url) = 0;
    // Reloads the page on show.
    virtual void reload() = 0;
};

// How a load failed, as the web engine reports it.
struct LoadFailure {
    QUrl failingUrl;        // empty when the engine names none
    bool cancelled = false; // stopped by the user or replaced by a newer navigation
};

// Reloads pages whose load failed: 3 s after each of the first three failures in a row, 15 s after
// later ones, at most 20 times in a row per page, asking SiteRoute for the port each time. Main thread.
class WebRetry {
public:
    static constexpr int maxTries = 20;

    WebRetry(SiteRoute& route, Timers& timers);

    void failedBeforeCommit(LoadablePage& page, const LoadFailure& failure);
    // A page already on show is left alone.
    void failedAfterCommit(LoadablePage& page, const LoadFailure& failure);
    void finished(LoadablePage& page);
    void contentProcessEnded(LoadablePage& page);

    // Retries scheduled since the page's last completed load.
    int tries(LoadablePage& page) const { return tries_.value(page.pageObject()); }

    // Asks SiteRoute for the address, then loads it ignoring the local cache.
    static void loadRouted(SiteRoute& route, LoadablePage& page, const QUrl& url);

private:
    void retry(LoadablePage& page, const std::optional<QUrl>& url);
    static std::optional<QUrl> home(LoadablePage& page, const LoadFailure& failure);

    SiteRoute& route_;
    Timers& timers_;
    QHash<const QObject*, int> tries_;
};
