/*
 * Builds the hub stores over services the factory keeps, so stores made for successive account
 * generations share them. Chat and the cabinet fall back to placeholders when their needs are not
 * met, so the caller gets a store either way.
 */
#include "HubStoreFactory.h"

#include "NativeAIHubState.h"
#include "NativeAccountStore.h"
#include "NativeChatStore.h"
#include "PlaceholderStores.h"
#include "VelmoraModel.h"

HubStoreFactory::HubStoreFactory(CloudStoreServices cloud, std::optional<ChatServices> chat)
    : cloud_(std::move(cloud))
    , chat_(std::move(chat)) {}

std::unique_ptr<ChatFeature> HubStoreFactory::makeChat(PortalAccount& account) {
    if (!chat_)
        return FeatureStoreFactory::makeChat(account);
    // Passed without a move, because the factory must still have its services when the next
    // generation asks for a new store.
    return std::make_unique<NativeChatStore>(account, *chat_);
}

std::unique_ptr<AIFeature> HubStoreFactory::makeAI(PortalAccount& account) {
    // The AI hub borrows these three from the cloud services.
    return std::make_unique<NativeAIHubState>(account, AIServices{cloud_.urls, cloud_.files, cloud_.dialogs});
}

std::unique_ptr<CloudFeature> HubStoreFactory::makeCloud(PortalAccount& account) {
    return std::make_unique<NativeCloudStore>(account, cloud_);
}

std::unique_ptr<AccountFeature> HubStoreFactory::makeAccount(PortalAccount& account) {
    // The cabinet works on the application's model (its section, its refresh, its address opener); a
    // stand-in account gets the store that does nothing.
    if (auto* model = qobject_cast<VelmoraModel*>(&account))
        return std::make_unique<NativeAccountStore>(*model);
    return std::make_unique<PlaceholderAccount>();
}
