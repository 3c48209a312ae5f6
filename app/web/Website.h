#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

class BrowserCache;
class HubWebView;

// Shows the page of one address: the cache's web view for it, which stays the same whatever changes
// around it. The view belongs to the cache and outlives this widget.
class Website : public QWidget {
    Q_OBJECT
public:
    Website(BrowserCache& cache, const QUrl& url, QWidget* parent = nullptr);
    ~Website() override;

    const QUrl url;

private:
    QPointer<HubWebView> view_;
};
