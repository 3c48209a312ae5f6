#pragma once

#include "CloudAction.h"
#include "FeatureView.h"
#include "NativeCloudStore.h"

// The cloud browser over the cloud store of one account generation. Its sections are still to come;
// until then it stands empty, as the tab did.
class NativeCloudView final : public FeatureView<NativeCloudStore, CloudAction> {
    Q_OBJECT
public:
    NativeCloudView(NativeCloudStore& store, const HubViewServices& services, QWidget* parent = nullptr);

signals:
    void chosen(const QList<CloudAction>& actions, QWidget* origin);
};
