#pragma once

#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>

struct LoadEnd;

// Where the cloud web app's pages may go, as plain functions of the request.
namespace CloudNavigation {

enum class Decision {
    Allow,    // the view loads it
    Download, // into the Downloads folder
    Outside,  // to the desktop's opener; the view stays
    Cancel,   // nothing at all
};

// A navigation of any frame of a cloud view. Only a link the user clicked leaves for the opener, and
// only for a web or mail address: other schemes, local files among them, and frames that navigate
// themselves are cancelled.
Decision navigation(const QUrl& url, QWebEnginePage::NavigationType type);

// A request for a new window: a cloud page replaces the view's page; a web or mail address the user
// asked for goes to the opener; anything else opens nothing.
Decision newWindow(const QUrl& url, bool userInitiated);

// A failed load brings back the start page, unless it was aborted: after a network failure of any
// kind, or while no page has been shown.
bool reloadsStartPage(const LoadEnd& end, bool pageShown);

} // namespace CloudNavigation
