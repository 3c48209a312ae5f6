/*
 * Connects the engine's page and view to the hub. The page answers what the engine asks, such as
 * permissions, files, dialogs and navigation; the view starts loads, puts a deadline on them and
 * reports how they end. Both follow one rule: a page delegate, when set, comes first, and
 * otherwise the retry and media objects or the engine's defaults apply. `setDelegate` keeps the
 * two classes in step, so the delegate should be set through the view.
 */
#include "HubWebView.h"

#include "ChatMediaDelegate.h"
#include "PageBridge.h"
#include "PageDelegate.h"
#include "Scheduler.h"

#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>

HubPage::HubPage(QWebEngineProfile& profile, QObject* parent)
    : QWebEnginePage(&profile, parent) {
    // The engine leaves a permission request open until it is answered, so the slot answers each
    // one, with a denial if need be.
    connect(this, &QWebEnginePage::featurePermissionRequested, this, &HubPage::permissionRequested);
}

QStringList HubPage::chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                                 const QStringList& acceptedMimeTypes) {
    // The page delegate and the media delegate learn only whether several files are allowed; the
    // old files and MIME types reach just the engine's own dialog.
    if (delegate_)
        return delegate_->chooseFiles(mode == FileSelectOpenMultiple);
    if (!media_)
        return QWebEnginePage::chooseFiles(mode, oldFiles, acceptedMimeTypes);
    return media_->chooseFiles(mode == FileSelectOpenMultiple);
}

bool HubPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    // `view_` is set together with `delegate_`, so it can be dereferenced whenever a delegate is
    // present.
    if (delegate_)
        return delegate_->acceptNavigation(*view_, url, type, isMainFrame);
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

void HubPage::javaScriptAlert(const QUrl& securityOrigin, const QString& msg) {
    if (delegate_)
        return delegate_->alert(msg);
    QWebEnginePage::javaScriptAlert(securityOrigin, msg);
}

bool HubPage::javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) {
    if (delegate_)
        return delegate_->confirm(msg);
    return QWebEnginePage::javaScriptConfirm(securityOrigin, msg);
}

bool HubPage::javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                               QString* result) {
    // The return value tells whether the prompt was accepted; the text itself goes back through
    // `result`.
    if (delegate_)
        return delegate_->prompt(msg, defaultValue, *result);
    return QWebEnginePage::javaScriptPrompt(securityOrigin, msg, defaultValue, result);
}

void HubPage::permissionRequested(const QUrl& securityOrigin, Feature feature) {
    // Camera and microphone together are a feature value of their own. Screen capture,
    // notifications and location are not among the three, so they end up denied.
    const bool capture =
        feature == MediaAudioCapture || feature == MediaVideoCapture || feature == MediaAudioVideoCapture;
    const bool grant = media_ && capture && ChatMediaDelegate::grantsMediaCapture(securityOrigin);
    setFeaturePermission(securityOrigin, feature, grant ? PermissionGrantedByUser : PermissionDeniedByUser);
}

// The view is the page's parent and so owns it. Members are initialised in the order of their
// declaration, so `page_` must stay declared before `bridge_`, which is built from it.
HubWebView::HubWebView(QWebEngineProfile& profile, Scheduler* timers, QWidget* parent)
    : QWebEngineView(parent)
    , page_(new HubPage(profile, this))
    , bridge_(new PageBridge(*page_))
    , timers_(timers) {
    setPage(page_);
    connect(page_, &QWebEnginePage::loadingChanged, this, &HubWebView::loadingChanged);
    connect(page_, &QWebEnginePage::renderProcessTerminated, this, [this] {
        if (delegate_)
            delegate_->rendererEnded(*this);
        else if (retry_)
            retry_->contentProcessEnded(*this);
    });
    // Without a delegate the request stays unhandled and no window opens.
    connect(page_, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
        if (delegate_)
            delegate_->newWindow(*this, request);
    });
}

// The retry and media are dropped here so that they no longer act on a page the delegate now runs.
void HubWebView::setDelegate(PageDelegate* delegate) {
    delegate_ = delegate;
    page_->setDelegate(this, delegate);
    if (delegate) {
        retry_ = nullptr;
        page_->setMedia(nullptr);
    }
}

// Timers are not cancelled; each remembers the serial of its load instead. If load 1 starts at 0 s
// and load 2 at 10 s, the timer at 60 s finds serial 2 and does nothing, and the one at 70 s stops
// load 2 if it is still running.
void HubWebView::startDeadline() {
    const quint64 serial = ++loadSerial_;
    timedOut_ = false;
    if (!timers_)
        return;
    timers_->after(loadTimeout, this, [this, serial] {
        if (serial != loadSerial_ || !loading_)
            return;
        // Ends as a failure, not as a cancel, so the retry takes it up.
        timedOut_ = true;
        page_->triggerAction(QWebEnginePage::Stop);
    });
}

// The deadline comes first, so the new serial and the cleared flag are in place before the load
// sends any event.
void HubWebView::loadAddress(const QUrl& url) {
    startDeadline();
    page_->load(url);
}

void HubWebView::loadIgnoringCache(const QUrl& url) {
    // The engine's cache passes a request that asks for fresh data.
    QWebEngineHttpRequest request(url);
    request.setHeader("Cache-Control", "no-cache");
    request.setHeader("Pragma", "no-cache");
    startDeadline();
    page_->load(request);
}

void HubWebView::reload() {
    page_->triggerAction(QWebEnginePage::Reload);
}

// Turns the engine's load events into a report to the delegate or, without one, to the retry.
// `loading_` and `shown_` are updated before the report, so whoever receives it sees the new state
// and may start another load.
void HubWebView::loadingChanged(const QWebEngineLoadingInfo& info) {
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        loading_ = true;
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus: // stopped or replaced by a newer navigation
        loading_ = false;
        if (delegate_) {
            // Reading the flag also clears it, so a later ordinary stop is not taken for a
            // timeout.
            const bool timedOut = std::exchange(timedOut_, false);
            // A load past its deadline fails as a connection that timed out (the engine's -7).
            delegate_->loadEnded(*this, {false, !timedOut,
                                         timedOut ? QWebEngineLoadingInfo::ConnectionErrorDomain
                                                  : QWebEngineLoadingInfo::NoErrorDomain,
                                         timedOut ? -7 : -3});
        } else if (retry_)
            retry_->failedBeforeCommit(*this, {info.url(), !std::exchange(timedOut_, false)});
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        loading_ = false;
        shown_ = info.url();
        if (delegate_)
            delegate_->loadEnded(*this, {true});
        else if (retry_)
            retry_->finished(*this);
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        loading_ = false;
        if (delegate_) {
            // A 404 with the server's own page counts as shown. A refused connection does not, and
            // `shown_` then keeps its earlier value.
            const bool shown =
                info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain && !info.isErrorPage();
            if (shown)
                shown_ = info.url();
            delegate_->loadEnded(*this,
                                 {shown, info.errorCode() == -3, info.errorDomain(), info.errorCode()});
            return;
        }
        // The server answered with an error status and a page of its own: that page is on show.
        if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain && !info.isErrorPage()) {
            shown_ = info.url();
            if (retry_)
                retry_->finished(*this);
        } else if (retry_) {
            const LoadFailure failure{info.url(), info.errorCode() == -3}; // -3: aborted
            // The engine's error page stands for a load that never showed the page's own content.
            if (info.isErrorPage())
                retry_->failedBeforeCommit(*this, failure);
            else
                retry_->failedAfterCommit(*this, failure);
        }
        return;
    }
}
