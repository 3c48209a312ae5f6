#pragma once

#include "AIFeature.h"
#include "AccountFeature.h"
#include "ChatFeature.h"
#include "CloudFeature.h"

#include <memory>

class PortalAccount;

// Builds the hub stores of the feature cache, each for the account's current generation; a build
// starts nothing. Until a feature has a store of its own, its build gives a placeholder that does
// nothing: override one build to give a feature its real store, the others stay as they are.
class FeatureStoreFactory {
public:
    virtual ~FeatureStoreFactory() = default;

    virtual std::unique_ptr<ChatFeature> makeChat(PortalAccount& account);
    virtual std::unique_ptr<AIFeature> makeAI(PortalAccount& account);
    virtual std::unique_ptr<CloudFeature> makeCloud(PortalAccount& account);
    virtual std::unique_ptr<AccountFeature> makeAccount(PortalAccount& account);
};
