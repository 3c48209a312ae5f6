/*
 * Sorts navigations, new windows and failed loads into decisions from their arguments alone,
 * keeping no state. In each function the order of the tests decides: the cloud's own addresses
 * come first, and what matches no test is cancelled or, for a failed load, depends on whether a
 * page is on show.
 */
#include "CloudNavigation.h"

#include "CloudWeb.h"
#include "PageDelegate.h"
#include "Service.h"

using namespace Qt::StringLiterals;

namespace CloudNavigation {

namespace {

bool outsideScheme(const QUrl& url) {
    const QString scheme = url.scheme();
    return scheme == u"https"_s || scheme == u"http"_s || scheme == u"mailto"_s;
}

} // namespace

Decision navigation(const QUrl& url, QWebEnginePage::NavigationType type) {
    if (url.isEmpty() || !url.isValid())
        return Decision::Cancel;
    if (!url.host().isEmpty() && url.host() == Service::portalHost()) {
        const QString path = url.path();
        // "/s/abc/f" is a download while "/s/abc" loads as a page, so this test must come before
        // the host's general Allow.
        if (path.startsWith(u"/api/cloud/download"_s) ||
            (path.startsWith(u"/s/"_s) && path.endsWith(u"/f"_s)))
            return Decision::Download;
        return Decision::Allow;
    }
    const QString scheme = url.scheme();
    if (scheme == u"about"_s || scheme == u"blob"_s || scheme == u"data"_s)
        return Decision::Allow;
    if (type == QWebEnginePage::NavigationTypeLinkClicked && outsideScheme(url))
        return Decision::Outside;
    return Decision::Cancel;
}

Decision newWindow(const QUrl& url, bool userInitiated) {
    if (url.isEmpty() || !url.isValid())
        return Decision::Cancel;
    // Asked before userInitiated, so a script may open a cloud page without a click.
    if (CloudWeb::isCloudUrl(url))
        return Decision::Allow;
    return userInitiated && outsideScheme(url) ? Decision::Outside : Decision::Cancel;
}

bool reloadsStartPage(const LoadEnd& end, bool pageShown) {
    if (end.shown || end.aborted)
        return false;
    switch (end.domain) {
    case QWebEngineLoadingInfo::ConnectionErrorDomain:
    case QWebEngineLoadingInfo::DnsErrorDomain:
    case QWebEngineLoadingInfo::CertificateErrorDomain:
    case QWebEngineLoadingInfo::HttpErrorDomain:
    case QWebEngineLoadingInfo::FtpErrorDomain:
        return true;
    default:
        // Outside the network domains a failure reloads only while nothing has been shown, so a
        // page already on screen is kept.
        return !pageShown;
    }
}

} // namespace CloudNavigation
