#pragma once

#include "WebRetry.h"

#include <QWebEnginePage>
#include <QWebEngineView>
#include <chrono>
#include <optional>

class ChatMediaDelegate;
class HubWebView;
class PageDelegate;
class PageBridge;
class QWebEngineLoadingInfo;
class QWebEngineProfile;
class Scheduler;

// A hub page: answers the engine's permission requests and file choosers through its media delegate.
class HubPage : public QWebEnginePage {
    Q_OBJECT
public:
    HubPage(QWebEngineProfile& profile, QObject* parent);

    // None leaves files to the engine's own dialog and denies every permission.
    void setMedia(ChatMediaDelegate* media) { media_ = media; }

    // Takes over navigation decisions, panels and file choosers from the engine's own.
    void setDelegate(HubWebView* view, PageDelegate* delegate) {
        view_ = view;
        delegate_ = delegate;
    }

    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                          QString* result) override;

private:
    void permissionRequested(const QUrl& securityOrigin, Feature feature);

    ChatMediaDelegate* media_ = nullptr;
    HubWebView* view_ = nullptr;
    PageDelegate* delegate_ = nullptr;
};

// One web view of the hub. It keeps its own record of the page on show: the engine sets its URL also
// for a failed load, whose error page must not count as a page.
class HubWebView : public QWebEngineView, public LoadablePage {
    Q_OBJECT
public:
    // Loads the view starts itself end after 60 s, failed, when `timers` is given.
    static constexpr std::chrono::seconds loadTimeout{60};

    explicit HubWebView(QWebEngineProfile& profile, Scheduler* timers = nullptr, QWidget* parent = nullptr);

    HubPage& hubPage() { return *page_; }
    PageBridge& bridge() { return *bridge_; }
    bool isLoading() const { return loading_; }

    // The delegates; none for either hands the page to whoever set it (the cloud bridge).
    void setRetry(WebRetry* retry) { retry_ = retry; }
    void setMedia(ChatMediaDelegate* media) { page_->setMedia(media); }
    // Hands the page to `delegate` (see PageDelegate); the retries and permissions step aside.
    void setDelegate(PageDelegate* delegate);

    // Loads with the engine's default cache use.
    void loadAddress(const QUrl& url);

    QObject* pageObject() override { return this; }
    std::optional<QUrl> currentUrl() const override { return shown_; }
    void loadIgnoringCache(const QUrl& url) override;
    void reload() override;

private:
    void loadingChanged(const QWebEngineLoadingInfo& info);
    void startDeadline();

    HubPage* page_;
    PageBridge* bridge_;
    Scheduler* timers_;
    WebRetry* retry_ = nullptr;
    PageDelegate* delegate_ = nullptr;
    quint64 loadSerial_ = 0;
    bool timedOut_ = false;
    std::optional<QUrl> shown_;
    bool loading_ = false;
};
