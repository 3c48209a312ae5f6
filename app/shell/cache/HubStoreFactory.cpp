#include "HubStoreFactory.h"

HubStoreFactory::HubStoreFactory(CloudStoreServices cloud)
    : cloud_(std::move(cloud)) {}

std::unique_ptr<CloudFeature> HubStoreFactory::makeCloud(PortalAccount& account) {
    return std::make_unique<NativeCloudStore>(account, cloud_);
}
