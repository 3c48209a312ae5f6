#include "FeatureStoreFactory.h"

#include "NativeAccountStore.h"
#include "PlaceholderStores.h"
#include "VelmoraModel.h"

std::unique_ptr<ChatFeature> FeatureStoreFactory::makeChat(PortalAccount&) {
    return std::make_unique<PlaceholderChat>();
}

std::unique_ptr<AIFeature> FeatureStoreFactory::makeAI(PortalAccount&) {
    return std::make_unique<PlaceholderAI>();
}

std::unique_ptr<CloudFeature> FeatureStoreFactory::makeCloud(PortalAccount&) {
    return std::make_unique<PlaceholderCloud>();
}

std::unique_ptr<AccountFeature> FeatureStoreFactory::makeAccount(PortalAccount& account) {
    // The cabinet works on the application's model (its section, its refresh, its address opener); a
    // stand-in account of a test gets the store that does nothing.
    if (auto* model = qobject_cast<VelmoraModel*>(&account))
        return std::make_unique<NativeAccountStore>(*model);
    return std::make_unique<PlaceholderAccount>();
}
