#include "Website.h"

#include "BrowserCache.h"
#include "HubWebView.h"

#include <QVBoxLayout>

Website::Website(BrowserCache& cache, const QUrl& url, QWidget* parent)
    : QWidget(parent)
    , url(url) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cache.view(url));
}
