/*
 * Drives NativeHubClient through its failure texts, its JSON calls against the fake portal, and
 * its tie to one account. The client reports a failure by throwing, so JSON calls go through
 * outcome(), which turns a reply or a failure text into one comparable value. NativeHubClientTest
 * supplies a signed-in model and a portal whose answers are routed before the call. The lifetime
 * test uses FakePortalAccount instead, where answers are given by hand once the calls are already
 * waiting.
 */
#include "NativeHubClient.h"

#include "AppDefaults.h"
#include "CookieStore.h"
#include "FakeClock.h"
#include "FakePortal.h"
#include "FakePortalAccount.h"
#include "MemoryUserDefaults.h"
#include "ModelHarness.h"
#include "TestTunnel.h"
#include "VelmoraModel.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString generic = u"Запрос не выполнен. Обновите историю перед повторной отправкой."_s;
const QString chats = FakePortal::overviewPath; // any path on the allow-list

// The reply object, or the failure text. (Waiting on a task that throws never ends, so it is caught here.)
QCoro::Task<std::variant<QJsonObject, QString>> outcome(QCoro::Task<QJsonObject> call) {
    try {
        const QJsonObject reply = co_await std::move(call);
        co_return reply;
    } catch (const NativeHubClient::Failure& failure) {
        const QString text = failure.text;
        co_return text;
    }
}

class NativeHubClientTest : public ::testing::Test, public ModelHarness {
protected:
    // The session cookie and the flag are set directly, so the model counts as signed in without a
    // sign-in request.
    NativeHubClientTest() {
        store(sessionCookie("s"));
        model.isAuthenticated.set(true);
    }

    std::variant<QJsonObject, QString> call(NativeHubClient& client) {
        return QCoro::waitFor(outcome(client.json(chats)));
    }
};

} // namespace

TEST(NativeHubClientTexts, ServerTextFirstThenByStatus) {
    struct Case {
        int status;
        std::optional<QJsonObject> reply;
        QString text;
    };
    // The reply's own text beats the status's: 402 with a detail shows it, 402 with an empty
    // object shows the balance text. A "message" that is not a string is passed over, so 402 with
    // message 5 and detail "d" gives "d", and 500 with only message 5 gives the generic text.
    const Case cases[] = {
        {200, QJsonObject{{"ok", false}, {"message", "Лимит исчерпан"}}, u"Лимит исчерпан"_s},
        {402, QJsonObject{}, u"Недостаточно запросов на балансе."_s},
        {402, QJsonObject{{"detail", "Пополните баланс"}}, u"Пополните баланс"_s},
        {402, QJsonObject{{"message", 5}, {"detail", "d"}}, u"d"_s},
        {401, std::nullopt, u"Войдите в аккаунт ещё раз."_s},
        {500, QJsonObject{{"message", 5}}, generic},
        {0, std::nullopt, generic},
        {200, std::nullopt, generic},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NativeHubClient::failureText(c.status, c.reply), c.text) << c.status;
}

TEST_F(NativeHubClientTest, RepliesAndFailures) {
    NativeHubClient client(model);
    struct Case {
        FakeResponse response;
        std::variant<QJsonObject, QString> expected;
    };
    // Only a boolean false in "ok" refuses a 200 reply: the string "false" and an empty object
    // come back as they are. An array body is no object, so it fails even with status 200.
    const Case cases[] = {
        {FakeResponse::json({{"ok", true}, {"items", 2}}), QJsonObject{{"ok", true}, {"items", 2}}},
        {FakeResponse::json({}), QJsonObject{}},
        {FakeResponse::json({{"ok", "false"}}), QJsonObject{{"ok", "false"}}},
        {FakeResponse::json({{"ok", false}, {"message", "Нельзя"}}), u"Нельзя"_s},
        {FakeResponse::json({{"detail", "Мало"}}, 402), u"Мало"_s},
        {FakeResponse::text("[1]", 200), generic},
    };
    for (const Case& c : cases) {
        portal.server.route(chats, c.response);
        EXPECT_EQ(call(client), c.expected) << c.response.body.toStdString();
    }
}

TEST_F(NativeHubClientTest, BoundToTheAccountOfItsMaking) {
    NativeHubClient old(model);
    FakeResponse slow = FakeResponse::json({{"ok", true}});
    // Keeps the call waiting long enough for the account to change before its answer arrives.
    slow.headerDelay = std::chrono::milliseconds(300);
    portal.server.route(chats, slow);
    auto running = old.json(chats);
    // Waits until the portal has the request, so the generation rises in the middle of the call
    // and not before it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !portal.server.requests().isEmpty(); }));
    model.raiseAuthGeneration();
    EXPECT_EQ(QCoro::waitFor(outcome(std::move(running))),
              (std::variant<QJsonObject, QString>(u"Аккаунт изменился."_s)));

    // Emptied so that the check below sees only requests made after the change: a stale client
    // must refuse without sending one.
    portal.server.clearLog();
    EXPECT_FALSE(old.valid());
    EXPECT_EQ(call(old), (std::variant<QJsonObject, QString>(u"Войдите в аккаунт."_s)));
    EXPECT_TRUE(portal.server.requests().isEmpty());
    NativeHubClient current(model);
    EXPECT_TRUE(current.valid());
}

// The feature cache replaces a store, and its client, while a call runs: the call must end on what it
// copied before waiting, reading nothing of the client.
TEST(NativeHubClientLifetime, CallsOutliveTheirClient) {
    FakePortalAccount account;
    auto client = std::make_unique<NativeHubClient>(account);
    auto json = client->json(u"/api/miniapp/ai/memories"_s);
    auto file = client->file(u"/api/miniapp/ai/images/1/file"_s);
    // Both calls have reached the account here although neither has been awaited yet; only then
    // may the client go.
    ASSERT_EQ(account.waiting(), 2);
    client.reset();
    account.changeAccount();

    account.answer(PortalResult{200, QJsonObject{{"ok", true}}});
    EXPECT_EQ(QCoro::waitFor(outcome(std::move(json))),
              (std::variant<QJsonObject, QString>(u"Аккаунт изменился."_s)));

    QTemporaryDir dir;
    const QString downloaded = dir.filePath(u"image.png"_s);
    // Creates the empty file of a finished download; the temporary QFile closes it at the end of
    // the statement.
    QFile(downloaded).open(QIODevice::WriteOnly);
    account.answerFile(NativeFileResult{downloaded, NetError::None, {}});
    // The closure is a temporary that lives until waitFor returns, so its reference to `file`
    // stays valid while the coroutine is suspended.
    const std::optional<QString> fileFailure = QCoro::waitFor([&]() -> QCoro::Task<std::optional<QString>> {
        try {
            co_await std::move(file);
        } catch (const NativeHubClient::Failure& failure) {
            co_return failure.text;
        }
        co_return std::nullopt;
    }());
    EXPECT_EQ(fileFailure, u"Аккаунт изменился."_s);
    EXPECT_FALSE(QFile::exists(downloaded)) << "a file of the old account is removed";
}
