/*
 * Default views for the native tabs: a bare page named by the tab's number, and no banner.
 */
#include "FeatureViews.h"

#include <QWidget>

// The page has no parent, so the caller takes it over.
QWidget* FeatureViews::makeTab(FrameRoutes::Detail tab, NativeFeatureCache&, qint64) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("nativeTab%1").arg(int(tab)));
    return page;
}

QWidget* FeatureViews::makeBanner(NativeFeatureCache&, qint64) {
    return nullptr;
}
