#include "HubWebView.h"

#include "ChatMediaDelegate.h"
#include "PageBridge.h"
#include "Timers.h"

#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>

HubPage::HubPage(QWebEngineProfile& profile, QObject* parent)
    : QWebEnginePage(&profile, parent) {
    connect(this, &QWebEnginePage::featurePermissionRequested, this, &HubPage::permissionRequested);
}

QStringList HubPage::chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                                 const QStringList& acceptedMimeTypes) {
    if (!media_)
        return QWebEnginePage::chooseFiles(mode, oldFiles, acceptedMimeTypes);
    return media_->chooseFiles(mode == FileSelectOpenMultiple);
}

void HubPage::permissionRequested(const QUrl& securityOrigin, Feature feature) {
    const bool capture =
        feature == MediaAudioCapture || feature == MediaVideoCapture || feature == MediaAudioVideoCapture;
    const bool grant = media_ && capture && ChatMediaDelegate::grantsMediaCapture(securityOrigin);
    setFeaturePermission(securityOrigin, feature, grant ? PermissionGrantedByUser : PermissionDeniedByUser);
}

HubWebView::HubWebView(QWebEngineProfile& profile, Timers* timers, QWidget* parent)
    : QWebEngineView(parent)
    , page_(new HubPage(profile, this))
    , bridge_(new PageBridge(*page_))
    , timers_(timers) {
    setPage(page_);
    connect(page_, &QWebEnginePage::loadingChanged, this, &HubWebView::loadingChanged);
    connect(page_, &QWebEnginePage::renderProcessTerminated, this, [this] {
        if (retry_)
            retry_->contentProcessEnded(*this);
    });
}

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

void HubWebView::loadingChanged(const QWebEngineLoadingInfo& info) {
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        loading_ = true;
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus: // stopped or replaced by a newer navigation
        loading_ = false;
        if (retry_)
            retry_->failedBeforeCommit(*this, {info.url(), !std::exchange(timedOut_, false)});
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        loading_ = false;
        shown_ = info.url();
        if (retry_)
            retry_->finished(*this);
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        loading_ = false;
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
