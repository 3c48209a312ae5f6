#pragma once

#include "FeatureStoreFactory.h"
#include "NativeCloudStore.h"

// The stores of the signed-in window, built with the application's services. Features whose store is
// not built yet keep their placeholders.
class HubStoreFactory : public FeatureStoreFactory {
public:
    explicit HubStoreFactory(CloudStoreServices cloud);

    std::unique_ptr<AIFeature> makeAI(PortalAccount& account) override;
    std::unique_ptr<CloudFeature> makeCloud(PortalAccount& account) override;
    std::unique_ptr<AccountFeature> makeAccount(PortalAccount& account) override;

private:
    CloudStoreServices cloud_;
};
