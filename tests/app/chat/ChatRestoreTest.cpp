/*
 * Checks how a store restores chat history from a sealed backup on the fake server, with the
 * recovery dialog answered by the test. A test sets the backup, queues an answer with type(), runs
 * restore() and then compares the note, the shown messages and the saved device state. The answer
 * has to be queued before restore() asks for it. A refused backup leaves history and recovery code
 * as they were, and a saved code lets loading the chat list restore without a dialog.
 */
#include "ChatRoomFixture.h"
#include "Translation.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {

const QString code = u"ABCD1234EFGH"_s;
QString restoredNote() {
    return L(u"История восстановлена. Ключ сохранён на этом компьютере."_s);
}

class ChatRestore : public ChatRoomFixture {
protected:
    // Seals the entries as compact JSON under a recovery code. Passing a code other than the
    // default gives a backup that typing `code` cannot open.
    static QByteArray sealed(const QJsonArray& entries, const QString& under = code) {
        return NativeChatCrypto::sealHistory(under, QJsonDocument(entries).toJson(QJsonDocument::Compact));
    }
    // A backup of this one entry. (Braces around a single QJsonArray would copy it, not nest it.)
    static QByteArray sealedEntry(const QJsonArray& entry) {
        QJsonArray list;
        list.append(entry);
        return sealed(list);
    }
    // The keys run from "9:1" to "9:count" without repeats, so no entry replaces another and the
    // number merged can be compared with count.
    static QJsonArray entries(int count) {
        QJsonArray list;
        for (int i = 0; i < count; ++i)
            list.append(QJsonArray{u"9:%1"_s.arg(i + 1), QJsonObject{{"type", "text"}, {"text", "old"}}});
        return list;
    }
    // Queues one dialog answer: the index of the pressed button and the text for the single field.
    // Index 0 restores and 1 cancels, the button order the first test checks.
    void type(const QString& typed, int button = 0) { seams.dialogs.answers.append({button, {}, {typed}}); }
    qsizetype backupReads() const { return chat.requests(u"/api/backup"_s).size(); }
};

// The rows share one store and one device state, so their order matters. The row without a backup
// comes first because a backup, once set, stays on the server for the rows after it. The row that
// merges comes last because it saves the recovery code, which the refused rows expect to be empty.
TEST_F(ChatRestore, ABackupMergesWholeOrNotAtAll) {
    const QJsonObject payload{{"type", "text"}, {"text", "x"}};
    struct Case {
        const char* name;
        std::optional<QByteArray> backup; // nothing: the server has none
        QString typed;
        QString note;
        qsizetype merged;
    };
    // 50,000 entries is the most a backup may hold; one more and none is merged. The row with keys
    // "1:1" and "1:a" puts a good entry before the bad one and still expects 0, so the whole list
    // must be checked before anything is stored.
    const Case cases[] = {
        {"no backup", std::nullopt, code, L(u"Копия истории недоступна."_s), 0},
        {"a wrong code", sealed(entries(3), u"OTHER"_s), code, L(u"Ключ восстановления не подходит."_s), 0},
        {"50,001 entries", sealed(entries(50001)), code, L(u"Некорректная копия истории."_s), 0},
        {"an object, not an array", sealed({QJsonObject{}}), code, L(u"Некорректная копия истории."_s), 0},
        {"a key with a letter", sealed({QJsonArray{"1:1", payload}, QJsonArray{"1:a", payload}}), code,
         L(u"Некорректная история."_s), 0},
        {"a key without a message", sealedEntry(QJsonArray{"1:", payload}), code,
         L(u"Некорректная история."_s), 0},
        {"a text, not a payload", sealedEntry(QJsonArray{"1:1", "x"}), code, L(u"Некорректная история."_s),
         0},
        {"three elements", sealedEntry(QJsonArray{"1:1", payload, 1}), code, L(u"Некорректная история."_s),
         0},
        {"50,000 entries", sealed(entries(50000)), code, restoredNote(), 50000},
    };
    for (const Case& c : cases) {
        if (c.backup)
            chat.setBackup(*c.backup);
        // Taken again for each row, so the size difference counts just what this restore added.
        const ChatDeviceState before = saved();
        chatStore->note.set({});
        type(c.typed);
        QCoro::waitFor(chatStore->restore());
        EXPECT_EQ(chatStore->note(), c.note) << c.name;
        const ChatDeviceState after = saved();
        EXPECT_EQ(after.history.size() - before.history.size(), c.merged) << c.name;
        EXPECT_EQ(after.recovery, c.merged ? code : QString()) << c.name;
    }
    const DialogRequest& asked = seams.dialogs.requests.first();
    EXPECT_EQ(asked.buttons, (QStringList{L(u"Восстановить"_s), L(u"Отмена"_s)}));
    ASSERT_EQ(asked.fields.size(), 1);
    EXPECT_TRUE(asked.fields[0].masked);
    EXPECT_EQ(asked.fields[0].size, QSize(320, 24));
}

TEST_F(ChatRestore, RestoredHistoryShowsWhatThisDeviceCannotOpenAndLocalEntriesWin) {
    const qint64 own = annaPhone.say(anna, textPayload(u"своё"_s));
    FakeChatServer::Message before = annaPhone.message(anna, R"({"type":"text","text":"?"})");
    // Without a key for this device the message still arrives but cannot be opened, so it shows as
    // 🔒 until the backup supplies its payload.
    before.keys.remove(ownDevice());
    const qint64 old = chat.deliver(anna, before);
    open(anna);
    EXPECT_EQ(shown(), (QStringList{u"своё"_s, u"🔒"_s}));

    chat.setBackup(sealed({
        QJsonArray{u"%1:%2"_s.arg(anna).arg(own), textPayload(u"из копии"_s)},
        QJsonArray{u"%1:%2"_s.arg(anna).arg(old), textPayload(u"давнее"_s)},
    }));
    // Typed in lower case with blanks, kept exactly as typed.
    type(u"abcd 1234 efgh"_s);
    QCoro::waitFor(chatStore->restore());
    EXPECT_EQ(chatStore->note(), restoredNote());
    EXPECT_EQ(shown(), (QStringList{u"своё"_s, u"давнее"_s}));
    EXPECT_EQ(saved().recovery, u"abcd 1234 efgh"_s);
}

TEST_F(ChatRestore, TheMessagesTabRestoresOncePerStoreAndAfterAManualRestore) {
    chat.setBackup(sealed(entries(2)));
    chatStore = makeStore(); // signs in seeing the backup
    ASSERT_EQ(failureOf(chatStore->loadChats()), std::nullopt);
    EXPECT_EQ(backupReads(), 0); // no code known yet

    // Cancel, or a busy store, does nothing.
    type(code, 1);
    QCoro::waitFor(chatStore->restore());
    // Whether or not the busy store takes the answer queued next, the restore after it reads the
    // same code, because both answers are alike.
    chatStore->busy.set(true);
    type(code);
    QCoro::waitFor(chatStore->restore());
    chatStore->busy.set(false);
    EXPECT_EQ(backupReads(), 0);
    EXPECT_EQ(chatStore->note(), u""_s);

    type(code);
    QCoro::waitFor(chatStore->restore());
    EXPECT_EQ(backupReads(), 1);
    // The reads add up from 1 for the manual restore: the first load makes 2, the second leaves it
    // at 2, and the later store adds one over its two loads, giving 3.
    const int expected[] = {2, 2}; // the first load after a manual restore reads again, the next not
    for (const int reads : expected) {
        chatStore->note.set({});
        ASSERT_EQ(failureOf(chatStore->loadChats()), std::nullopt);
        EXPECT_EQ(backupReads(), reads);
    }
    // A later store of the account restores by itself, once.
    chatStore = makeStore();
    ASSERT_EQ(failureOf(chatStore->loadChats()), std::nullopt);
    ASSERT_EQ(failureOf(chatStore->loadChats()), std::nullopt);
    EXPECT_EQ(backupReads(), 3);
    EXPECT_EQ(chatStore->note(), restoredNote());
}

} // namespace
