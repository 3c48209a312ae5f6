#pragma once

#include "ChatMediaDelegate.h"
#include "ChatNotifyHandler.h"
#include "WebRetry.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <optional>

class CloudWebHook;
class ExpiryNotice;
class HubWebView;
class QWebEngineProfile;
class SiteRoute;
class Scheduler;

// What the web hub talks to; the application passes the real ones, tests pass fakes.
struct WebHubServices {
    QWebEngineProfile& profile; // shared by every view, mirrored with the application's cookies
    SiteRoute& route;
    Scheduler& timers;
    ExpiryNotice& notice;
    FileChooser& files;
    std::function<ChatFocus()> focus = ChatNotifyHandler::currentFocus;
    // Where "DesktopAI.css" and "DesktopAI.js" are looked for; both are optional.
    QString resourceFolder = QStringLiteral(":/web");
};

// One web view per page address for the life of the process, so a page keeps its scroll position,
// form contents and signed-in state while the user moves between tabs. Main thread.
class BrowserCache : public QObject {
    Q_OBJECT
public:
    explicit BrowserCache(WebHubServices services, QObject* parent = nullptr);
    ~BrowserCache() override;

    // The view for the address (compared as exact text, a trailing "/" included); a new view starts its
    // first load once the port is chosen.
    HubWebView* view(const QUrl& url);

    // Every view with a page reloads it, so pages loaded before a sign-in show the signed-in state. A
    // view that never showed a page (its loads failed, or none ended yet) is left to its own load.
    void refreshAuthenticatedPages();

    // The cloud web app's bridge; none until that part of the application joins.
    void setCloudWeb(CloudWebHook* cloud) { cloud_ = cloud; }

    qsizetype viewCount() const { return views_.size(); }

private:
    void addResourceScripts(HubWebView& view) const;

    WebHubServices services_;
    QHash<QString, QPointer<HubWebView>> views_;
    ChatMediaDelegate media_;
    ChatNotifyHandler notify_;
    WebRetry nav_;
    CloudWebHook* cloud_ = nullptr;
    std::optional<QString> styleScript_;
    std::optional<QString> extraScript_;
};
