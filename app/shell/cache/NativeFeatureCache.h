#pragma once

#include "AIFeature.h"
#include "AccountFeature.h"
#include "ChatFeature.h"
#include "CloudFeature.h"
#include "ObservableModel.h"
#include "Published.h"
#include "TaskHandle.h"

#include <memory>
#include <optional>

class FeatureStoreFactory;
class NotificationCenter;
class PortalAccount;
class Scheduler;

// What the cache talks to; the application passes the real ones, tests pass fakes.
struct FeatureCacheServices {
    FeatureStoreFactory& stores;
    NotificationCenter& notifications; // message notifications of other accounts and runs are removed
    Scheduler& scheduler;              // the pause between two checks of the sign-in events
};

// The hub stores (messenger, AI hub, cloud browser, account cabinet) of one account generation, the
// messenger's live connection and the poll of new sign-in events. The window shows a store only while
// `ownerGeneration` equals the account's generation, so it never shows a store of another account.
// Main thread.
class NativeFeatureCache : public ObservableModel {
    Q_OBJECT
public:
    explicit NativeFeatureCache(FeatureCacheServices services, QObject* parent = nullptr);
    ~NativeFeatureCache() override;

    // Brings the cache up to date with the account: on a new generation the old stores are stopped and
    // tidied, message notifications of other generations and runs removed, and four new stores built,
    // also while signed out. While signed in, the messenger's live connection and the poll run; while
    // signed out, neither does. Never fails.
    void prepare(PortalAccount& account);

    // The generation the stores were built for; -1 before the first prepare (generations are never
    // negative, so the first prepare always builds).
    Published<qint64> ownerGeneration{this, -1};

    // All four exist after the first prepare, none before. Owned by the cache; replaced on a new
    // generation.
    ChatFeature* chat() const { return chat_.get(); }
    AIFeature* ai() const { return ai_.get(); }
    CloudFeature* cloud() const { return cloud_.get(); }
    AccountFeature* account() const { return account_.get(); }

private:
    void tearDown();
    void removeStaleNotifications(qint64 generation);
    void build(PortalAccount& account);
    void startPoll();
    void stopPoll();
    template <typename Store>
    void publish(std::unique_ptr<Store>& field, std::unique_ptr<Store> store);

    FeatureCacheServices services_;
    std::optional<TaskHandle> securityTask_;
    std::unique_ptr<ChatFeature> chat_;
    std::unique_ptr<AIFeature> ai_;
    std::unique_ptr<CloudFeature> cloud_;
    std::unique_ptr<AccountFeature> account_;
    bool live_ = false; // the current messenger store's live connection was started
};
