#pragma once

#include <QUrl>
#include <QWidget>

class BrowserCache;

// Shows the page of one address: the cache's web view for it, which stays the same whatever changes
// around it.
class Website : public QWidget {
    Q_OBJECT
public:
    Website(BrowserCache& cache, const QUrl& url, QWidget* parent = nullptr);

    const QUrl url;
};
