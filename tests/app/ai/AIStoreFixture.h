#pragma once

#include "FakeAI.h"
#include "HeldReply.h"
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

    // An operation held at its reply on `path`, and its end once the reply goes (`HeldReply.h`).
    QCoro::Task<> startHeld(const QString& path, const std::function<QCoro::Task<>()>& operation) {
        return ::startHeld(portal.server, path, operation);
    }
    void releaseAndFinish(const QString& path, QCoro::Task<> task) {
        ::releaseAndFinish(portal.server, path, std::move(task));
    }

    qsizetype sent(const QString& path) const { return ai.count(path); }

    static FakeResponse raw(const QByteArray& body, int status = 200) {
        FakeResponse r = FakeResponse::text(body, status);
        r.headers = {{"Content-Type", "application/json"}};
        return r;
    }

    FakeAI ai{portal};
};
