/*
 * Turns a failed load into a delayed new one. A failure passes through home(), which picks the
 * address or none, then retry(), which counts and schedules, then loadRouted(), which loads what
 * SiteRoute answers. The count is kept per page object, and finished() sets it back to zero.
 */
#include "WebRetry.h"

#include "SiteRoute.h"
#include "Timers.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

using namespace std::chrono_literals;

WebRetry::WebRetry(SiteRoute& route, Timers& timers)
    : route_(route)
    , timers_(timers) {}

void WebRetry::loadRouted(SiteRoute& route, LoadablePage& page, const QUrl& url) {
    // The page is held by plain reference, so its object's life is checked before the answer
    // touches it.
    QPointer<QObject> alive = page.pageObject();
    QCoro::connect(route.pick(url), page.pageObject(), [&page, alive](const QUrl& routed) {
        if (alive)
            page.loadIgnoringCache(routed);
    });
}

std::optional<QUrl> WebRetry::home(LoadablePage& page, const LoadFailure& failure) {
    if (failure.cancelled)
        return std::nullopt;
    if (failure.failingUrl.isValid()) {
        QUrl url = failure.failingUrl;
        // Only the port SiteRoute chose is dropped, so that the next pick chooses afresh; a port the
        // address named itself is part of the address.
        if (url.port() == SiteRoute::altPort && SiteRoute::isRoutedHost(url.host()))
            url.setPort(-1);
        return url.isValid() ? std::optional(url) : std::nullopt;
    }
    // May be none as well, and then retry() schedules nothing.
    return page.currentUrl();
}

void WebRetry::retry(LoadablePage& page, const std::optional<QUrl>& url) {
    QObject* key = page.pageObject();
    const int n = tries_.value(key);
    if (n >= maxTries || !url)
        return;
    if (!tries_.contains(key))
        QObject::connect(key, &QObject::destroyed, key, [this, key] { tries_.remove(key); });
    tries_.insert(key, n + 1);
    const QUrl address = *url;
    // n counts the tries before this one: 0, 1 and 2 wait 3 s, 3 to 19 wait 15 s, and 20 has
    // already returned above.
    timers_.after(n < 3 ? 3s : 15s, key, [this, &page, address] { loadRouted(route_, page, address); });
}

void WebRetry::failedBeforeCommit(LoadablePage& page, const LoadFailure& failure) {
    retry(page, home(page, failure));
}

void WebRetry::failedAfterCommit(LoadablePage& page, const LoadFailure& failure) {
    if (!page.currentUrl())
        failedBeforeCommit(page, failure);
}

void WebRetry::finished(LoadablePage& page) {
    tries_.insert(page.pageObject(), 0);
}

void WebRetry::contentProcessEnded(LoadablePage& page) {
    // Reloads at once, without SiteRoute and without using up a try.
    page.reload();
}
