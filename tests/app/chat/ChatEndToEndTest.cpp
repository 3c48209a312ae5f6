// Two accounts talk through the chat server: account A from one machine, account B from several, each
// with its own session, vault root and secret store, all real stores against the fake portal and chat
// server on loopback.
#include "ChatOutcome.h"
#include "ChatVault.h"
#include "FakeChatServer.h"
#include "FakeFileChooser.h"
#include "MemorySecretStore.h"
#include "ModelHarness.h"
#include "NativeChatCrypto.h"
#include "NativeChatStore.h"
#include "Translation.h"

#include <QFile>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QMutex>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 userA = 501;
constexpr qint64 userB = 502;

// Every log line of the run, from any thread, with our own debug lines switched on.
class LogCapture {
public:
    LogCapture() {
        QLoggingCategory::setFilterRules(u"velmora.*.debug=true"_s);
        previous_ =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
                QMutexLocker lock(&mutex_);
                lines_.append(QString::fromLatin1(context.category ? context.category : "") + u' ' + text);
            });
    }
    ~LogCapture() {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
    }
    static QStringList lines() {
        QMutexLocker lock(&mutex_);
        return lines_;
    }

private:
    QtMessageHandler previous_;
    static inline QMutex mutex_;
    static inline QStringList lines_;
};

// One machine of an account: its own portal session, vault root and secret store, and a chat store; the
// transport, clock and desktop seams are the harness's.
struct Machine {
    Machine(ModelHarness& harness, const QByteArray& session)
        : account(session == "b" ? 43 : 42)
        , cookies(folder.filePath(u"cookies.json"_s))
        , model(harness.services(cookies)) {
        QCoro::waitFor(cookies.setCookie(ModelHarness::sessionCookie(session)));
        model.isAuthenticated.set(true);
        store = std::make_unique<NativeChatStore>(
            model, ChatServices{harness.noTunnel.tunnel, harness.seams.siteRoute, secrets, harness.clock,
                                harness.seams.scheduler, files, harness.seams.dialogs, harness.seams.notices,
                                folder.path()});
        EXPECT_EQ(failureOf(store->ensure()), std::nullopt);
    }

    ChatDeviceState saved() {
        ChatVault vault(secrets, folder.path());
        return QCoro::waitFor(vault.load(QString::number(account)));
    }
    void open(qint64 chat) {
        QCoro::waitFor(store->loadChats());
        QCoro::waitFor(store->openChat(chat));
    }
    void say(const QString& text) {
        store->messageDraft.set(text);
        QCoro::waitFor(store->send());
        EXPECT_EQ(store->note(), u""_s) << text.toStdString();
    }
    // What each shown message says, "🔒" for one without a payload.
    QStringList shown() const {
        QStringList said;
        for (const NativeChatStore::Row& row : store->messages()) {
            const QJsonObject payload = row.value.value("payload").toObject();
            said.append(payload.isEmpty() ? u"🔒"_s : NativeChatStore::payloadText(payload));
        }
        return said;
    }

    const qint64 account; // the portal's id
    QTemporaryDir folder;
    CookieStore cookies;
    VelmoraModel model;
    MemorySecretStore secrets;
    FakeFileChooser files;
    std::unique_ptr<NativeChatStore> store;
};

class ChatEndToEnd : public ::testing::Test, public ModelHarness {
protected:
    ChatEndToEnd() {
        // The portal knows account A (42) by session "a" and account B (43) by session "b".
        portal.server.route(FakePortal::overviewPath, [](const FakeRequest& request) {
            const bool b = request.header("Cookie").contains("=b");
            return FakeResponse::json(
                {{"ok", true}, {"user", QJsonObject{{"id", b ? 43 : 42}, {"name", b ? "B" : "A"}}}});
        });
        chat.linkPortal(portal, [](const QByteArray& session) { return session == "b" ? userB : userA; });
    }
    void TearDown() override {
        for (Machine* machine : {a.get(), b1.get(), b2.get(), b3.get()})
            if (machine)
                machine->store.reset();
        QThreadPool::globalInstance()->waitForDone(5000);
        QTest::qWait(50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(chat.violations(), QStringList());
    }

    std::unique_ptr<Machine> machine(const QByteArray& session) {
        auto made = std::make_unique<Machine>(*this, session);
        QCoreApplication::processEvents();
        return made;
    }
    static QByteArray randomBytes(qsizetype size) {
        QByteArray bytes(size, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
        return bytes;
    }

    FakeChatServer chat;
    std::unique_ptr<Machine> a, b1, b2, b3;
};

TEST_F(ChatEndToEnd, TwoAccountsOnFourMachinesExchangeTextsFilesAndHistory) {
    LogCapture log;
    a = machine("a");
    b1 = machine("b");
    b2 = machine("b");
    const QString deviceB2 = b2->saved().device;
    // This machine of B has no prekey on the server: senders wrap its keys the old way.
    const std::optional<FakeChatServer::Device> withoutPrekey = chat.device(deviceB2);
    ASSERT_TRUE(withoutPrekey);
    chat.addDevice({deviceB2, userB, withoutPrekey->pub, 0, {}});

    // A opens the direct chat with B, and both sides write.
    QCoro::waitFor(a->store->direct(userB));
    const qint64 direct = a->store->selectedChat();
    ASSERT_GT(direct, 0);
    a->say(u"привет, Б"_s);
    b1->open(direct);
    b1->say(u"и тебе, А"_s);
    const QStringList both{u"привет, Б"_s, u"и тебе, А"_s};
    EXPECT_EQ(b1->shown(), both);
    b2->open(direct);
    EXPECT_EQ(b2->shown(), both);
    QCoro::waitFor(a->store->loadMessages());
    EXPECT_EQ(a->shown(), both);

    const QList<FakeChatServer::Message> stored = chat.messages(direct);
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].keys.keys(), (QStringList{a->saved().device, b1->saved().device, deviceB2}));
    EXPECT_TRUE(stored[0].keys.value(b1->saved().device).startsWith(u"3."_s));
    EXPECT_FALSE(stored[0].keys.value(deviceB2).contains(u'.'));
    // The sender shows its own message from its cache, whatever the server now holds.
    chat.edit(direct, stored[0].id, [](FakeChatServer::Message& m) { m.ct = u"AAAA"_s; });
    QCoro::waitFor(a->store->loadMessages());
    EXPECT_EQ(a->shown(), both);

    // A 1 MiB file from A saves on B byte for byte.
    const QByteArray bytes = randomBytes(1 << 20);
    const QString sent = a->folder.filePath(u"снимок.bin"_s);
    {
        QFile file(sent);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    a->files.fileAnswers = {QStringList{sent}};
    QCoro::waitFor(a->store->attach());
    ASSERT_EQ(a->store->note(), u""_s);
    QCoro::waitFor(b1->store->loadMessages());
    ASSERT_EQ(b1->store->messages().size(), 3);
    const QJsonObject filePayload = b1->store->messages().last().value.value("payload").toObject();
    EXPECT_EQ(filePayload.value("name"), u"снимок.bin"_s);
    const QString received = b1->folder.filePath(u"получено.bin"_s);
    b1->files.saveAnswers = {received};
    QCoro::waitFor(b1->store->saveFile(filePayload));
    EXPECT_EQ(b1->store->note(), u""_s);
    QFile saved(received);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll() == bytes);
    ASSERT_EQ(chat.files().size(), 1);
    EXPECT_FALSE(chat.file(chat.files().first()).contains(bytes.mid(4096, 64)));

    // A machine of B registered now opens nothing until it restores B's history from the backup.
    b3 = machine("b");
    b3->open(direct);
    EXPECT_EQ(b3->shown(), (QStringList{u"🔒"_s, u"🔒"_s, u"🔒"_s}));
    const QString code = u"abcd 1234 efgh"_s;
    QJsonArray entries;
    const ChatDeviceState history = b1->saved();
    for (auto it = history.history.constBegin(); it != history.history.constEnd(); ++it)
        entries.append(QJsonArray{it.key(), QJsonDocument::fromJson(it.value()).object()});
    chat.setBackup(
        NativeChatCrypto::sealHistory(code, QJsonDocument(entries).toJson(QJsonDocument::Compact)));
    // A wrong code first: it opens nothing and changes nothing.
    const QString wrong = u"wxyz 9876 stuv"_s;
    seams.dialogs.answers.append({0, {}, {wrong}});
    QCoro::waitFor(b3->store->restore());
    EXPECT_EQ(b3->store->note(), L(u"Ключ восстановления не подходит."_s));
    EXPECT_EQ(b3->shown(), (QStringList{u"🔒"_s, u"🔒"_s, u"🔒"_s}));
    seams.dialogs.answers.append({0, {}, {code}});
    QCoro::waitFor(b3->store->restore());
    EXPECT_EQ(b3->store->note(), L(u"История восстановлена. Ключ сохранён на этом компьютере."_s));
    EXPECT_EQ(b3->shown(), (QStringList{u"привет, Б"_s, u"и тебе, А"_s, u""_s}));

    // A plain chat carries the payload itself and needs no devices.
    const qint64 plain = chat.addChat({userA, userB}, u"Объявления"_s, true);
    a->open(plain);
    a->say(u"открыто"_s);
    QList<QByteArray> posts;
    for (const FakeRequest& r : chat.requests(u"/api/chats/%1/messages"_s.arg(plain)))
        if (r.method == "POST")
            posts.append(r.body);
    EXPECT_EQ(posts, QList<QByteArray>{R"({"plain":{"text":"открыто","type":"text"}})"});
    EXPECT_TRUE(chat.requests(u"/api/chats/%1/devices"_s.arg(plain)).isEmpty());
    b1->open(plain);
    EXPECT_EQ(b1->shown(), QStringList{u"открыто"_s});

    // B's live connection: a message in the chat on screen reloads it; once hidden, it is notified.
    a->open(direct);
    b1->open(direct);
    b1->store->tab.set(u"messages"_s);
    b1->store->setVisible(true);
    b1->store->startBackground();
    const QString deviceB1 = b1->saved().device;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return chat.socket.received(deviceB1) == QStringList{u"active"_s}; }, 5000));
    a->say(u"живое"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return b1->shown().size() == 4; }, 5000));
    EXPECT_EQ(b1->shown().value(3), u"живое"_s);
    b1->store->setVisible(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chat.socket.received(deviceB1).size() == 2; }, 5000));
    a->say(u"уведомление"_s);
    QList<LocalNotification>& posted = seams.notificationCenter.added;
    ASSERT_TRUE(QTest::qWaitFor([&] { return posted.size() == 1; }, 5000));
    EXPECT_EQ(posted[0].title, u"Direct %1"_s.arg(userB));
    EXPECT_EQ(posted[0].body, L(u"Новое сообщение"_s));
    EXPECT_EQ(b1->shown().size(), 4);
    b1->store->stopBackground();
    EXPECT_TRUE(QTest::qWaitFor([&] { return chat.socket.closedWith() == QList<int>{1001}; }, 5000));
    EXPECT_EQ(chat.socket.opened(), 1);

    // The server holds no plaintext.
    for (const qint64 id : {direct}) {
        for (const FakeChatServer::Message& m : chat.messages(id)) {
            const QByteArray ct = QByteArray::fromBase64(m.ct.toLatin1());
            for (const QString& text : {u"привет"_s, u"тебе"_s, u"живое"_s, u"уведомление"_s, u"снимок"_s})
                EXPECT_FALSE(ct.contains(text.toUtf8()) || m.ct.contains(text)) << text.toStdString();
        }
    }

    // No log line holds a token, the socket address, the recovery code or a payload.
    QStringList secrets{code, wrong, u"token="_s, u"/api/ws"_s, u"привет"_s, u"живое"_s, u"снимок"_s};
    for (Machine* m : {a.get(), b1.get(), b2.get(), b3.get()})
        secrets.append(m->saved().token);
    const QStringList lines = LogCapture::lines();
    EXPECT_FALSE(lines.isEmpty()); // the wrong code's failure at least
    for (const QString& line : lines)
        for (const QString& secret : secrets)
            EXPECT_FALSE(line.contains(secret, Qt::CaseInsensitive)) << line.toStdString();
}

} // namespace
