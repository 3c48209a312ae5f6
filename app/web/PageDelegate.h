#pragma once

#include <QStringList>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>

class HubWebView;
class QWebEngineNewWindowRequest;

// How a load of a hub view ended, once the view has kept its own record of the page on show.
struct LoadEnd {
    bool shown = false;   // the page, or the server's own page for an error status, is on show
    bool aborted = false; // stopped by the user or replaced by a newer navigation
    QWebEngineLoadingInfo::ErrorDomain domain = QWebEngineLoadingInfo::NoErrorDomain;
    int code = 0;
};

// Takes over a hub view's page: where it may go, its new windows, panels and file choosers, how its
// loads end and what follows a crash of its renderer. A view with a delegate has no retries and grants
// no permissions of its own. Main thread.
class PageDelegate {
public:
    virtual ~PageDelegate() = default;

    virtual bool acceptNavigation(HubWebView& view, const QUrl& url, QWebEnginePage::NavigationType type,
                                  bool mainFrame) = 0;
    virtual void newWindow(HubWebView& view, QWebEngineNewWindowRequest& request) = 0;
    virtual void alert(const QString& message) = 0;
    virtual bool confirm(const QString& message) = 0;
    // False when the user cancelled.
    virtual bool prompt(const QString& message, const QString& defaultText, QString& result) = 0;
    // Nothing when the user cancelled.
    virtual QStringList chooseFiles(bool multiple) = 0;
    virtual void loadEnded(HubWebView& view, const LoadEnd& end) = 0;
    virtual void rendererEnded(HubWebView& view) = 0;
};
