/*
 * Checks the chat store from its JSON readers up to its action runner. The readers turn loosely
 * typed server fields into numbers, texts and rows, falling back instead of failing. Actions go
 * through perform, which holds busy while one runs, turns a thrown failure into the note shown to
 * the user, and drops an action that arrives meanwhile. The fixture's fake servers, secrets and
 * vault folder show what a store touched.
 */
#include "ChatCryptoFailure.h"
#include "ChatFailure.h"
#include "ChatStoreFixture.h"
#include "FileFailure.h"
#include "NetError.h"
#include "NetErrorText.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {

const QString accountChanged = u"Аккаунт изменился. Откройте VelmoraChat заново."_s;

// The co_return makes this a coroutine, so the exception is kept in the task and surfaces when
// perform awaits it. A plain function would throw before a task existed. The error is taken by
// value so that it lives in the coroutine's frame.
QCoro::Task<> failWith(std::exception_ptr error) {
    std::rethrow_exception(error);
    co_return;
}

} // namespace

TEST(NativeChatStoreReaders, NumberTextAndRows) {
    const QJsonObject o{{"float", 42.9},        {"digits", "42"},
                        {"plus", "+7"},         {"minus", "-3"},
                        {"yes", true},          {"no", false},
                        {"empty", ""},          {"letter", "42a"},
                        {"point", "4.2"},       {"long", "12345678901234567890"},
                        {"null", QJsonValue()}, {"blank", " 4"},
                        {"negative", -2.7},     {"array", QJsonArray{1}}};
    // Fractions are cut toward zero: 42.9 gives 42 and -2.7 gives -2. A string counts only when
    // all of it is an integer with an optional sign, so 42a, 4.2 and a leading blank give 0. The
    // 20-digit value exceeds the qint64 maximum of about 9.22e18 and gives 0 too.
    const std::pair<const char*, qint64> numbers[] = {
        {"float", 42}, {"digits", 42}, {"plus", 7},  {"minus", -3},    {"yes", 1},
        {"no", 0},     {"missing", 0}, {"empty", 0}, {"letter", 0},    {"point", 0},
        {"long", 0},   {"null", 0},    {"blank", 0}, {"negative", -2}, {"array", 0},
    };
    for (const auto& [key, expected] : numbers)
        EXPECT_EQ(NativeChatStore::number(o, QString::fromLatin1(key)), expected) << key;

    // The fallback replaces a value that is not a string, but an empty string is a real value and
    // is kept.
    EXPECT_EQ(NativeChatStore::text(o, u"float"_s, u"fb"_s), u"fb"_s);
    EXPECT_EQ(NativeChatStore::text(o, u"empty"_s, u"fb"_s), u""_s);
    EXPECT_EQ(NativeChatStore::text(o, u"null"_s, u"fb"_s), u"fb"_s);
    EXPECT_EQ(NativeChatStore::text(o, u"digits"_s, u"fb"_s), u"42"_s);

    const QJsonObject first{{"id", 5}, {"t", "a"}};
    const QJsonObject second{{"t", "b"}};
    EXPECT_EQ(NativeChatStore::rows({{"list", QJsonArray{first, second}}}, u"list"_s),
              (QList<NativeChatStore::Row>{{5, first}, {0, second}}));
    // One element that is not an object empties the whole list; the valid row before it is not
    // returned alone.
    EXPECT_TRUE(NativeChatStore::rows({{"list", QJsonArray{first, 3}}}, u"list"_s).isEmpty());
    EXPECT_TRUE(NativeChatStore::rows({{"list", first}}, u"list"_s).isEmpty());
    EXPECT_TRUE(NativeChatStore::rows({}, u"list"_s).isEmpty());
}

TEST_F(ChatStoreFixture, NewStoreStartsEmptyAndTouchesNothing) {
    auto chatStore = makeStore();
    EXPECT_EQ(chatStore->tab(), u"feed"_s);
    EXPECT_TRUE(chatStore->posts().isEmpty() && chatStore->chats().isEmpty() &&
                chatStore->messages().isEmpty());
    EXPECT_FALSE(chatStore->authenticated());
    EXPECT_EQ(chatStore->user(), 0);
    EXPECT_FALSE(chatStore->hasRecovery());
    // Lets work queued by the constructor run, so that a deferred request would show up in the
    // checks below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(portal.server.requests().isEmpty());
    EXPECT_TRUE(chat.http.requests().isEmpty());
    EXPECT_TRUE(secrets.calls().isEmpty());
    EXPECT_TRUE(QDir(vaultDir.path()).isEmpty());
}

TEST_F(ChatStoreFixture, PerformShowsEachKindOfFailureAndDropsASecondAction) {
    auto chatStore = makeStore();
    struct Case {
        const char* name;
        std::exception_ptr error;
        QString note;
    };
    const Case cases[] = {
        {"chat failure", std::make_exception_ptr(ChatFailure(409, u"Другой аккаунт"_s)), u"Другой аккаунт"_s},
        {"transport", std::make_exception_ptr(NetFailure{NetError::TimedOut, {}}),
         netErrorText(NetError::TimedOut)},
        {"crypto", std::make_exception_ptr(ChatCryptoFailure(ChatCryptoFailure::Kind::Library)),
         u"Не удалось расшифровать данные чата."_s},
        {"file", std::make_exception_ptr(FileFailure{u"No space left on device"_s}),
         u"No space left on device"_s},
    };
    for (const Case& c : cases) {
        QCoro::waitFor(chatStore->perform([&] { return failWith(c.error); }));
        EXPECT_EQ(chatStore->note(), c.note) << c.name;
        EXPECT_FALSE(chatStore->busy()) << c.name;
    }

    // While one action waits, a second one is dropped and the note stays.
    chatStore->note.set(u"kept"_s);
    bool secondRan = false;
    FakeResponse slow = FakeResponse::json({{"ok", true}});
    // Keeps the first action waiting for 200 ms, long enough for the second to arrive while it is
    // still running.
    slow.headerDelay = std::chrono::milliseconds(200);
    portal.server.route(u"/api/messenger/sso"_s, slow);
    auto first = chatStore->perform([&]() -> QCoro::Task<> {
        auto call = model.portalCall(u"/api/messenger/sso"_s, u"GET"_s, std::nullopt);
        co_await std::move(call);
    });
    // True without an event loop turn: perform takes the busy state as soon as it is called, so
    // there is no gap in which a second action could slip in.
    EXPECT_TRUE(chatStore->busy());
    QCoro::waitFor(chatStore->perform([&]() -> QCoro::Task<> {
        secondRan = true;
        co_return;
    }));
    EXPECT_FALSE(secondRan);
    QCoro::waitFor(std::move(first));
    EXPECT_FALSE(chatStore->busy());
    // Neither the dropped action nor the successful end of the first one clears an earlier note.
    EXPECT_EQ(chatStore->note(), u"kept"_s);
}

TEST_F(ChatStoreFixture, FailureNoteAfterSignOutButNotAfterAnotherSignIn) {
    auto signedOut = makeStore();
    // Signing out after the store was made causes ensure to fail, and the user is told why.
    model.isAuthenticated.set(false);
    QCoro::waitFor(signedOut->perform([&] { return signedOut->ensure(); }));
    EXPECT_EQ(signedOut->note(), accountChanged);

    model.isAuthenticated.set(true);
    auto replaced = makeStore();
    replaced->note.set(u"old"_s);
    // The store was made under the earlier generation. Its failure now belongs to a sign-in that
    // has been replaced, so its note must stay as it was.
    model.raiseAuthGeneration();
    QCoro::waitFor(replaced->perform([&] { return replaced->ensure(); }));
    EXPECT_EQ(replaced->note(), u"old"_s);
    EXPECT_TRUE(chat.http.requests().isEmpty());
}
