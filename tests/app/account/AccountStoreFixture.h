#pragma once

#include "FakeCabinet.h"
#include "HeldReply.h"
#include "MemberList.h"
#include "ModelHarness.h"
#include "NativeAccountStore.h"

#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <memory>

// The cabinet store over the real model, signed in to the fake portal with its cabinet routes.
class AccountStoreTest : public ::testing::Test, public ModelHarness {
protected:
    using Item = NativeAccountStore::Item;
    using LoginSession = NativeAccountStore::LoginSession;
    using Purchase = NativeAccountStore::Purchase;

    static inline const QString generic =
        QStringLiteral("Запрос не выполнен. Проверьте статус перед повторной отправкой.");
    static inline const QString before = QStringLiteral("заметка до запроса");

    AccountStoreTest() {
        store(sessionCookie());
        model.isAuthenticated.set(true);
    }

    // Nothing of the store or the model may be left waiting when they go, and every request kept its
    // route's rules.
    void TearDown() override {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return (!accountStore || !accountStore->busy()) && !model.isLoading() &&
                       !model.activationBusy() && !model.isLoadingServers();
            },
            5000));
        QThreadPool::globalInstance()->waitForDone(5000);
        QCoreApplication::processEvents();
        EXPECT_EQ(cabinet.violations(), QStringList());
    }

    // A new store for the model's current account.
    void freshStore() { accountStore = std::make_unique<NativeAccountStore>(model); }

    // Runs an operation to its end.
    static void finish(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }

    // An operation held at its reply on `path`, and its end once the reply goes (`HeldReply.h`).
    QCoro::Task<> startHeld(const QString& path, const std::function<QCoro::Task<>()>& operation) {
        return ::startHeld(portal.server, path, operation);
    }
    void releaseAndFinish(const QString& path, QCoro::Task<> task) {
        ::releaseAndFinish(portal.server, path, std::move(task));
    }

    qsizetype sent(const QString& path) const { return cabinet.count(path); }

    static QList<qint64> ids(const QList<Item>& items) { return memberList(items, &Item::id); }
    static QStringList ids(const QList<LoginSession>& sessions) {
        return memberList(sessions, &LoginSession::id);
    }

    FakeCabinet cabinet{portal};
    std::unique_ptr<NativeAccountStore> accountStore = std::make_unique<NativeAccountStore>(model);
};
