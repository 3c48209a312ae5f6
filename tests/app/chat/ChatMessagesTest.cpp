/*
 * Drives the store's loading, sending and direct chats against the fixture's chat server, then
 * compares what the store shows with what the server holds. Other devices write through annaPhone
 * and borisPhone, so messages arrive encrypted as they would from a peer. Some tests hold a
 * request halfway and open another chat meanwhile, to check that late results land in the right
 * chat. Table cases share one fixture, so state left by one case is the starting point of the
 * next.
 */
#include "ChatRoomFixture.h"
#include "Translation.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {

TEST_F(ChatRoomFixture, EachRowShowsItsPayloadAndTheCacheSparesOldOnes) {
    const qint64 first = annaPhone.say(anna, textPayload(u"первое"_s));
    annaPhone.say(anna, {{"type", "reaction"}, {"emoji", "👍"}});
    annaPhone.say(anna, {{"type", "sticker"}, {"emoji", "🐱"}});
    annaPhone.say(anna, {{"type", "poll"}});
    // With the wrapped key for this device removed, the message arrives but can't be opened, which
    // gives the 🔒 row below.
    FakeChatServer::Message unwrapped = annaPhone.message(anna, R"({"type":"text","text":"x"})");
    unwrapped.keys.remove(ownDevice());
    chat.deliver(anna, unwrapped);
    open(anna);
    // Five messages give four rows: the reaction gets none of its own, while the poll keeps a row
    // with empty text.
    EXPECT_EQ(shown(), (QStringList{u"первое"_s, u"🐱"_s, u""_s, u"🔒"_s}));
    EXPECT_EQ(chatStore->messages().first().value.value("message").toObject().value("id").toInteger(), first);
    // The history key is chat id, colon, message id. QJsonObject keeps its keys sorted, so "text"
    // comes before "type" whatever order the sender used.
    EXPECT_EQ(saved().history.value(u"%1:%2"_s.arg(anna).arg(first)),
              R"({"text":"первое","type":"text"})"_ba);

    // Each case changes the first message on the server, then reloads.
    struct Case {
        const char* name;
        std::optional<QString> newText; // nothing: a ciphertext no key opens
        qint64 edited;
        QString expected;
    };
    // The order matters, as all cases edit the same message. The second fails to open revision 1
    // and must not record it as cached: the third brings revision 1 again, now readable, and
    // expects it to be decrypted. The fourth then falls back to that newer text, not to the first
    // one.
    const Case cases[] = {
        {"cached, not edited: not decrypted again", std::nullopt, 0, u"первое"_s},
        {"edited but unreadable: the cached text stays", std::nullopt, 1, u"первое"_s},
        {"edited: decrypted again and cached", u"исправлено"_s, 1, u"исправлено"_s},
        {"edited again, unreadable: the newer cached text", std::nullopt, 2, u"исправлено"_s},
    };
    for (const Case& c : cases) {
        // Without a newText a placeholder is sealed, so iv and keys are still well formed and the
        // ciphertext is the only part that doesn't fit.
        const FakeChatServer::Message sealed =
            annaPhone.message(anna, QJsonDocument(textPayload(c.newText.value_or(u"?"_s))).toJson());
        chat.edit(anna, first, [&](FakeChatServer::Message& m) {
            m.iv = sealed.iv;
            m.keys = sealed.keys;
            m.ct = c.newText ? sealed.ct : u"AAAA"_s;
            m.edited = c.edited;
        });
        // A message that can't be opened must not fail the whole load.
        ASSERT_EQ(failureOf(chatStore->loadMessages()), std::nullopt) << c.name;
        EXPECT_EQ(shown().first(), c.expected) << c.name;
    }
}

TEST_F(ChatRoomFixture, AReplyForAnotherSelectionOrRevisionIsDropped) {
    annaPhone.say(anna, textPayload(u"a"_s));
    borisPhone.say(boris, textPayload(u"b"_s));
    const QString path = u"/api/chats/%1/messages"_s.arg(boris);
    struct Case {
        const char* name;
        qint64 reopen;      // opened while the load waits, with the store busy so nothing else loads
        bool duringTheSave; // the load waits for the save of what it decrypted, not for the reply
    };
    // Reopening Boris's chat leaves the selected id unchanged, so comparing ids alone would accept
    // the old reply; the store has to notice that the chat was opened anew.
    const Case cases[] = {
        {"another chat selected", anna, false},
        {"the same chat opened again", boris, false},
        {"another chat selected during the save", anna, true},
        {"the same chat opened again during the save", boris, true},
    };
    for (const Case& c : cases) {
        open(boris);
        // Opening the chat has already filled the list. It is emptied so that any row found at the
        // end can come only from the load under test.
        chatStore->messages.set({});
        QCoro::Task<> load;
        if (c.duringTheSave) {
            // The save asks the secret store for the vault key first: held there, it waits.
            secrets.hold(true);
            // One more call to the secret store than before shows that the load has its reply and
            // has reached the save.
            const qsizetype calls = secrets.calls().size();
            load = chatStore->loadMessages();
            ASSERT_TRUE(QTest::qWaitFor([&] { return secrets.calls().size() > calls; }, 5000)) << c.name;
        } else {
            load = held(path, [&] { return chatStore->loadMessages(); });
        }
        // While busy is set, open() changes the selection without a load of its own, which would
        // otherwise fill the list that must stay empty.
        chatStore->busy.set(true);
        open(c.reopen);
        chatStore->busy.set(false);
        if (c.duringTheSave) {
            secrets.hold(false);
            secrets.release();
            QCoro::waitFor(std::move(load));
        } else {
            release(path, std::move(load));
        }
        EXPECT_TRUE(chatStore->messages().isEmpty()) << c.name;
    }
}

TEST_F(ChatRoomFixture, SendingKeepsDraftsPerChatAndReachesEveryDevice) {
    open(anna);
    chatStore->messageDraft.set(u"  привет\n"_s);
    open(boris);
    EXPECT_EQ(chatStore->messageDraft(), u""_s);
    chatStore->messageDraft.set(u"для Бориса"_s);
    open(anna);
    // The draft comes back with its blanks and line break; trimming happens in send(), which is
    // why the payload read below is just "привет".
    EXPECT_EQ(chatStore->messageDraft(), u"  привет\n"_s);

    QCoro::waitFor(chatStore->send());
    EXPECT_EQ(chatStore->note(), u""_s);
    EXPECT_EQ(chatStore->messageDraft(), u""_s);
    const QList<FakeChatServer::Message> stored = chat.messages(anna);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_FALSE(stored[0].ct.contains(u"привет"_s));
    // The ciphertext is Base64, so the decoded bytes are searched too: plain text that was merely
    // encoded would pass the check above.
    EXPECT_FALSE(QByteArray::fromBase64(stored[0].ct.toLatin1()).contains("привет"));
    // Anna's phone opens the stored message with its own key, which shows that the send wrapped
    // the message key for her device as well.
    EXPECT_EQ(annaPhone.read(stored[0]), R"({"text":"привет","type":"text"})"_ba);
    EXPECT_EQ(shown(), QStringList{u"привет"_s});
    open(boris);
    EXPECT_EQ(chatStore->messageDraft(), u"для Бориса"_s);
    open(anna);
    EXPECT_EQ(chatStore->messageDraft(), u""_s);

    // Blanks only: nothing is sent and the draft stays.
    chatStore->messageDraft.set(u" \n\t "_s);
    QCoro::waitFor(chatStore->send());
    EXPECT_EQ(chat.messages(anna).size(), 1);
    EXPECT_EQ(chatStore->messageDraft(), u" \n\t "_s);
}

TEST_F(ChatRoomFixture, SendFailuresAndRepliesWithoutAnId) {
    struct Case {
        const char* name;
        QString scripted; // path answered once with `reply`
        QJsonObject reply;
        QString note;
        bool draftKept;
        int stored;
    };
    // With no devices nothing can be encrypted, so the send stops with a note and keeps the draft.
    // A reply without an id still counts as sent and clears the draft, but there is no message id
    // to cache the text under. The scripted reply takes the place of the server's own handling,
    // hence 0 stored messages there too.
    const Case cases[] = {
        {"no devices",
         u"/api/chats/5/devices"_s,
         {{"devices", QJsonArray{}}},
         L(u"В чате нет доступных устройств."_s),
         true,
         0},
        {"a reply without an id", u"/api/chats/5/messages"_s, {{"ok", true}}, u""_s, false, 0},
    };
    // Opened before the loop, since opening loads from the messages path and would use up the
    // reply scripted for the send.
    open(anna);
    for (const Case& c : cases) {
        chat.scriptOnce(c.scripted, FakeResponse::json(c.reply));
        chatStore->note.set({});
        chatStore->messageDraft.set(u"текст"_s);
        const qsizetype cachedBefore = saved().history.size();
        QCoro::waitFor(chatStore->send());
        EXPECT_EQ(chatStore->note(), c.note) << c.name;
        EXPECT_EQ(chatStore->messageDraft(), c.draftKept ? u"текст"_s : u""_s) << c.name;
        EXPECT_EQ(chat.messages(anna).size(), c.stored) << c.name;
        EXPECT_EQ(saved().history.size(), cachedBefore) << c.name;
    }
}

TEST_F(ChatRoomFixture, APlainChatPostsThePayloadAndAsksForNoDevices) {
    const qint64 plain = chat.addChat({chatUser, 502}, u"Объявления"_s, true);
    QCoro::waitFor(chatStore->loadChats());
    open(plain);
    chatStore->messageDraft.set(u"открыто"_s);
    // Opening the chat has read the same messages path. With the log cleared, the first request
    // found there is the post.
    chat.http.clearLog();
    QCoro::waitFor(chatStore->send());
    EXPECT_EQ(chatStore->note(), u""_s);
    const QList<FakeRequest> posts = chat.requests(u"/api/chats/%1/messages"_s.arg(plain));
    ASSERT_FALSE(posts.isEmpty());
    // The payload goes out readable under "plain", with no ciphertext, iv or keys beside it.
    EXPECT_EQ(posts.first().body, R"({"plain":{"text":"открыто","type":"text"}})");
    EXPECT_TRUE(chat.requests(u"/api/chats/%1/devices"_s.arg(plain)).isEmpty());
    EXPECT_EQ(shown(), QStringList{u"открыто"_s});
}

TEST_F(ChatRoomFixture, DirectSelectsTheChatItGetsAndShowsTheMessagesTab) {
    struct Case {
        const char* name;
        std::optional<QJsonObject> reply; // nothing: the server's own answer
        qint64 selected;
    };
    // A reply without a chat leaves nothing selected (0), yet the messages tab is shown. The
    // second case reaches the server, which gives the new chat the id 7.
    const Case cases[] = {
        {"no chat in the reply", QJsonObject{{"ok", true}}, 0},
        {"a new chat", std::nullopt, 7},
    };
    for (const Case& c : cases) {
        chatStore->tab.set(u"feed"_s);
        if (c.reply)
            chat.scriptOnce(u"/api/chats/direct"_s, FakeResponse::json(*c.reply));
        QCoro::waitFor(chatStore->direct(504));
        EXPECT_EQ(chatStore->note(), u""_s) << c.name;
        EXPECT_EQ(chatStore->selectedChat(), c.selected) << c.name;
        EXPECT_EQ(chatStore->tab(), u"messages"_s) << c.name;
    }
    // The two chats of the fixture plus the new one; the reply without a chat added none.
    EXPECT_EQ(chatStore->chats().size(), 3);
    EXPECT_EQ(chat.requests(u"/api/chats/direct"_s).last().body, R"({"user_id":504})");
}

// A direct chat opened from a profile takes the composer's text along no more than a chat opened
// from the list: each chat keeps its own draft, a new chat starts empty.
TEST_F(ChatRoomFixture, DirectKeepsEachChatsDraft) {
    struct Case {
        const char* name;
        qint64 user;
        QString shown; // the direct chat's composer
    };
    const Case cases[] = {
        {"the chat with Boris, which has a draft", 503, u"для Бориса"_s},
        {"a new chat", 504, u""_s},
    };
    for (const Case& c : cases) {
        open(boris);
        chatStore->messageDraft.set(u"для Бориса"_s);
        open(anna);
        chatStore->messageDraft.set(u"для Анны"_s);
        // Called while Anna's chat is open with text in the composer, so that text has to be put
        // away under her chat before the selection moves.
        QCoro::waitFor(chatStore->direct(c.user));
        ASSERT_EQ(chatStore->note(), u""_s) << c.name;
        EXPECT_NE(chatStore->selectedChat(), anna) << c.name;
        EXPECT_EQ(chatStore->messageDraft(), c.shown) << c.name;
        EXPECT_EQ(chatStore->savedDraft(anna), u"для Анны"_s) << c.name;
        open(anna);
        EXPECT_EQ(chatStore->messageDraft(), u"для Анны"_s) << c.name;
    }
}

// A chat opened while a send waits neither receives the message nor loses its draft.
TEST_F(ChatRoomFixture, AChatOpenedDuringASendKeepsItsDraft) {
    for (const bool clicked : {false, true}) { // from the list, or from a notification
        open(boris);
        chatStore->messageDraft.set(u"для Бориса"_s);
        open(anna);
        chatStore->messageDraft.set(u"для Анны"_s);
        // The server keeps the message of the first round, so the second is checked against this
        // count: 0 to 1, then 1 to 2.
        const qsizetype before = chat.messages(anna).size();
        const QString path = u"/api/chats/%1/messages"_s.arg(anna);
        // The send is under way with Anna as its target when the selection changes; it must finish
        // for her chat, not for the one selected by then.
        QCoro::Task<> sending = held(path, [&] { return chatStore->send(); });
        if (clicked)
            QCoro::waitFor(chatStore->openFromNotification(boris));
        else
            open(boris);
        release(path, std::move(sending));
        EXPECT_EQ(chatStore->note(), u""_s) << clicked;
        EXPECT_EQ(chat.messages(anna).size(), before + 1) << clicked;
        EXPECT_TRUE(chat.messages(boris).isEmpty()) << clicked;
        EXPECT_EQ(chatStore->selectedChat(), boris) << clicked;
        EXPECT_EQ(chatStore->messageDraft(), u"для Бориса"_s) << clicked;
        open(anna);
        // The finished send cleared the draft of the chat it was sent to, although another chat
        // was on screen at that moment.
        EXPECT_EQ(chatStore->messageDraft(), u""_s) << clicked;
    }
}

TEST_F(ChatRoomFixture, SendingToAChatNoLongerListed) {
    open(anna);
    // The selection still points at Anna's chat while the list no longer has it. send() must then
    // ask for a chat and keep the text.
    chatStore->chats.set({});
    chatStore->messageDraft.set(u"текст"_s);
    QCoro::waitFor(chatStore->send());
    EXPECT_EQ(chatStore->note(), L(u"Выберите чат."_s));
    EXPECT_EQ(chatStore->messageDraft(), u"текст"_s);
}

} // namespace
