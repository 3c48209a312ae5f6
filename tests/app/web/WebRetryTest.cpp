/*
 * Checks when a failed page load is repeated, at which address and how many times in a row. The
 * tests report failures to WebRetry by hand, advance fake timers and read the loads a FakePage
 * recorded. A due retry first has its port chosen by a SiteRoute coroutine, so the event loop has
 * to run before the load is expected. Tries are counted per page, and finished() sets the count
 * back to zero.
 */
#include "WebRetry.h"

#include "FakeClock.h"
#include "FakeTimers.h"
#include "Service.h"
#include "SiteRoute.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Records the requested loads and reloads instead of performing them. An empty `shown` stands for
// a page that has no address yet.
class FakePage : public QObject, public LoadablePage {
public:
    QObject* pageObject() override { return this; }
    std::optional<QUrl> currentUrl() const override { return shown; }
    void loadIgnoringCache(const QUrl& url) override { loads.append(url); }
    void reload() override { ++reloads; }

    std::optional<QUrl> shown;
    QList<QUrl> loads;
    int reloads = 0;
};

class WebRetryTest : public ::testing::Test {
protected:
    WebRetryTest() { Service::configure(ServiceOrigins{}); }

    // Lets the port choice of scheduled retries finish.
    void settle() { QCoreApplication::processEvents(); }

    FakeClock clock;
    FakeTimers timers;
    bool standardAnswers = true;
    // Stands in for the reachability check: a call without a port gets standardAnswers, while a
    // call naming a port always succeeds. Clearing the flag thus pushes the route to the alternate
    // port.
    SiteRoute route{[this](QString, std::optional<int> port) -> QCoro::Task<bool> {
                        const bool answers = port ? true : standardAnswers;
                        co_return answers;
                    },
                    clock};
    WebRetry retry{route, timers};
    FakePage page, other;
    const QUrl home{u"https://velmoravpn.ru/kino"_s};
    const LoadFailure failed{home};
};

} // namespace

TEST_F(WebRetryTest, RetriesAfterThreeThenFifteenSecondsAndResetsOnSuccess) {
    for (const auto delay : {3s, 3s, 3s, 15s}) {
        retry.failedBeforeCommit(page, failed);
        EXPECT_EQ(timers.pendingDelays(), QList<std::chrono::milliseconds>{delay});
        const qsizetype loads = page.loads.size();
        // One millisecond short of the delay nothing may load; for 3s that is 2999 ms, and the
        // next step completes it.
        timers.advance(delay - 1ms);
        settle();
        EXPECT_EQ(page.loads.size(), loads);
        timers.advance(1ms);
        settle();
        ASSERT_EQ(page.loads.size(), loads + 1);
        EXPECT_EQ(page.loads.last(), home);
    }
    EXPECT_EQ(retry.tries(page), 4);
    retry.finished(page);
    EXPECT_EQ(retry.tries(page), 0);
    // A fifth failure in a row would not start at 3s again; the short delay shows that the reset
    // took effect.
    retry.failedBeforeCommit(page, failed);
    EXPECT_EQ(timers.pendingDelays(), QList<std::chrono::milliseconds>{3s});
}

TEST_F(WebRetryTest, StopsAfterTwentyInARowForThatPageOnly) {
    for (int i = 0; i < 21; ++i) {
        retry.failedBeforeCommit(page, failed);
        // 15s covers the short and the long delay alike, so each scheduled retry fires within its
        // round. The 21st failure schedules none, which leaves 20 loads.
        timers.advance(15s);
        settle();
    }
    EXPECT_EQ(page.loads.size(), 20);
    retry.failedBeforeCommit(other, failed);
    // The single pending timer belongs to `other`, so the exhausted page has left none behind.
    EXPECT_EQ(timers.pendingDelays().size(), 1);

    // A crashed content process reloads at once, without counting and without resetting the count.
    retry.contentProcessEnded(page);
    EXPECT_EQ(page.reloads, 1);
    EXPECT_EQ(retry.tries(page), 20);
}

TEST_F(WebRetryTest, WhatIsRetriedAndWhere) {
    struct Case {
        const char* name;
        LoadFailure failure;
        std::optional<QUrl> shown;
        bool afterCommit;
        std::optional<QUrl> retried;
    };
    // An empty `retried` means that no retry may be scheduled. For the site's own host port 2053
    // is dropped while path and query stay, and the standard port answers here, so the load goes
    // out without a port.
    const Case cases[] = {
        {"cancelled", {home, true}, std::nullopt, false, std::nullopt},
        {"the engine names no address", {}, std::nullopt, false, std::nullopt},
        {"no address, the page's own",
         {},
         QUrl(u"https://velmoravpn.ru/ai"_s),
         false,
         QUrl(u"https://velmoravpn.ru/ai"_s)},
        {"the alternate port is chosen afresh",
         {QUrl(u"https://velmoravpn.ru:2053/ai?x=1"_s)},
         std::nullopt,
         false,
         QUrl(u"https://velmoravpn.ru/ai?x=1"_s)},
        {"a port of another host stays",
         {QUrl(u"https://example.com:2053/a"_s)},
         std::nullopt,
         false,
         QUrl(u"https://example.com:2053/a"_s)},
        {"a page on show is left alone", failed, home, true, std::nullopt},
        {"a page never shown is retried", failed, std::nullopt, true, home},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePage p;
        p.shown = c.shown;
        if (c.afterCommit)
            retry.failedAfterCommit(p, c.failure);
        else
            retry.failedBeforeCommit(p, c.failure);
        // The try counts as soon as the retry is scheduled, before the timer fires.
        EXPECT_EQ(retry.tries(p), c.retried ? 1 : 0);
        timers.advance(3s);
        settle();
        EXPECT_EQ(p.loads, c.retried ? QList<QUrl>{*c.retried} : QList<QUrl>{});
    }
}

TEST_F(WebRetryTest, EachRetryAsksForThePortAgain) {
    standardAnswers = false;
    retry.failedBeforeCommit(page, failed);
    timers.advance(3s);
    // Waits for the load itself, as the route has to try the standard port before it turns to
    // 2053.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.loads.isEmpty(); }));
    EXPECT_EQ(page.loads, QList<QUrl>{QUrl(u"https://velmoravpn.ru:2053/kino"_s)});
}
