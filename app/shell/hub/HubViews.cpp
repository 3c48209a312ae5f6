/*
 * Chooses the widget for a tab or for the login banner by the real type of the store in the
 * feature cache. `make` yields a view only when that store is of the class the view draws;
 * otherwise its null passes the request on to `FeatureViews` with the same arguments.
 */
#include "HubViews.h"

#include "NativeAIHubView.h"
#include "NativeAccountView.h"
#include "NativeChatView.h"
#include "NativeCloudView.h"
#include "NativeFeatureCache.h"
#include "NativeLoginBanner.h"

HubViews::HubViews(HubViewServices services)
    : services_(std::move(services)) {}

QWidget* HubViews::makeTab(FrameRoutes::Detail tab, NativeFeatureCache& cache, qint64 generation) {
    using FrameRoutes::Detail;
    QWidget* const view = tab == Detail::Account ? make<NativeAccountView>(cache.account())
                          : tab == Detail::AIHub ? make<NativeAIHubView>(cache.ai())
                          : tab == Detail::Chat  ? make<NativeChatView>(cache.chat())
                          : tab == Detail::Cloud ? make<NativeCloudView>(cache.cloud())
                                                 : nullptr;
    return view ? view : FeatureViews::makeTab(tab, cache, generation);
}

QWidget* HubViews::makeBanner(NativeFeatureCache& cache, qint64 generation) {
    QWidget* const banner = make<NativeLoginBanner>(cache.account());
    return banner ? banner : FeatureViews::makeBanner(cache, generation);
}

template <typename View, typename Feature>
QWidget* HubViews::make(Feature* feature) const {
    // The cast checks the dynamic type, so a null feature or a store of another class ends in null
    // and never in a view over the wrong store.
    auto* store = qobject_cast<typename View::Store*>(feature);
    return store ? new View(*store, services_) : nullptr;
}
