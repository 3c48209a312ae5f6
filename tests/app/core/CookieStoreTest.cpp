/*
 * These tests cover a cookie store kept in a file, where name, domain and path together identify a
 * cookie. Setting, deleting and listing are asynchronous, so the tests wait for each step, and
 * they open a second store on the same path to see what really reached the disk. Worker threads
 * have a blocking read instead, which is answered on the store's own thread. That thread must
 * therefore keep its event loop running while a worker waits, and the last test shows what happens
 * when it does not.
 */
#include "CookieStore.h"

#include "FileMode.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <future>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Sets no expiry, so the result is a session cookie unless the test adds a date. A leading dot in
// the domain makes it a domain cookie; without the dot it belongs to that host alone.
QNetworkCookie cookie(const QByteArray& name, const QByteArray& value, const QString& domain,
                      const QString& path = u"/"_s) {
    QNetworkCookie c(name, value);
    c.setDomain(domain);
    c.setPath(path);
    c.setSecure(true);
    return c;
}

} // namespace

TEST(CookieStore, PersistsOwnerOnlyAndReplacesByNameDomainAndPath) {
    QTemporaryDir dir;
    // The state directory does not exist yet, so the store has to create it before it can write.
    const QString path = dir.filePath(u"state/cookies.json"_s);
    const QDateTime expiry = QDateTime::currentDateTimeUtc().addDays(3);
    {
        // The inner scope ends this store before the next one opens the file, so what is checked
        // below was read back from disk.
        CookieStore store(path);
        QNetworkCookie session = cookie("velmoravpn_session", "one", u"portal.example"_s);
        session.setExpirationDate(expiry);
        session.setHttpOnly(true);
        QCoro::waitFor(store.setCookie(session));
        // No expiry this time: a replacement takes over the whole cookie, so the earlier date must
        // not survive beside the new value.
        QCoro::waitFor(store.setCookie(cookie("velmoravpn_session", "two", u"portal.example"_s)));
        QCoro::waitFor(
            store.setCookie(cookie("velmoravpn_session", "other-path", u"portal.example"_s, u"/x"_s)));
        QCoro::waitFor(store.setCookie(cookie("theme", "dark", u".portal.example"_s)));
        // The empty value does not stop the match, as a cookie is found by its name, domain and
        // path. Four sets less one replacement and one deletion leave two cookies.
        QCoro::waitFor(store.deleteCookie(cookie("theme", "", u".portal.example"_s)));
    }
    // Read and write for the owner and nothing for others, since the file holds session cookies.
    EXPECT_EQ(fileMode(path), 0600u);

    CookieStore reopened(path);
    // Order is checked too: the replaced cookie keeps its place ahead of the one with the other
    // path.
    const QList<QNetworkCookie> cookies = QCoro::waitFor(reopened.allCookies());
    ASSERT_EQ(cookies.size(), 2);
    EXPECT_EQ(cookies[0].value(), "two") << "the same name, domain and path replace the cookie";
    EXPECT_FALSE(cookies[0].expirationDate().isValid()) << "the replacement is a session cookie";
    EXPECT_TRUE(cookies[0].isSecure());
    EXPECT_EQ(cookies[1].path(), u"/x");
}

TEST(CookieStore, HostOnlyAndDomainCookiesAreTwoAndStaySo) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"cookies.json"_s);
    {
        CookieStore store(path);
        // Same name and path twice; only the leading dot differs, and that is enough to make two
        // entries.
        QCoro::waitFor(store.setCookie(cookie("velmoravpn_session", "host", u"portal.example"_s)));
        QCoro::waitFor(store.setCookie(cookie("velmoravpn_session", "domain", u".portal.example"_s)));
        // Host names ignore letter case, as the browser's store does: the same two cookies again.
        QCoro::waitFor(store.setCookie(cookie("velmoravpn_session", "host2", u"Portal.Example"_s)));
        QCoro::waitFor(store.setCookie(cookie("velmoravpn_session", "domain2", u".PORTAL.example"_s)));
    }
    CookieStore reopened(path);
    QList<QNetworkCookie> cookies = QCoro::waitFor(reopened.allCookies());
    ASSERT_EQ(cookies.size(), 2);
    // Lowered before comparing, because the test does not fix which spelling of the host the store
    // keeps.
    EXPECT_EQ(cookies[0].domain().toLower(), u"portal.example");
    EXPECT_EQ(cookies[0].value(), "host2");
    EXPECT_TRUE(CookieStore::isHostOnly(cookies[0]));
    EXPECT_EQ(cookies[1].domain().toLower(), u".portal.example");
    EXPECT_EQ(cookies[1].value(), "domain2");
    EXPECT_FALSE(CookieStore::isHostOnly(cookies[1]));

    // Deleting the host-only cookie ignores letter case but not the missing dot, so the domain
    // cookie is not matched.
    QCoro::waitFor(reopened.deleteCookie(cookie("velmoravpn_session", "", u"PORTAL.example"_s)));
    cookies = QCoro::waitFor(reopened.allCookies());
    ASSERT_EQ(cookies.size(), 1) << "the domain cookie stays";
    EXPECT_EQ(cookies[0].value(), "domain2");
}

TEST(CookieStore, AnswersOnALaterTurn) {
    QTemporaryDir dir;
    CookieStore store(dir.filePath(u"cookies.json"_s));
    bool answered = false;
    QCoro::connect(store.allCookies(), &store, [&](const QList<QNetworkCookie>&) { answered = true; });
    EXPECT_FALSE(answered) << "no answer before the caller's turn ends";
    // The first listing was asked for earlier, so by the time this second one has been answered
    // the first has been answered as well.
    QCoro::waitFor(store.allCookies());
    EXPECT_TRUE(answered);
}

TEST(CookieStore, KeepsExpiredCookiesAndSignalsChanges) {
    QTemporaryDir dir;
    CookieStore store(dir.filePath(u"cookies.json"_s));
    int sets = 0;
    int deletes = 0;
    QObject::connect(&store, &CookieStore::cookieSet, [&] { ++sets; });
    QObject::connect(&store, &CookieStore::cookieDeleted, [&] { ++deletes; });

    QNetworkCookie expired = cookie("velmoravpn_session", "old", u"portal.example"_s);
    expired.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(-1));
    // A past expiry date does not turn the set into a deletion: the cookie is stored and counted
    // as set.
    QCoro::waitFor(store.setCookie(expired));
    // Nothing matches this cookie, so no cookieDeleted signal may follow.
    QCoro::waitFor(store.deleteCookie(cookie("absent", "", u"portal.example"_s)));
    EXPECT_EQ(QCoro::waitFor(store.allCookies()).size(), 1);
    EXPECT_EQ(QCoro::waitFor(store.allCookies()).size(), 1) << "listing leaves the store as it was";
    EXPECT_EQ(sets, 1);
    EXPECT_EQ(deletes, 0);
}

TEST(CookieStore, BlockingSnapshotForWorkers) {
    QTemporaryDir dir;
    CookieStore store(dir.filePath(u"cookies.json"_s));
    QNetworkCookie expired = cookie("old", "x", u"portal.example"_s);
    expired.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(-1));
    QCoro::waitFor(store.setCookie(cookie("velmoravpn_session", "s", u"portal.example"_s)));
    QCoro::waitFor(store.setCookie(expired));

    // From a worker, while this thread runs its event loop.
    auto fromWorker = std::async(std::launch::async, [&] { return store.blockingSnapshot(10s); });
    // qWaitFor() keeps this thread's event loop turning, which is what lets the store answer the
    // worker. Calling get() straight away would block the loop, and the snapshot would run into
    // its 10 second limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fromWorker.wait_for(0s) == std::future_status::ready; }, 10000));
    const auto snapshot = fromWorker.get();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->size(), 2) << "all cookies, the expired one included";

    // On the store's own thread it answers at once instead of waiting for itself.
    QElapsedTimer elapsed;
    elapsed.start();
    // Waiting here for an answer from the same thread would use up the full 10 seconds, so the
    // bound of one second below tells the two apart.
    const auto direct = store.blockingSnapshot(10s);
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->size(), 2);
    EXPECT_LT(elapsed.elapsed(), 1000);
}

TEST(CookieStore, BlockingSnapshotGivesUpWhileTheStoreThreadIsBlocked) {
    for (const bool storeGoes : {false, true}) {
        SCOPED_TRACE(storeGoes ? "the store goes before the late answer" : "the late answer arrives");
        QTemporaryDir dir;
        auto store = std::make_unique<CookieStore>(dir.filePath(u"cookies.json"_s));
        QCoro::waitFor(store->setCookie(cookie("velmoravpn_session", "s", u"portal.example"_s)));

        QElapsedTimer elapsed;
        elapsed.start();
        // This thread blocks until the worker is done, so the store cannot answer in time.
        auto worker = std::async(std::launch::async, [&] { return store->blockingSnapshot(200ms); });
        // Blocks without turning the event loop, so the worker gets no answer and gives up after
        // its 200 ms with an empty result. Once this returns, no worker is inside the store any
        // more and it can be destroyed.
        const auto snapshot = worker.get();
        EXPECT_FALSE(snapshot);
        EXPECT_GE(elapsed.elapsed(), 200);
        EXPECT_LT(elapsed.elapsed(), 5000);

        // The request still waits on this thread; it must come to nothing harmful either way.
        if (storeGoes)
            store.reset();
        // Delivers the request the worker left behind, whose caller has long returned; in the
        // second round the store is gone too.
        QCoreApplication::processEvents();
        // processEvents() does not handle deferred deletions, so they are sent explicitly for all
        // objects, to bring any leftovers down within this round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
