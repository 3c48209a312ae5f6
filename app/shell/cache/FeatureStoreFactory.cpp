/*
 * Supplies the default hub stores: placeholders built without looking at the account, which a
 * subclass can also fall back on when it lacks what a real store needs.
 */
#include "FeatureStoreFactory.h"

#include "PlaceholderStores.h"

std::unique_ptr<ChatFeature> FeatureStoreFactory::makeChat(PortalAccount&) {
    return std::make_unique<PlaceholderChat>();
}

std::unique_ptr<AIFeature> FeatureStoreFactory::makeAI(PortalAccount&) {
    return std::make_unique<PlaceholderAI>();
}

std::unique_ptr<CloudFeature> FeatureStoreFactory::makeCloud(PortalAccount&) {
    return std::make_unique<PlaceholderCloud>();
}

std::unique_ptr<AccountFeature> FeatureStoreFactory::makeAccount(PortalAccount&) {
    return std::make_unique<PlaceholderAccount>();
}
