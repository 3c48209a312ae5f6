#include "NativeCloudView.h"

NativeCloudView::NativeCloudView(NativeCloudStore& store, const HubViewServices& services, QWidget* parent)
    : FeatureView(store, services, {}, parent) {
    setObjectName(QStringLiteral("cloudView"));
    connect(this, &NativeCloudView::chosen, this, &NativeCloudView::dispatch);
}
