#include "NativeFeatureCache.h"

#include "CancellableFlow.h"
#include "ExpiryNotice.h"
#include "FeatureStoreFactory.h"
#include "NotificationCenter.h"
#include "PortalAccount.h"

#include <QPointer>
#include <chrono>

using namespace Qt::StringLiterals;

namespace {

constexpr std::chrono::seconds loginEventsInterval(60);

// Checks the sign-in events at once, then again one interval after each check ends, until cancelled or
// the store is gone. A check in flight is never cut short: the cancel is noticed after it. Holds
// nothing of the cache, which may go first.
QCoro::Task<> pollLoginEvents(QPointer<AccountFeature> store, CancellableFlow flow) {
    // The pause's wake-up lives as long as this frame, so a cancel always resumes and ends it.
    const std::unique_ptr<QObject> context = std::make_unique<QObject>();
    try {
        for (;;) {
            flow.check();
            if (!store)
                co_return;
            QCoro::Task<> check = store->checkLoginEvents();
            co_await check;
            QCoro::Task<> pause = flow.pause(loginEventsInterval, context.get());
            co_await pause;
        }
    } catch (const CancellableFlow::Cancelled&) {
    }
}

} // namespace

NativeFeatureCache::NativeFeatureCache(FeatureCacheServices services, QObject* parent)
    : ObservableModel(parent)
    , services_(services) {}

NativeFeatureCache::~NativeFeatureCache() {
    // The poll's store goes with the cache; ending the poll now leaves no pause waiting for nothing.
    stopPoll();
}

void NativeFeatureCache::prepare(PortalAccount& account) {
    const qint64 generation = account.nativeAccountGeneration();
    if (ownerGeneration() != generation) {
        tearDown();
        removeStaleNotifications(generation);
        build(account);
        ownerGeneration.set(generation);
    }
    // A session may be confirmed or lost without a new generation (a launch with a stored session, a
    // sign-in that confirms after it raised the generation, a refused refresh): the live connection
    // and the poll follow the session, not only the rebuild.
    if (account.isAuthenticated()) {
        live_ = true;
        chat_->startBackground();
        if (!securityTask_)
            startPoll();
    } else {
        stopPoll();
        if (std::exchange(live_, false))
            chat_->stopBackground();
    }
}

void NativeFeatureCache::tearDown() {
    stopPoll();
    live_ = false;
    if (chat_)
        chat_->stopBackground();
    if (ai_) {
        ai_->images().clearPreview();
        ai_->videos().clearPreview();
    }
    if (cloud_)
        cloud_->cleanupPreview();
}

void NativeFeatureCache::removeStaleNotifications(qint64 generation) {
    // Message notifications carry their account's scope; those of another generation or an earlier run
    // (and those posted without a scope) lead nowhere once clicked. Expiry and update notices stay.
    const QString messages = u"chat-"_s;
    const QString current = messages + ExpiryNotice::chatScope(generation) + u'-';
    QStringList stale;
    for (const QString& identifier : services_.notifications.deliveredIdentifiers())
        if (identifier.startsWith(messages) && !identifier.startsWith(current))
            stale.append(identifier);
    services_.notifications.removeDelivered(stale);
}

template <typename Store>
void NativeFeatureCache::publish(std::unique_ptr<Store>& field, std::unique_ptr<Store> store) {
    emit willChange();
    // The old store goes only after the field no longer points at it.
    const std::unique_ptr<Store> previous = std::exchange(field, std::move(store));
    markChanged();
}

void NativeFeatureCache::build(PortalAccount& account) {
    publish(chat_, services_.stores.makeChat(account));
    publish(ai_, services_.stores.makeAI(account));
    publish(cloud_, services_.stores.makeCloud(account));
    publish(account_, services_.stores.makeAccount(account));
}

void NativeFeatureCache::startPoll() {
    CancellableFlow flow(services_.scheduler);
    securityTask_ = flow.handle();
    pollLoginEvents(QPointer<AccountFeature>(account_.get()), flow);
}

void NativeFeatureCache::stopPoll() {
    if (securityTask_)
        std::exchange(securityTask_, std::nullopt)->cancel();
}
