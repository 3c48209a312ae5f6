#pragma once

#include "FakeAI.h"
#include "ModelHarness.h"

#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

// An AI store over the real model, signed in to the fake portal with its AI routes. Operations are run to
// their end, or started with their reply held on the fake server and finished once released.
class AIStoreTest : public ::testing::Test, public ModelHarness {
protected:
    static inline const QString before = QStringLiteral("заметка до запроса");

    AIStoreTest() {
        store(sessionCookie());
        model.isAuthenticated.set(true);
    }

    // Every request kept its route's rules, and nothing of the model is left waiting.
    void TearDown() override {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 5000));
        QThreadPool::globalInstance()->waitForDone(5000);
        QCoreApplication::processEvents();
        EXPECT_EQ(ai.violations(), QStringList());
    }

    static void finish(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }

    // Starts an operation whose reply on `path` the fake holds; returns once the request is there.
    QCoro::Task<> startHeld(const QString& path, const std::function<QCoro::Task<>()>& operation) {
        portal.server.hold(path);
        QCoro::Task<> task = operation();
        EXPECT_TRUE(QTest::qWaitFor([&] { return portal.server.held(path) == 1; }, 5000))
            << path.toStdString();
        return task;
    }
    void releaseAndFinish(const QString& path, QCoro::Task<> task) {
        portal.server.release(path);
        finish(std::move(task));
    }

    qsizetype sent(const QString& path) const { return ai.count(path); }

    static FakeResponse raw(const QByteArray& body, int status = 200) {
        FakeResponse r = FakeResponse::text(body, status);
        r.headers = {{"Content-Type", "application/json"}};
        return r;
    }

    FakeAI ai{portal};
};
