#include "Website.h"

#include "BrowserCache.h"
#include "HubWebView.h"

#include <QVBoxLayout>

Website::Website(BrowserCache& cache, const QUrl& url, QWidget* parent)
    : QWidget(parent)
    , url(url)
    , view_(cache.view(url)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
}

Website::~Website() {
    // Handed back before this widget's children go: the page lives on in the cache.
    if (view_ && view_->parent() == this) {
        view_->hide();
        view_->setParent(nullptr);
    }
}
