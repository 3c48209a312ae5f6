/*
 * Checks when the feature cache builds, keeps and replaces its four stores, and when the live
 * connection and the sign-in poll run. The logging factory and notifications are built on one
 * journal, so a test drives the cache through prepare() and compares the lines written, order
 * included. Time moves only through the fake scheduler, and a paused poll goes on only once the
 * event loop has turned. The cases cover the first build, the same and a new generation, a session
 * gained or lost without one, and the cache's destruction.
 */
#include "NativeFeatureCache.h"

#include "ExpiryNotice.h"
#include "FakeClock.h"
#include "FakePortalAccount.h"
#include "FakeScheduler.h"
#include "LoggedStores.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Starts each test signed out, with an unprepared cache whose owner changes are written to the
// journal.
class NativeFeatureCacheTest : public ::testing::Test {
protected:
    NativeFeatureCacheTest() {
        account.isAuthenticated.set(false);
        watchOwner();
    }

    void TearDown() override {
        // Nothing may stay suspended: held checks finish, and the poll ends with the cache.
        journal.holdChecks = false;
        // The hold is lifted before the release, so a check begun from here on is not held in
        // turn.
        journal.releaseChecks();
        cache.reset();
        QCoreApplication::processEvents();
    }

    // The observer belongs to the present cache's property, so a test that replaces the cache
    // calls this again if it needs the "owner" lines.
    void watchOwner() {
        cache->ownerGeneration.setObserver(
            [this](qint64) { journal.log.append(u"owner "_s + QString::number(cache->ownerGeneration())); });
    }
    void prepare() { cache->prepare(account); }
    void signIn(bool in) { account.isAuthenticated.set(in); }
    // A pause that ends resumes its coroutine on the next turn of the event loop.
    void advance(std::chrono::milliseconds by) {
        scheduler.advance(by);
        QCoreApplication::processEvents();
    }
    // The checks of the sign-in events in `span` from now.
    qsizetype checksWithin(std::chrono::milliseconds span) {
        // A difference, so earlier checks don't count. A check due exactly at the end of the span
        // does: after 60s - 1ms without one, a further 1ms gives 1.
        const qsizetype before = journal.checks();
        advance(span);
        return journal.checks() - before;
    }

    // The order of the members matters: the journal comes before the loggers built on it, and the
    // cache last, because it is made from the stores, notifications and scheduler and must be
    // destroyed before them.
    Journal journal;
    FakePortalAccount account;
    LoggedStoreFactory stores{journal};
    LoggedNotifications notifications{journal};
    FakeClock clock;
    FakeScheduler scheduler{clock};
    std::unique_ptr<NativeFeatureCache> cache =
        std::make_unique<NativeFeatureCache>(FeatureCacheServices{stores, notifications, scheduler});
};

// The number counts rounds of building, not generations: generation 0 gets chat1, generation 1
// gets chat2.
const QStringList firstBuild = {u"build chat1"_s, u"build ai1"_s, u"build cloud1"_s, u"build account1"_s};

TEST_F(NativeFeatureCacheTest, FirstPrepareBuildsAllFourSignedOutThenTakesOwnership) {
    // -1 matches no account generation, so the first prepare() counts as a change even for
    // generation 0.
    EXPECT_EQ(cache->ownerGeneration(), -1);
    EXPECT_FALSE(cache->chat() || cache->ai() || cache->cloud() || cache->account());

    prepare();
    // The owner line comes last: whoever observes ownerGeneration finds the four stores already
    // built.
    EXPECT_EQ(journal.take(),
              QStringList({u"delivered"_s, u"remove []"_s}) + firstBuild + QStringList({u"owner 0"_s}));
    EXPECT_TRUE(cache->chat() && cache->ai() && cache->cloud() && cache->account());

    // Signed out: no live connection, no poll; and the same generation again changes nothing.
    ChatFeature* const chat = cache->chat();
    prepare();
    EXPECT_EQ(journal.take(), QStringList());
    EXPECT_EQ(cache->chat(), chat);
    EXPECT_EQ(checksWithin(10min), 0);
}

TEST_F(NativeFeatureCacheTest, SameGenerationSignedInOnlyStartsTheLiveConnectionAgain) {
    signIn(true);
    prepare();
    // Skips the 4 build lines and 3 others: "delivered", "remove []" and "owner 0".
    EXPECT_EQ(journal.take().mid(firstBuild.size() + 3),
              QStringList({u"chat1 start"_s, u"account1 check"_s}));

    prepare();
    prepare();
    EXPECT_EQ(journal.take(), QStringList({u"chat1 start"_s, u"chat1 start"_s}));
    // Still one poll.
    EXPECT_EQ(checksWithin(60s), 1);
}

TEST_F(NativeFeatureCacheTest, NewGenerationStopsAndTidiesTheOldStoresBeforeBuildingNewOnes) {
    signIn(true);
    prepare();
    journal.take();

    account.changeAccount();
    prepare();
    // The old stores are stopped and tidied first, then old notifications go, and only then are
    // the new stores built. The live connection and the poll start after the owner is set.
    EXPECT_EQ(
        journal.take(),
        QStringList({u"chat1 stop"_s, u"ai1 images clear"_s, u"ai1 videos clear"_s, u"cloud1 cleanup"_s,
                     u"delivered"_s, u"remove []"_s, u"build chat2"_s, u"build ai2"_s, u"build cloud2"_s,
                     u"build account2"_s, u"owner 1"_s, u"chat2 start"_s, u"account2 check"_s}));
    // Only the new store's poll runs.
    advance(60s);
    // A surviving old poll would add "account1 check" to this list.
    EXPECT_EQ(journal.take(), QStringList({u"account2 check"_s}));
}

TEST_F(NativeFeatureCacheTest, RebuildRemovesOnlyMessageNotificationsOfOtherScopes) {
    account.changeAccount();
    const QString current = ExpiryNotice::chatScope(1);
    struct Case {
        QString identifier;
        bool stays;
    };
    // An identifier goes when it begins with "chat-" but not with the current scope followed by a
    // hyphen. Without that hyphen in the comparison, scope 12 would pass for scope 1.
    const Case cases[] = {
        {u"chat-"_s + current + u"-42-1767268800"_s, true},
        {u"chat-"_s + current + u"-call"_s, true},
        {u"chat-"_s + ExpiryNotice::chatScope(0) + u"-42-1767268800"_s, false},
        // Another generation whose number begins with the current one's.
        {u"chat-"_s + ExpiryNotice::chatScope(12) + u"-42-1767268800"_s, false},
        {u"chat-0C6E1B9A-1D5F-4C9E-9B1A-3E2F7A8D4C11-1-42-1767268800"_s, false}, // an earlier run
        {u"chat-42-1767268800"_s, false},                                        // posted without a scope
        {u"chat-call"_s, false},
        {u"expiry-7:1767268800"_s, true},
        {u"update-1.3.0"_s, true},
    };
    QStringList staying;
    QStringList going;
    for (const Case& c : cases) {
        notifications.delivered.append(c.identifier);
        (c.stays ? staying : going).append(c.identifier);
    }

    prepare();
    // The removed identifiers are listed in the order they were delivered, so `going` keeps the
    // order of the table.
    EXPECT_EQ(journal.take().mid(0, 2),
              QStringList({u"delivered"_s, u"remove ["_s + going.join(u", "_s) + u']'}));
    EXPECT_EQ(notifications.delivered, staying);
}

TEST_F(NativeFeatureCacheTest, PollChecksAtOnceThenAMinuteAfterEachCheckEnds) {
    journal.holdChecks = true;
    signIn(true);
    prepare();
    EXPECT_EQ(journal.checks(), 1);

    // The pause starts only when the check ends.
    EXPECT_EQ(checksWithin(5min), 0);
    journal.releaseChecks();
    EXPECT_EQ(checksWithin(60s - 1ms), 0);
    EXPECT_EQ(checksWithin(1ms), 1);
}

TEST_F(NativeFeatureCacheTest, DestroyingTheCacheEndsThePoll) {
    // The poll can be suspended in two places when the cache goes: in the pause between checks
    // (false) or inside a check (true).
    for (const bool checkInFlight : {false, true}) {
        SCOPED_TRACE(checkInFlight);
        journal.holdChecks = checkInFlight;
        cache = std::make_unique<NativeFeatureCache>(FeatureCacheServices{stores, notifications, scheduler});
        signIn(true);
        prepare();
        const qsizetype checks = journal.checks();

        cache.reset();
        QCoreApplication::processEvents();
        // A check in flight finishes; none follows.
        journal.releaseChecks();
        EXPECT_EQ(checksWithin(10min), 0);
        EXPECT_EQ(journal.checks(), checks);
        // Only a held check writes " checked", on its release; one that isn't held leaves " check"
        // as the last line.
        EXPECT_EQ(journal.log.constLast().endsWith(u" checked"_s), checkInFlight);
    }
    cache = std::make_unique<NativeFeatureCache>(FeatureCacheServices{stores, notifications, scheduler});
}

// A session confirmed without a new generation: at launch with a stored session, or by a sign-in that
// raised the generation first and confirmed the session later.
TEST_F(NativeFeatureCacheTest, ConfirmedSessionStartsTheLiveConnectionAndThePoll) {
    for (const bool signInFirst : {false, true}) {
        SCOPED_TRACE(signInFirst);
        cache = std::make_unique<NativeFeatureCache>(FeatureCacheServices{stores, notifications, scheduler});
        watchOwner();
        signIn(false);
        prepare();
        if (signInFirst) {
            account.changeAccount();
            prepare();
        }
        // The number differs between the passes, so it is read from the latest build line: "build
        // chat2" without its first 10 characters gives "2".
        const QString round = journal.log.filter(u"build chat"_s).constLast().mid(10);
        journal.take();
        EXPECT_EQ(checksWithin(5min), 0);

        signIn(true);
        prepare();
        // No build or owner line appears: the stores made while signed out are kept and merely
        // started.
        EXPECT_EQ(journal.take(),
                  QStringList({u"chat"_s + round + u" start"_s, u"account"_s + round + u" check"_s}));
        EXPECT_EQ(checksWithin(60s), 1);
    }
}

TEST_F(NativeFeatureCacheTest, SessionLostWithoutNewGenerationStopsTheLiveConnectionAndThePoll) {
    journal.holdChecks = true;
    signIn(true);
    prepare();
    journal.take();

    // A refused refresh, while a check is in flight: that check finishes, nothing follows.
    signIn(false);
    prepare();
    prepare();
    // Two redraws give one stop, as the second finds the connection already stopped.
    EXPECT_EQ(journal.take(), QStringList({u"chat1 stop"_s}));
    journal.releaseChecks();
    EXPECT_EQ(journal.take(), QStringList({u"account1 checked"_s}));
    EXPECT_EQ(checksWithin(10min), 0);

    // Confirmed again: one poll again.
    journal.holdChecks = false;
    signIn(true);
    prepare();
    // Still number 1: losing the session stopped the stores but did not replace them.
    EXPECT_EQ(journal.take(), QStringList({u"chat1 start"_s, u"account1 check"_s}));
    EXPECT_EQ(checksWithin(60s), 1);
}

TEST_F(NativeFeatureCacheTest, AfterSignOutNeitherLiveConnectionNorPollRuns) {
    // Sign-out clears the session before it raises the generation; the window may redraw in between.
    for (const bool redrawInBetween : {false, true}) {
        SCOPED_TRACE(redrawInBetween);
        signIn(true);
        account.changeAccount();
        prepare();
        journal.take();

        signIn(false);
        if (redrawInBetween)
            prepare();
        account.changeAccount();
        prepare();
        const QStringList log = journal.take();
        // Proves that the rebuild took place, as a cache that did nothing would also log no start.
        EXPECT_TRUE(log.contains(u"owner "_s + QString::number(account.nativeAccountGeneration())));
        EXPECT_EQ(log.filter(u" start"_s), QStringList());
        EXPECT_EQ(checksWithin(10min), 0);
    }
}

} // namespace
