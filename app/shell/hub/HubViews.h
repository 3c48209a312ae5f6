#pragma once

#include "FeatureViews.h"
#include "HubViewServices.h"

// The views of the hub's features over the feature cache's stores: the cabinet, the AI hub, the
// messenger and the cloud browser. A tab whose store is a placeholder keeps the neutral page.
class HubViews final : public FeatureViews {
public:
    explicit HubViews(HubViewServices services);

    QWidget* makeTab(FrameRoutes::Detail tab, NativeFeatureCache& cache, qint64 generation) override;
    QWidget* makeBanner(NativeFeatureCache& cache, qint64 generation) override;

private:
    // The view over `feature` when it is the view's own store, else none.
    template <typename View, typename Feature>
    QWidget* make(Feature* feature) const;

    HubViewServices services_;
};
