// The AI chat store over the real model: its call's failure texts, the list and balance it reads, the
// late replies it drops, opening, deleting and sending.
#include "AIStoreFixture.h"
#include "NativeAIStore.h"

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The note for a failure that gives nothing better to say: no "message", no 401 and neither of the
// two known codes. A body that is not a JSON object ends here as well.
const QString generic = u"Не удалось получить ответ. Обновите историю перед повторной отправкой."_s;
// Both "no_requests" and "subscription_inactive" lead to this one text.
const QString noRequests = u"Запросы закончились."_s;

// The order is kept, so comparing the result checks the order of the chats along with their ids.
QList<qint64> ids(const QList<NativeAIStore::Chat>& chats) {
    QList<qint64> list;
    for (const NativeAIStore::Chat& chat : chats)
        list.append(chat.id);
    return list;
}

// Side and text are folded into one string, "> " for the user's messages and "< " for the others,
// so a single comparison covers both along with the order. The messages' ids are left out.
QStringList texts(const QList<NativeAIStore::Message>& messages) {
    QStringList list;
    for (const NativeAIStore::Message& message : messages)
        list.append((message.mine ? u"> "_s : u"< "_s) + message.text);
    return list;
}

} // namespace

// The store sits on the model that the base fixture owns. Tests that run through a table call
// fresh() for each case, so that no note, list or open chat is carried over from the case before.
class AIChatStoreTest : public AIStoreTest {
protected:
    void TearDown() override {
        // An operation still running has to end before the base fixture takes down what it works
        // with. The test for !chat is needed because one test destroys the store on purpose.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !chat || !chat->busy(); }, 5000));
        AIStoreTest::TearDown();
    }
    // The new store is built before the old one is destroyed, so for a moment both exist over the
    // same model.
    void fresh() { chat = std::make_unique<NativeAIStore>(model); }
    // Counts the requests for the account's figures and those whose path begins with the chats'
    // path. Other requests to the portal, such as those of a sign-out, stay out of the count.
    qsizetype aiRequests() const {
        return std::ranges::count_if(portal.server.requests(), [](const FakeRequest& r) {
            return r.path() == FakeAI::mePath || r.path().startsWith(FakeAI::chatsPath);
        });
    }

    // The base fixture is constructed before this member, so its model already exists when the
    // initializer uses it.
    std::unique_ptr<NativeAIStore> chat = std::make_unique<NativeAIStore>(model);
};

// The call's own order: the server's "message" first, then 401, then the two codes; "ok" is never read.
TEST_F(AIChatStoreTest, CallFailuresBecomeTheNote) {
    struct Case {
        const char* what;
        FakeResponse reply;
        QString note; // `before` when the call succeeded
    };
    // The first case would give the sign-in text if the status were looked at before the message,
    // and the third would give the text about requests if the code were. The last one carries an
    // error code with status 200, and that must leave the note alone.
    const Case cases[] = {
        {"401 with a message", FakeResponse::json({{"message", "Сессия истекла"}}, 401), u"Сессия истекла"_s},
        {"401", FakeResponse::json({{"detail", "expired"}}, 401), u"Войдите в аккаунт ещё раз."_s},
        {"a message over a code", FakeResponse::json({{"message", "Лимит"}, {"error", "no_requests"}}, 402),
         u"Лимит"_s},
        {"no requests", FakeResponse::json({{"error", "no_requests"}}, 402), noRequests},
        {"subscription inactive", FakeResponse::json({{"error", "subscription_inactive"}}, 403), noRequests},
        {"a detail is not read", FakeResponse::json({{"detail", "boom"}}, 500), generic},
        {"an array", raw("[{\"ok\": true}]"), generic},
        {"not JSON", raw("<html>502</html>", 502), generic},
        {"ok false is a success", FakeResponse::json({{"ok", false}, {"error", "no_requests"}}), before},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        // A known text is put in beforehand because a successful refresh does not touch the note.
        // Finding it unchanged is how the last case is told from a failure.
        chat->note.set(before);
        // The case's reply is set for the first request of a refresh. The list that follows is
        // answered by the fake's usual chats, 11 and 12.
        ai.answer(FakeAI::mePath, c.reply);
        // The log is emptied so that the count below covers this case alone.
        portal.server.clearLog();
        finish(chat->refresh());
        EXPECT_EQ(chat->note(), c.note);
        // A failed first request is the end of the refresh.
        EXPECT_EQ(sent(FakeAI::chatsPath), c.note == before ? 1 : 0);
        EXPECT_EQ(ids(chat->chats()), c.note == before ? QList<qint64>({11, 12}) : QList<qint64>());
    }
}

TEST_F(AIChatStoreTest, AKeyTheAllowListRefusesIsStatusZeroAndNeverSent) {
    // The space and the slash are what a model key may not contain here. The refusal must end in
    // the generic note, like a reply that explains nothing, and the list must not be asked for.
    chat->model.set(u"no such/key"_s);
    finish(chat->refresh());
    EXPECT_EQ(chat->note(), generic);
    EXPECT_EQ(sent(FakeAI::chatsPath), 0);
}

TEST_F(AIChatStoreTest, RefreshReadsRowsAndTheRequestsLeft) {
    // Three of the eight entries survive: 3, 4.0 and 5. An id may be written as a fraction if it
    // is whole, so 4.0 passes and 1.5 does not. The text "7", the boolean, the object without an
    // id and the bare number 9 are dropped without failing the refresh.
    const QJsonObject chats{
        {"ok", true},
        {"chats", QJsonArray{QJsonObject{{"id", 3}, {"title", "Первый"}}, QJsonObject{{"id", 4.0}},
                             QJsonObject{{"id", "7"}, {"title", "текст"}}, QJsonObject{{"id", 1.5}},
                             QJsonObject{{"id", true}}, QJsonObject{{"title", "без id"}}, QJsonValue(9),
                             QJsonObject{{"id", 5}, {"title", QJsonValue::Null}}}}};
    ai.answer(FakeAI::chatsPath, chats);
    struct Case {
        const char* what;
        QJsonObject models;
        QString balance;
    };
    // An empty balance and a balance of zero are different results. If the chosen model has an
    // object, a line is shown, and a count that is missing, a text or 2.5 is shown as 0. If the
    // model has no entry, or its entry is no object, the line is empty.
    const Case cases[] = {
        {"a count", {{"qwen_35_flash", QJsonObject{{"requests_balance", 12}}}}, u"Осталось запросов: 12"_s},
        {"a whole number as a fraction",
         {{"qwen_35_flash", QJsonObject{{"requests_balance", 3.0}}}},
         u"Осталось запросов: 3"_s},
        {"no count", {{"qwen_35_flash", QJsonObject{{"plan", "free"}}}}, u"Осталось запросов: 0"_s},
        {"a text count",
         {{"qwen_35_flash", QJsonObject{{"requests_balance", "12"}}}},
         u"Осталось запросов: 0"_s},
        {"a cut count",
         {{"qwen_35_flash", QJsonObject{{"requests_balance", 2.5}}}},
         u"Осталось запросов: 0"_s},
        {"another model only", {{"gpt_56_luna", QJsonObject{{"requests_balance", 3}}}}, u""_s},
        {"an entry that is no object", {{"qwen_35_flash", 12}}, u""_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old text makes sure that the balance is really written: in the last two cases it
        // must be replaced by an empty one, not just left alone.
        chat->balance.set(u"старое"_s);
        ai.answer(FakeAI::mePath, QJsonObject{{"ok", true}, {"models", c.models}});
        finish(chat->refresh());
        EXPECT_EQ(chat->note(), u""_s);
        EXPECT_EQ(chat->balance(), c.balance);
        ASSERT_EQ(ids(chat->chats()), QList<qint64>({3, 4, 5}));
        EXPECT_EQ(chat->chats()[0].title, u"Первый"_s);
        // The chats without a usable title get the default one, both when the key is missing (4)
        // and when it is null (5).
        EXPECT_EQ(chat->chats()[1].title, u"Новый чат"_s);
        EXPECT_EQ(chat->chats()[2].title, u"Новый чат"_s);
    }
    // The list is asked for one model, and the key in the query is the one the store starts with.
    EXPECT_EQ(portal.server.requests(FakeAI::chatsPath).front().url.query(), u"model_key=qwen_35_flash"_s);
}

// A refresh started before the model, the open chat or the account changed applies nothing.
TEST_F(AIChatStoreTest, ALateRefreshIsDropped) {
    // The changes are kept as functions because each must run at one moment: after the refresh has
    // sent its request and before it gets the reply.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"the model", [&] { chat->model.set(u"gpt_56_luna"_s); }},
        {"a new chat", [&] { chat->newChat(); }},
        {"another chat opened", [&] { finish(chat->open(11)); }},
        {"another sign-in", [&] { model.raiseAuthGeneration(); }},
        {"sign-out", [&] { model.logout(); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        // The session is put back for each case, whatever the previous change did to the account.
        store(sessionCookie());
        model.isAuthenticated.set(true);
        fresh();
        chat->balance.set(u"старое"_s);
        // The reply to the first request is held at the server, so the refresh is certain to be
        // waiting when the change is made.
        QCoro::Task<> task = startHeld(FakeAI::mePath, [&] { return chat->refresh(); });
        // The open chat's note is its own; only the refresh's outcome is watched.
        change();
        const QString note = chat->note();
        releaseAndFinish(FakeAI::mePath, std::move(task));
        EXPECT_EQ(chat->balance(), u"старое"_s);
        // The store is new and had no list, so any chat found here could only come from the late
        // reply.
        EXPECT_TRUE(chat->chats().isEmpty());
        EXPECT_EQ(chat->note(), note);
        portal.server.clearLog();
    }
}

TEST_F(AIChatStoreTest, OpenLoadsTheChatAndClearsTheComposer) {
    // The side is decided by an exact "user": "USER" counts as an answer. A row without content is
    // kept with an empty text, so three rows give three messages.
    const QJsonArray rows{QJsonObject{{"content", "Будет дождь?"}, {"role", "user"}},
                          QJsonObject{{"role", "assistant"}},
                          QJsonObject{{"content", "Да"}, {"role", "USER"}}};
    ai.answer(FakeAI::messagesPath(11), QJsonObject{{"ok", true}, {"messages", rows}});
    chat->draft.set(u"недописанное"_s);
    finish(chat->open(11));
    EXPECT_EQ(chat->selected(), 11);
    EXPECT_EQ(texts(chat->messages()), QStringList({u"> Будет дождь?"_s, u"< "_s, u"< Да"_s}));
    EXPECT_EQ(chat->draft(), u""_s);
    EXPECT_EQ(chat->note(), u""_s);
    EXPECT_FALSE(chat->busy());

    // A chat that fails to open must not disturb the one on screen: 11 stays selected with its
    // three messages, and only the note tells of the failure.
    ai.answer(FakeAI::messagesPath(12), FakeResponse::json({{"message", "Чат удалён"}}, 404));
    finish(chat->open(12));
    EXPECT_EQ(chat->selected(), 11);
    EXPECT_EQ(chat->messages().size(), 3);
    EXPECT_EQ(chat->note(), u"Чат удалён"_s);
}

TEST_F(AIChatStoreTest, SendWithoutAChatCreatesOneThenAsks) {
    // The blanks around the text are there to be cut: the question goes out, and is shown, as "Как
    // дела?".
    chat->draft.set(u"  Как дела?\n"_s);
    finish(chat->send());
    EXPECT_EQ(sent(FakeAI::chatsPath), 2); // create, then the list
    EXPECT_EQ(ai.bodies(FakeAI::questionPath(42)), QList<QJsonObject>({{{"message", "Как дела?"}}}));
    // The id comes from the fake's reply to the creation, and the question's path above already
    // contains it.
    EXPECT_EQ(chat->selected(), 42);
    EXPECT_EQ(texts(chat->messages()), QStringList({u"> Как дела?"_s, u"< Ответ на: Как дела?"_s}));
    EXPECT_EQ(chat->draft(), u""_s);
    EXPECT_EQ(chat->note(), u""_s);
    // The store started without a balance, so this line shows that a successful send is followed
    // by a refresh.
    EXPECT_EQ(chat->balance(), u"Осталось запросов: 12"_s);
    EXPECT_FALSE(chat->busy());

    // The open chat gets the next question; no new chat.
    chat->draft.set(u"Ещё"_s);
    finish(chat->send());
    // The log was not emptied, so 2 is the total of both sends, and both went to chat 42.
    EXPECT_EQ(ai.bodies(FakeAI::questionPath(42)).size(), 2);
    EXPECT_EQ(chat->messages().size(), 4);
}

TEST_F(AIChatStoreTest, AFailedSendKeepsTheDraftAndTheNewChat) {
    struct Case {
        const char* what;
        std::optional<FakeResponse> create; // none: the fake's new chat 42
        std::optional<FakeResponse> question;
        QString note;
        qint64 selected;
        qsizetype questions;
    };
    // The cases fall into two groups. In the first three the chat is created and the question
    // fails, so 42 stays selected and one question was sent. In the last three the creation fails,
    // so no chat is selected and no question goes out. An id given as the text "42" counts as no
    // id.
    const Case cases[] = {
        {"the question fails", std::nullopt, FakeResponse::json({{"message", "Перегрузка"}}, 503),
         u"Перегрузка"_s, 42, 1},
        {"no answer, ok false", std::nullopt, FakeResponse::json({{"ok", false}}),
         u"Ответ прервался. Обновите историю."_s, 42, 1},
        {"an answer that is no text", std::nullopt, FakeResponse::json({{"answer", 5}}),
         u"Ответ прервался. Обновите историю."_s, 42, 1},
        {"no chat in the reply", FakeResponse::json({{"ok", true}}), std::nullopt,
         u"Не удалось создать чат."_s, 0, 0},
        {"a chat without an integer id", FakeResponse::json({{"chat", QJsonObject{{"id", "42"}}}}),
         std::nullopt, u"Не удалось создать чат."_s, 0, 0},
        {"requests ran out", FakeResponse::json({{"error", "no_requests"}}, 402), std::nullopt, noRequests, 0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        // Both replies are set again for each case, with a working one where the case gives none,
        // so that a failure from the previous case cannot carry over.
        ai.answer(FakeAI::chatsKey(u"qwen_35_flash"_s),
                  c.create.value_or(FakeResponse::json({{"ok", true}, {"chat", QJsonObject{{"id", 42}}}})));
        ai.answer(FakeAI::questionPath(42), c.question.value_or(FakeResponse::json({{"answer", "ok"}})));
        portal.server.clearLog();
        chat->draft.set(u"Вопрос"_s);
        finish(chat->send());
        EXPECT_EQ(chat->note(), c.note);
        EXPECT_EQ(chat->selected(), c.selected);
        // The user can send again without retyping: the draft stays in the field, and the question
        // does not appear among the messages until there is an answer.
        EXPECT_EQ(chat->draft(), u"Вопрос"_s);
        EXPECT_TRUE(chat->messages().isEmpty());
        EXPECT_FALSE(chat->busy());
        EXPECT_EQ(sent(FakeAI::questionPath(42)), c.questions);
        EXPECT_EQ(sent(FakeAI::mePath), 0) << "no refresh after a failure";
    }
}

TEST_F(AIChatStoreTest, ABlankDraftSendsNothing) {
    chat->draft.set(u" \n\t\u2028 "_s);
    finish(chat->send());
    EXPECT_TRUE(portal.server.requests().isEmpty());
    EXPECT_EQ(chat->draft(), u" \n\t\u2028 "_s);
    EXPECT_EQ(chat->note(), u""_s);
}

TEST_F(AIChatStoreTest, DeletingTheOpenChatOrAnother) {
    // Chat 11 is the open one in both rounds. Deleting it closes it and empties its messages;
    // deleting 12 must leave 11 selected with its two messages.
    for (const qint64 target : {11, 12}) {
        SCOPED_TRACE(target);
        fresh();
        finish(chat->open(11));
        portal.server.clearLog();
        finish(chat->deleteChat({target, u"x"_s}));
        EXPECT_EQ(sent(FakeAI::chatPath(target)), 1);
        EXPECT_EQ(sent(FakeAI::mePath), 1) << "the list is refreshed";
        EXPECT_EQ(chat->selected(), target == 11 ? 0 : 11);
        EXPECT_EQ(chat->messages().size(), target == 11 ? 0 : 2);
        EXPECT_FALSE(chat->busy());
    }
    // The store is still the one from the second round. A reply with status 500 and an empty body
    // gives the generic note, and the list is not loaded again because nothing was deleted.
    ai.answer(FakeAI::chatPath(12), FakeResponse::text("", 500));
    portal.server.clearLog();
    finish(chat->deleteChat({12, u"x"_s}));
    EXPECT_EQ(chat->note(), generic);
    EXPECT_EQ(sent(FakeAI::mePath), 0);
    EXPECT_FALSE(chat->busy());
}

// While a send runs, the user's other actions are dropped; a refresh still runs.
TEST_F(AIChatStoreTest, BusyDropsActionsButNotRefresh) {
    chat->draft.set(u"Вопрос"_s);
    // The send is stopped at its last request. By then chat 42 has been created, which is why it
    // is already selected below although there is no answer yet.
    QCoro::Task<> send = startHeld(FakeAI::questionPath(42), [&] { return chat->send(); });
    EXPECT_TRUE(chat->busy());
    EXPECT_EQ(chat->note(), u"Готовлю ответ…"_s);
    // These calls end at once although the first send is still held, because busy turns them away
    // before they reach the server. If the second send got through, its question would be counted
    // at the end.
    finish(chat->send());
    finish(chat->open(11));
    finish(chat->deleteChat({11, u"x"_s}));
    chat->newChat();
    EXPECT_EQ(chat->selected(), 42);
    // The refresh runs to its end during the send. The single request counted next is its own,
    // since the send's refresh comes only after the answer.
    finish(chat->refresh());
    EXPECT_EQ(sent(FakeAI::mePath), 1);
    releaseAndFinish(FakeAI::questionPath(42), std::move(send));
    // Neither the deletion nor the opening of chat 11 was kept for later: after the send has ended
    // there is still no request for either.
    EXPECT_EQ(sent(FakeAI::chatPath(11)) + sent(FakeAI::messagesPath(11)), 0);
    EXPECT_EQ(sent(FakeAI::questionPath(42)), 1);
    EXPECT_EQ(chat->messages().size(), 2);
}

// An operation whose reply arrives after the account changed leaves no sign-in text behind, and one
// whose store is gone is never called back.
TEST_F(AIChatStoreTest, AnAccountChangeMidCallLeavesNoNote) {
    struct Case {
        const char* what;
        // The path whose reply is held back while the account changes. For a send this is the
        // question, so the creation of the chat is already done.
        QString held;
        std::function<QCoro::Task<>(NativeAIStore&)> operation;
    };
    const Case cases[] = {
        {"refresh", FakeAI::mePath, [](NativeAIStore& s) { return s.refresh(); }},
        {"open", FakeAI::messagesPath(11), [](NativeAIStore& s) { return s.open(11); }},
        {"delete", FakeAI::chatPath(11),
         [](NativeAIStore& s) {
             return s.deleteChat({11, {}});
         }},
        {"send", FakeAI::questionPath(42),
         [](NativeAIStore& s) {
             s.draft.set(u"Вопрос"_s);
             return s.send();
         }},
    };
    // The last change destroys the store while its operation is still waiting for a reply, so the
    // checks on the store below are made only if there is one.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"sign-out", [&] { model.logout(); }},
        {"the session refused", [&] { model.isAuthenticated.set(false); }},
        {"the store dropped", [&] { chat.reset(); }},
    };
    for (const Case& c : cases) {
        // Each of the four operations meets each of the three changes, twelve runs in all, and
        // each run starts with a stored session and a new store.
        for (const auto& [what, change] : changes) {
            SCOPED_TRACE(std::string(c.what) + ", " + what);
            store(sessionCookie());
            model.isAuthenticated.set(true);
            fresh();
            QCoro::Task<> task = startHeld(c.held, [&] { return c.operation(*chat); });
            // Counted once the operation is waiting, because a send has made other requests by
            // then. Only what is added after the change matters.
            const qsizetype asked = aiRequests();
            change();
            releaseAndFinish(c.held, std::move(task));
            if (chat) {
                EXPECT_NE(chat->note(), u"Войдите в аккаунт."_s);
                EXPECT_NE(chat->note(), u"Аккаунт изменился."_s);
                EXPECT_FALSE(chat->busy());
                // For an open and a send this also shows that the late reply itself was not
                // applied.
                EXPECT_TRUE(chat->messages().isEmpty());
            }
            EXPECT_EQ(aiRequests(), asked) << "nothing follows the changed account's reply";
            portal.server.clearLog();
        }
    }
}

TEST_F(AIChatStoreTest, ChangeModelStartsOverWithTheNewModel) {
    // A chat is opened first, so that there is a selection and a list of messages to lose.
    finish(chat->open(11));
    chat->model.set(u"gpt_56_luna"_s);
    // Setting the model is not enough to start over: changeModel() drops the open chat and loads
    // the new model's balance and list.
    finish(chat->changeModel());
    EXPECT_EQ(chat->selected(), 0);
    EXPECT_TRUE(chat->messages().isEmpty());
    EXPECT_EQ(chat->balance(), u"Осталось запросов: 3"_s);
    // The last request for the list is the one that counts, as an earlier one may have asked for
    // the previous model.
    EXPECT_EQ(portal.server.requests(FakeAI::chatsPath).back().url.query(), u"model_key=gpt_56_luna"_s);
}
