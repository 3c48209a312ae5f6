#include "NativeAIHubView.h"

NativeAIHubView::NativeAIHubView(NativeAIHubState& store, const HubViewServices& services, QWidget* parent)
    : FeatureView(store, services, {}, parent) {
    setObjectName(QStringLiteral("aiHubView"));
    connect(this, &NativeAIHubView::chosen, this, &NativeAIHubView::dispatch);
}
