// The folder sync and the signed-in account: a state made for one account never acts on another's
// cloud, and the engine follows the portal account.
#include "FakePortalAccount.h"
#include "ModelHarness.h"
#include "SyncFixture.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

void settle(SyncWorld& w) {
    w.scheduler.advance(0ms);
    for (int i = 0; i < 2; ++i) {
        std::atomic<bool> done = false;
        w.sync->enqueue([&] { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 60'000));
        QCoreApplication::processEvents();
    }
}

bool deletesNothing(const QStringList& requests) {
    return std::none_of(requests.begin(), requests.end(),
                        [](const QString& line) { return line.startsWith(u"POST delete"_s); });
}

constexpr qint64 other = 2002;

// A state made for the signed-in user, then a sign-in to another account whose cloud holds other things.
void signInElsewhere(SyncWorld& w) {
    w.known(u"mine.txt"_s, "first account's");
    w.runPass();
    ASSERT_EQ(w.defaults.intValue(SyncKeys::account), SyncWorld::account);
    w.cloud.remove(u"mine.txt"_s);
    w.cloud.putFile(u"theirs.txt"_s, "second account's");
    w.sync->setAccount(other);
    w.cloud.clearLog();
}

} // namespace

TEST(SyncAccount, AnotherAccountPausesBeforeAnyRequest) {
    SyncWorld w;
    w.sync->setEnabled(true);
    signInElsewhere(w);
    w.sync->kick();
    settle(w);
    EXPECT_TRUE(w.cloud.log().isEmpty());
    EXPECT_TRUE(w.sync->paused());
    EXPECT_EQ(w.sync->status(),
              u"Вы вошли в другой аккаунт — синхронизация на паузе. Нажмите «Продолжить», чтобы "
              u"синхронизировать папку с этим аккаунтом заново."_s);
    EXPECT_EQ(w.read(u"mine.txt"_s), "first account's");
    EXPECT_TRUE(w.trashContents().empty());
}

TEST(SyncAccount, TurningOnOrResumingStartsAfreshForTheNewAccount) {
    for (const bool resume : {false, true}) {
        SCOPED_TRACE(resume ? "resume" : "turn on");
        SyncWorld w;
        w.sync->setEnabled(true);
        signInElsewhere(w);
        w.sync->kick();
        settle(w);
        ASSERT_TRUE(w.sync->paused());
        w.cloud.clearLog();
        if (resume) {
            w.sync->togglePause();
        } else {
            w.sync->toggle();
            settle(w);
            w.sync->toggle();
        }
        settle(w);
        EXPECT_TRUE(deletesNothing(w.cloud.log())) << w.cloud.log().join(u", "_s).toStdString();
        EXPECT_TRUE(w.trashContents().empty());
        EXPECT_EQ(w.read(u"theirs.txt"_s), "second account's");
        EXPECT_TRUE(w.cloud.node(u"theirs.txt"_s));
        EXPECT_FALSE(w.sync->paused());
        EXPECT_EQ(w.defaults.intValue(SyncKeys::account), other);
    }
}

TEST(SyncAccount, NoKnownAccountSendsNothingAndTheSameAccountChangesNothing) {
    SyncWorld w;
    w.known(u"a.txt"_s, "a");
    w.sync->setAccount(0);
    w.runPass();
    EXPECT_TRUE(w.cloud.log().isEmpty());
    EXPECT_EQ(w.sync->status(), u"Войдите в аккаунт, чтобы синхронизировать"_s);
    EXPECT_FALSE(w.sync->paused());

    w.sync->setAccount(SyncWorld::account);
    w.runPass();
    EXPECT_EQ(w.cloud.log(), QStringList{u"GET tree"_s});
    EXPECT_FALSE(w.sync->paused());
}

TEST(SyncAccount, FollowsThePortalAccount) {
    SyncWorld w;
    w.sync->setAccount(0);
    FakePortalAccount portal;
    qint64 userID = 0;
    w.sync->followAccount(portal, [&] { return userID; });
    userID = 7;
    QSignalSpy changed(&portal, &ObservableModel::changed);
    portal.markChanged();
    ASSERT_TRUE(changed.wait(1000));
    w.runPass();
    EXPECT_EQ(w.cloud.log(), QStringList{u"GET tree"_s});
    EXPECT_EQ(w.defaults.intValue(SyncKeys::account), 7);

    // From the change of account until the new user is known, no pass runs.
    portal.changeAccount();
    w.cloud.clearLog();
    w.runPass();
    EXPECT_TRUE(w.cloud.log().isEmpty());
}

namespace {

// The model and the folder sync as the application joins them, on one virtual clock: the portal's
// overview tells the sync whose cloud it works for.
struct ModelAndSync : ModelHarness {
    ModelAndSync() {
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(u"data"_s)));
        QDir().mkpath(root());
        defaults.setString(SyncKeys::folder, root());
        store(cloudSessionCookie());
        sync.setEnabled(true);
        sync.followAccount(
            model, [this] { return model.accountUserID(); }, [this] { return model.accountCheckFailed(); });
    }
    ~ModelAndSync() { qunsetenv("XDG_DATA_HOME"); }

    QString root() const { return dir.filePath(u"Velmora Cloud"_s); }
    void overviewAnswers(const FakeResponse& reply) { portal.server.route(FakePortal::overviewPath, reply); }
    void waitForOverview() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 5000));
        QCoreApplication::processEvents(); // the sync hears of the outcome
    }

    FakeCloud cloud{portal.server};
    CloudSync sync{CloudSyncServices{defaults, cookies, transport, clock, seams.scheduler, seams.urls}};
};

} // namespace

// The first overview of the run fails: the sync sends nothing and says that the account could not be
// checked; the overview is asked for again by itself, and once it names the user a new file is uploaded.
TEST(SyncAccount, AFailedFirstOverviewIsAskedAgainAndTheSyncGoesOn) {
    ModelAndSync w;
    QFile file(w.root() + u"/new.txt"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("written while the portal failed");
    file.close();
    w.overviewAnswers(FakeResponse::json({{"ok", false}, {"error", "internal"}}, 500));
    w.sync.start();
    w.seams.scheduler.advance(0ms);
    w.model.refresh();
    w.waitForOverview();
    const QString unchecked = u"Не удалось проверить аккаунт — повторю позже"_s;
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.sync.status() == unchecked; }, 10'000))
        << w.sync.status().toStdString();
    EXPECT_EQ(w.cloud.log(), QStringList());

    w.overviewAnswers(
        FakeResponse::json({{"ok", true}, {"user", QJsonObject{{"id", 1001}, {"name", "Anna"}}}}));
    w.seams.scheduler.advance(30s);
    w.waitForOverview();
    EXPECT_EQ(w.model.accountUserID(), 1001);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.cloud.node(u"new.txt"_s).has_value(); }, 20'000))
        << w.cloud.log().join(u", "_s).toStdString();
    EXPECT_EQ(w.cloud.node(u"new.txt"_s)->bytes, "written while the portal failed");
    EXPECT_EQ(w.portal.server.requests(FakePortal::overviewPath).size(), 2);
}
