/*
 * Gives cloud store tests a signed-in model and a NativeCloudStore whose requests go to a fake
 * portal server, with a fake file chooser and a temporary folder for previews. A test either runs
 * an operation to its end with finish, or holds a route, passes the operation through startHeld,
 * looks at the state in between, then releases the route and finishes the task. What went out is
 * read back through sent, and listings are compared through names and paths. At teardown the store
 * goes first, and only then are the fakes asked for broken rules.
 */
#pragma once

#include "FakeCloudBrowser.h"
#include "FakeFileChooser.h"
#include "MemberList.h"
#include "ModelHarness.h"
#include "NativeCloudStore.h"

#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <memory>

// The cloud store over the real model, signed in to the fake portal with the fake cloud's routes.
class CloudStoreTest : public ::testing::Test, public ModelHarness {
protected:
    using Item = NativeCloudStore::Item;

    static inline const QString session = QStringLiteral("cloud-session");
    static inline const QString signIn = QStringLiteral("Войдите в аккаунт.");
    static inline const QString signInAgain = QStringLiteral("Войдите в аккаунт ещё раз.");
    static inline const QString refused = QStringLiteral("Облако не выполнило запрос. Попробуйте позже.");
    static inline const QString unreadable = QStringLiteral("Не удалось прочитать ответ облака.");
    static inline const QString notDone = QStringLiteral("Не удалось выполнить действие.");
    static inline const QString empty = QStringLiteral("Здесь пока ничего нет.");
    static inline const QString before = QStringLiteral("заметка до запроса");

    CloudStoreTest() {
        store(sessionCookie(session.toUtf8()));
        model.isAuthenticated.set(true);
        cloudStore = makeStore();
    }

    // Nothing of the store may be left waiting when it goes, and every request kept the routes' rules.
    void TearDown() override {
        // The store goes before the wait, so pool work it left behind gets up to 5 seconds to end,
        // and the events that work queued are delivered before the violations are read.
        cloudStore.reset();
        QThreadPool::globalInstance()->waitForDone(5000);
        QCoreApplication::processEvents();
        EXPECT_EQ(browser.violations(), QStringList());
        EXPECT_EQ(browser.sharedRouteViolations(), QStringList());
        EXPECT_EQ(cloud.violations(), QStringList());
    }

    std::unique_ptr<NativeCloudStore> makeStore(HttpRateFloor replyFloor = ReplyLimits::rateFloor) {
        return std::make_unique<NativeCloudStore>(
            model, CloudStoreServices{noTunnel.tunnel, cookies, clock, seams.urls, seams.pasteboard,
                                      seams.dialogs, files, previewRoot(), replyFloor});
    }
    QString previewRoot() const { return previews.filePath(QStringLiteral("previews")); }

    // Runs an operation to its end.
    static void finish(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }

    // Starts an operation whose reply on `route` the fake holds; returns once the request is there.
    QCoro::Task<> startHeld(const QString& route, QCoro::Task<> task) {
        // The task is already running when it arrives here, since QCoro tasks start at once; the
        // wait turns the event loop until exactly one request is held. EXPECT is used because
        // ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitFor([&] { return server().held(FakeCloudBrowser::path(route)) == 1; }, 5000))
            << route.toStdString();
        return task;
    }
    void hold(const QString& route) { server().hold(FakeCloudBrowser::path(route)); }
    void release(const QString& route) { server().release(FakeCloudBrowser::path(route)); }

    FakeHttpServer& server() { return portal.server; }
    QList<FakeRequest> sent(const QString& route) { return server().requests(FakeCloudBrowser::path(route)); }

    static QStringList names(const QList<Item>& items) { return memberList(items, &Item::name); }
    static QStringList paths(const QList<Item>& items) { return memberList(items, &Item::path); }

    FakeCloud cloud{portal.server};
    FakeCloudBrowser browser{cloud};
    FakeFileChooser files;
    QTemporaryDir previews;
    std::unique_ptr<NativeCloudStore> cloudStore;
};
