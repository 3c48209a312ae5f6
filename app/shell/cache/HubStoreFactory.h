#pragma once

#include "ChatServices.h"
#include "FeatureStoreFactory.h"
#include "NativeCloudStore.h"

#include <optional>

// The stores of the signed-in window, built with the application's services. Features whose store is
// not built yet keep their placeholders.
class HubStoreFactory : public FeatureStoreFactory {
public:
    // Without chat services the chat tab keeps its placeholder.
    explicit HubStoreFactory(CloudStoreServices cloud, std::optional<ChatServices> chat = std::nullopt);

    std::unique_ptr<ChatFeature> makeChat(PortalAccount& account) override;
    std::unique_ptr<AIFeature> makeAI(PortalAccount& account) override;
    std::unique_ptr<CloudFeature> makeCloud(PortalAccount& account) override;
    std::unique_ptr<AccountFeature> makeAccount(PortalAccount& account) override;

private:
    CloudStoreServices cloud_;
    std::optional<ChatServices> chat_;
};
