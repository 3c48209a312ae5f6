#pragma once

#include "FrameRoutes.h"

class NativeFeatureCache;
class QWidget;

// Makes the views of the native tabs and the new-login banner over the feature cache's stores. A view is
// made for one account generation and made again when it changes, so a new account gets fresh views.
// Until a feature's own view exists, its tab gets a neutral empty page and no banner stands.
class FeatureViews {
public:
    virtual ~FeatureViews() = default;

    // `tab` is one of Detail::Account, AIHub, Chat or Cloud; the cache holds its store.
    virtual QWidget* makeTab(FrameRoutes::Detail tab, NativeFeatureCache& cache, qint64 generation);
    // The banner, or none.
    virtual QWidget* makeBanner(NativeFeatureCache& cache, qint64 generation);
};
