// The pieces every asynchronous flow of the model and the stores stands on: change notification, the
// guard checked after each wait, blocking work on workers, and completions bound to a context.
#include "AccountGuard.h"
#include "FakePortalAccount.h"
#include "ObservableModel.h"
#include "OnWorker.h"
#include "Published.h"
#include "VPNError.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The Published fields report to the model they are given. revision is a plain number, so raising
// it announces nothing; it is there for AccountGuard to watch.
struct Store : ObservableModel {
    Published<int> count{this, 0};
    Published<QString> text{this, {}};
    qint64 revision = 0;
};

} // namespace

TEST(ObservableModel, ChangedComesOncePerTurnAfterTheAssignments) {
    Store store;
    QSignalSpy willChange(&store, &ObservableModel::willChange);
    QSignalSpy changed(&store, &ObservableModel::changed);
    // Starts at a value that is never assigned to the store, so a handler that did not run cannot
    // be taken for one that read the initial 0.
    int countSeen = -1;
    QObject::connect(&store, &ObservableModel::changed, [&] { countSeen = store.count(); });

    store.count.set(1);
    store.text.set(u"a"_s);
    store.count.set(2);
    // Asks for a change notice without an assignment: willChange stays at three, and all four
    // calls are folded into one changed signal.
    store.markChanged();
    EXPECT_EQ(willChange.size(), 3) << "one per assignment, at once";
    EXPECT_EQ(changed.size(), 0) << "nothing before the loop turns";
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(countSeen, 2) << "after the last assignment";

    store.count.set(2); // the same value still counts
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.size(), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.size(), 2) << "no turn without an assignment";
}

TEST(ObservableModel, NoChangeArrivesForAModelThatIsGone) {
    auto store = std::make_unique<Store>();
    int changes = 0;
    QObject::connect(store.get(), &ObservableModel::changed, [&] { ++changes; });
    // The assignment leaves a notice waiting for the next turn, and the model is destroyed before
    // that turn comes. The waiting notice has to go with it.
    store->count.set(1);
    store.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 0);
}

TEST(AccountGuard, OkOnlyWhileOwnerAccountAndRevisionHold) {
    FakePortalAccount account;
    QSignalSpy generations(&account, &PortalAccount::authGenerationChanged);
    auto owner = std::make_unique<Store>();
    // Both guards record the state at this moment. The second is also given the address of the
    // revision, so it notices when the store has started newer work.
    const AccountGuard plain(owner.get(), account);
    const AccountGuard counted(owner.get(), account, &owner->revision);
    EXPECT_TRUE(plain.ok());
    EXPECT_TRUE(counted.ok());

    ++owner->revision;
    EXPECT_TRUE(plain.ok());
    EXPECT_FALSE(counted.ok()) << "the store moved on";

    const AccountGuard fresh(owner.get(), account);
    // Signing out is not a change of account: ok() holds and only signedIn() turns false, so a
    // flow that needs a session has to ask for both.
    account.isAuthenticated.set(false);
    EXPECT_TRUE(fresh.ok());
    EXPECT_FALSE(fresh.signedIn());
    account.isAuthenticated.set(true);
    account.changeAccount();
    EXPECT_FALSE(fresh.ok()) << "another account";
    // One signal for the whole test, with the value 1: signing out and in again left the
    // generation alone, and only changeAccount() raised it.
    ASSERT_EQ(generations.size(), 1);
    EXPECT_EQ(generations[0][0].toLongLong(), 1);

    const AccountGuard current(owner.get(), account, &owner->revision);
    // The guard's revision pointer dangles from here on, so ok() must find the owner gone before
    // it looks at the number.
    owner.reset();
    EXPECT_FALSE(current.ok()) << "the owner is gone; its revision is not read";
}

TEST(OnWorker, RunsOffTheMainThreadAndResumesOnIt) {
    QThread* const main = QThread::currentThread();
    QThread* ranOn = nullptr;
    QThread* resumedOn = nullptr;
    // The lambda is a coroutine that reaches its captures through the closure object. The closure
    // is a temporary that lasts until the end of this full expression, and waitFor() returns
    // within it, so the references stay valid.
    const int value = QCoro::waitFor([&]() -> QCoro::Task<int> {
        const int result = co_await onWorker([&] {
            ranOn = QThread::currentThread();
            return 41;
        });
        // Recorded after the co_await, so it shows where the rest of the coroutine runs, while
        // ranOn shows where the work itself ran.
        resumedOn = QThread::currentThread();
        co_return result + 1;
    }());
    EXPECT_EQ(value, 42);
    EXPECT_NE(ranOn, main);
    EXPECT_EQ(resumedOn, main);
}

TEST(OnWorker, AWorkHoldingItsOwnValuesIsFreedOnce) {
    const QString text = u"held by the work"_s.repeated(4);
    const qsizetype size = QCoro::waitFor([text]() -> QCoro::Task<qsizetype> {
        // A named work object with a capture of its own, unlike the temporaries in the
        // neighbouring tests. The string's lifetime spans the test, the coroutine and the worker;
        // freeing it twice would show as a crash or in a memory checker rather than in the size,
        // 16 × 4 = 64.
        const auto work = [text] { return text.size(); };
        co_return co_await onWorker(work);
    }());
    EXPECT_EQ(size, text.size());
}

TEST(OnWorker, RethrowsTheWorkersOwnError) {
    // The optional tells the two outcomes apart: empty means that nothing was thrown. An error of
    // another type is not caught here and leaves through waitFor(), which fails the test as well.
    const auto failure = QCoro::waitFor([]() -> QCoro::Task<std::optional<VPNError>> {
        try {
            co_await onWorker([] { throw VPNError::command(u"ERROR Permission denied"_s); });
        } catch (const VPNError& error) {
            co_return error;
        }
        co_return std::nullopt;
    }());
    ASSERT_TRUE(failure) << "the VPN error arrives as itself, not wrapped";
    EXPECT_EQ(failure->kind(), VPNError::Kind::Command);
    EXPECT_EQ(failure->text(), u"ERROR Permission denied"_s);
}

TEST(PortalAccountCompletions, AContextThatIsGoneIsNotCalledBack) {
    FakePortalAccount account;
    auto context = std::make_unique<QObject>();
    int withContext = 0;
    int withAccount = 0;
    // Tied to a context object, while the second request names none. Both are already under way
    // when the context is destroyed, so only the delivery of the answer is at stake.
    account.nativeRequest(u"/api/a"_s, u"GET"_s, std::nullopt, context.get(),
                          [&](int, const std::optional<QJsonObject>&) { ++withContext; });
    account.requestJSON(u"/api/b"_s, u"POST"_s, QJsonObject{{"x", 1}},
                        [&](int status, const std::optional<QJsonObject>& reply) {
                            withAccount = status;
                            EXPECT_EQ(reply, (QJsonObject{{"ok", true}}));
                        });
    ASSERT_EQ(account.calls().size(), 2);
    EXPECT_EQ(account.calls()[1].body, (QJsonObject{{"x", 1}}));
    context.reset();
    // The different statuses tell the answers apart: 201 in withAccount shows that the second
    // callback got its own reply and not the one meant for the lost context.
    account.answer({200, QJsonObject{{"ok", true}}});
    account.answer({201, QJsonObject{{"ok", true}}});
    QCoreApplication::processEvents();
    EXPECT_EQ(withContext, 0);
    EXPECT_EQ(withAccount, 201);
}

TEST(PortalAccountCompletions, AFileForAContextThatIsGoneIsRemoved) {
    FakePortalAccount account;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"f"_s);
    // An empty file plays the finished download, whose path is handed over in the answer.
    QFile(path).open(QIODevice::WriteOnly);
    auto context = std::make_unique<QObject>();
    bool called = false;
    account.nativeFile(u"/api/miniapp/ai/images/1/file"_s, context.get(),
                       [&](const NativeFileResult&) { called = true; });
    // With the receiver gone nobody can take over the file, so the account has to delete it. The
    // test does not turn the event loop afterwards, so the file must be gone when answerFile()
    // returns.
    context.reset();
    account.answerFile({path, NetError::None, {}});
    EXPECT_FALSE(called);
    EXPECT_FALSE(QFile::exists(path));
}
