/*
 * Sends files through NativeChatStore against the fake chat server and follows them back to disk.
 * attach takes a file from the queued panel answers, checks its size, signs in if needed, encrypts
 * the bytes, uploads them and then sends a message with the key, iv and file id; saveFile uses
 * that payload to download and decrypt. Several tests hold a request or block the worker threads,
 * and meanwhile change the file, the open chat or the store itself. The remaining tests cover
 * proposed file names and the reading of media by id.
 */
#include "ChatRoomFixture.h"
#include "NativeChatCrypto.h"
#include "Translation.h"

#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <semaphore>

using namespace Qt::StringLiterals;

namespace {

// This is 20 * 1024 * 1024 bytes, the 20 MB named in the note. A file of exactly this size is
// accepted, and one byte more is refused.
constexpr qsizetype limit = 20971520;

class ChatFiles : public ChatRoomFixture {
protected:
    // A file of `size` pseudo-random bytes in the temporary folder.
    QString write(const QString& name, qsizetype size) {
        QByteArray bytes(size, Qt::Uninitialized);
        // The fixed seed gives the same bytes on each run, so a failure can be repeated.
        QRandomGenerator generator(7);
        generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
        // Opening for writing empties an existing file first. Writing 200000 bytes over a file of
        // 300000 therefore leaves a shorter file, which the tests with changing files rely on.
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == size);
        return file.fileName();
    }
    QByteArray contents(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The file payload of the last shown message.
    QJsonObject lastPayload() const {
        // Without messages the result is an empty object, so a failed send shows up as missing
        // fields and not as a crash on last().
        return chatStore->messages().isEmpty()
                   ? QJsonObject()
                   : chatStore->messages().last().value.value("payload").toObject();
    }

    QTemporaryDir folder;
};

TEST_F(ChatFiles, AnAttachmentTravelsEncryptedAndSavesByteForByte) {
    const QString path = write(u"отчёт.pdf"_s, 1 << 20);
    open(anna);
    files.fileAnswers = {QStringList{path}};
    QCoro::waitFor(chatStore->attach());
    ASSERT_EQ(chatStore->note(), u""_s);
    const QJsonObject payload = lastPayload();
    EXPECT_EQ(payload.value("type"), u"file"_s);
    EXPECT_EQ(payload.value("name"), u"отчёт.pdf"_s);
    EXPECT_EQ(payload.value("size").toInteger(), 1 << 20);
    EXPECT_EQ(payload.value("mime"), u"application/octet-stream"_s);
    const QString id = payload.value("file_id").toString();
    const QByteArray stored = chat.file(id);
    // The encrypted form is 16 bytes longer than the file: 1048576 + 16 = 1048592. The slice check
    // then makes sure that a piece of the plain file is not found in what the server holds.
    EXPECT_EQ(stored.size(), (1 << 20) + 16);
    EXPECT_FALSE(stored.contains(contents(path).mid(1000, 64)));
    // Encrypting the file again with the key and iv from the message must give the stored bytes
    // exactly, which proves that the message carries the values used for the upload.
    EXPECT_EQ(stored, NativeChatCrypto::encrypt(NativeChatCrypto::bytes(payload.value("key").toString()),
                                                NativeChatCrypto::bytes(payload.value("iv").toString()),
                                                contents(path)));
    // The other side reads the key from the message and opens the file.
    const std::optional<QByteArray> forAnna = annaPhone.read(chat.messages(anna).last());
    ASSERT_TRUE(forAnna);
    EXPECT_EQ(QJsonDocument::fromJson(*forAnna).object(), payload);

    const QString target = folder.filePath(u"копия.pdf"_s);
    files.saveAnswers = {target};
    QCoro::waitFor(chatStore->saveFile(payload));
    EXPECT_EQ(chatStore->note(), u""_s);
    EXPECT_EQ(files.proposedNames, QStringList{u"отчёт.pdf"_s});
    EXPECT_EQ(contents(target), contents(path));
}

TEST_F(ChatFiles, TheSizeLimitHoldsBeforeSignInAndReading) {
    // Two files on either side of the boundary: the first uploads, the second is refused with a
    // note. Empty logs on both servers show that the size is checked before the sign-in.
    const QString exact = write(u"exact.bin"_s, limit);
    const QString over = write(u"over.bin"_s, limit + 1);
    open(anna);
    files.fileAnswers = {QStringList{exact}};
    QCoro::waitFor(chatStore->attach());
    EXPECT_EQ(chatStore->note(), u""_s);
    EXPECT_EQ(chat.files().size(), 1);

    // A fresh store, not signed in: the oversized file is refused before anything else.
    chatStore = makeStore();
    chat.http.clearLog();
    portal.server.clearLog();
    files.fileAnswers = {QStringList{over}};
    QCoro::waitFor(chatStore->attach());
    EXPECT_EQ(chatStore->note(), L(u"Файл больше 20 МБ."_s));
    EXPECT_TRUE(chat.http.requests().isEmpty());
    EXPECT_TRUE(portal.server.requests().isEmpty());
    EXPECT_EQ(chat.files().size(), 1);
}

// A file that changed after its size was read (here while a new device signs in) is sent as it is
// then, never cut or mixed, and one grown past the limit not at all. The new store has no chat open,
// so the send after the upload fails; the upload is what counts here.
TEST_F(ChatFiles, AFileChangedAfterItsSizeWasReadIsSentAsItIsThen) {
    const struct {
        const char* name;
        qsizetype size;
        qsizetype changedTo;
        QString note;
        qsizetype stored; // the new upload's size; 0: none
    } cases[] = {
        {"shorter", 300000, 200000, L(u"Выберите чат."_s), 200000 + 16},
        {"longer", 300000, 400000, L(u"Выберите чат."_s), 400000 + 16},
        {"past the limit", limit, limit + 1, L(u"Файл больше 20 МБ."_s), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(u"grows.bin"_s, c.size);
        const QStringList before = chat.files();
        // Each case has its own secrets and folder, so this store has no saved sign-in and attach
        // must pass through /api/sso. Holding that request opens the gap between reading the size
        // and reading the bytes. In the last case the file passes the first check at the limit and
        // has to be caught again after growing by one byte.
        QTemporaryDir root;
        MemorySecretStore deviceSecrets;
        auto store = std::make_unique<NativeChatStore>(model, chatServices(deviceSecrets, root.path()));
        files.fileAnswers = {QStringList{path}};
        QCoro::Task<> attaching = held(u"/api/sso"_s, [&] { return store->attach(); });
        write(u"grows.bin"_s, c.changedTo);
        release(u"/api/sso"_s, std::move(attaching));
        EXPECT_EQ(store->note(), c.note);
        // Removing the ids known before leaves just this case's upload, since files from earlier
        // cases stay on the server.
        QStringList added = chat.files();
        for (const QString& id : before)
            added.removeOne(id);
        ASSERT_EQ(added.size(), c.stored ? 1 : 0);
        if (c.stored) {
            EXPECT_EQ(chat.file(added.first()).size(), c.stored);
        }
    }
}

// The store goes (a sign-out) while a file that changed after its size was read uploads: the read of
// the whole file that follows must not run for the freed store. The workers are kept busy until the
// store is gone, so the sealing reads the changed file only then.
TEST_F(ChatFiles, AStoreGoneDuringAChangedFilesUploadSendsNothingMore) {
    const QString path = write(u"changes.bin"_s, 300000);
    open(anna);
    const QStringList stored = chat.files();
    files.fileAnswers = {QStringList{path}};
    QThreadPool* pool = QThreadPool::globalInstance();
    std::counting_semaphore<1024> resume{0};
    const int workers = pool->maxThreadCount();
    // If the test leaves early, the guard frees the blocked workers before the semaphore is
    // destroyed. On the normal path it is dismissed, because the release is then done by hand at a
    // chosen moment.
    auto resumeWorkers = qScopeGuard([&] { resume.release(workers); });
    // One blocking job for each thread fills the pool, so the store's own encryption job has to
    // queue behind them.
    for (int i = 0; i < workers; ++i)
        pool->start([&] { resume.acquire(); });

    QCoro::Task<> attaching = chatStore->attach();
    // attach has already noted 300000 bytes, so the rewrite to 200000 makes the size stale. The
    // store is then destroyed before the workers are freed, so the mismatch is found when there is
    // no store left to continue with.
    write(u"changes.bin"_s, 200000);
    QCoreApplication::processEvents();
    chatStore.reset();
    resumeWorkers.dismiss();
    resume.release(workers);
    QCoro::waitFor(std::move(attaching));
    // The workers still use the semaphore, a local of this test, so they get time to finish before
    // it goes out of scope.
    pool->waitForDone(5000);
    EXPECT_EQ(chat.files(), stored);
    EXPECT_TRUE(chat.messages(anna).isEmpty());
}

TEST_F(ChatFiles, SaveFailuresWriteNothing) {
    const QString path = write(u"a.txt"_s, 100);
    open(anna);
    files.fileAnswers = {QStringList{path}};
    // The scripted reply accepts the upload but names no file. The message is still sent, with an
    // empty file_id, which supplies the first broken payload below.
    chat.scriptOnce(u"/api/files"_s, FakeResponse::json({{"ok", true}}));
    QCoro::waitFor(chatStore->attach());
    ASSERT_EQ(chatStore->note(), u""_s);
    const QJsonObject withoutId = lastPayload();
    EXPECT_EQ(withoutId.value("file_id"), u""_s);

    files.fileAnswers = {QStringList{path}};
    QCoro::waitFor(chatStore->attach());
    const QJsonObject good = lastPayload();
    QJsonObject longIv = good;
    longIv.insert("iv", QString::fromLatin1(QByteArray(16, 'x').toBase64()));
    QJsonObject missing = good;
    missing.insert("file_id", u"file-99-abcdef"_s);

    struct Case {
        const char* name;
        QJsonObject payload;
        QString note;
        bool asksServer;
    };
    // A payload without a file id is refused before any request. The wrong iv is noticed when
    // decrypting, so the server has been asked by then, as it has for the unknown id. In none of
    // the cases may the chosen target file appear.
    const Case cases[] = {
        {"no file id", withoutId, L(u"Недопустимый запрос чата."_s), false},
        {"a 16-byte iv", longIv, L(u"Не удалось расшифровать данные чата."_s), true},
        {"not on the server", missing, L(u"Файл недоступен."_s), true},
    };
    for (const Case& c : cases) {
        const QString target = folder.filePath(u"out.txt"_s);
        files.saveAnswers = {target};
        chat.http.clearLog();
        chatStore->note.set({});
        QCoro::waitFor(chatStore->saveFile(c.payload));
        EXPECT_EQ(chatStore->note(), c.note) << c.name;
        EXPECT_FALSE(QFile::exists(target)) << c.name;
        EXPECT_EQ(!chat.http.requests().isEmpty(), c.asksServer) << c.name;
    }

    // Cancelling the panel does nothing.
    chat.http.clearLog();
    QCoro::waitFor(chatStore->saveFile(good));
    EXPECT_TRUE(chat.http.requests().isEmpty());
}

TEST(ChatFileNames, TheSavePanelProposesTheLastComponent) {
    // A trailing slash is ignored, so "dir/sub/" gives "sub". A name that is empty, not text, or
    // ends in "." or ".." falls back to the translated default. U+202E reverses the display of
    // what follows it, so "fdp.exe" would look like "exe.pdf"; it is removed to show the real
    // extension.
    const std::pair<QJsonObject, QString> cases[] = {
        {{{"name", "photo.jpg"}}, u"photo.jpg"_s},
        {{{"name", "../../etc/passwd"}}, u"passwd"_s},
        {{{"name", "dir/sub/"}}, u"sub"_s},
        {{{"name", 5}}, L(u"Файл"_s)},
        {{}, L(u"Файл"_s)},
        {{{"name", ""}}, L(u"Файл"_s)},
        {{{"name", "a/.."}}, L(u"Файл"_s)},
        {{{"name", "."}}, L(u"Файл"_s)},
        {{{"name", "invoice\u202Efdp.exe"}}, u"invoicefdp.exe"_s},
    };
    for (const auto& [payload, expected] : cases)
        EXPECT_EQ(NativeChatStore::proposedName(payload), expected) << expected.toStdString();
}

TEST_F(ChatFiles, MediaIdsAndTokens) {
    const QString id = u"0123456789abcdef0123456789abcdef"_s;
    chat.addMedia(id, "PNG!");
    struct Case {
        QString id;
        std::optional<ChatError> error;
    };
    // An id must be 32 lowercase hexadecimal digits. Upper case, 31 digits or a trailing line
    // break give error 400 without a request, whereas a well-formed unknown id is asked for and
    // gives 404. The line break has its own case because a pattern ending in $ can match just
    // before it.
    const Case cases[] = {
        {id, std::nullopt},
        {id.toUpper(), ChatError{400, L(u"Некорректное вложение."_s)}},
        {id.left(31), ChatError{400, L(u"Некорректное вложение."_s)}},
        {id + u"\n"_s, ChatError{400, L(u"Некорректное вложение."_s)}},
        {u"ffffffffffffffffffffffffffffffff"_s, ChatError{404, L(u"Вложение недоступно."_s)}},
    };
    for (const Case& c : cases) {
        chat.http.clearLog();
        auto result = QCoro::waitFor(outcomeOf(chatStore->media(c.id)));
        if (c.error) {
            EXPECT_EQ(std::get<ChatError>(result), *c.error) << c.id.toStdString();
            EXPECT_EQ(chat.http.requests().isEmpty(), c.error->code == 400) << c.id.toStdString();
        } else {
            EXPECT_EQ(std::get<QByteArray>(result), "PNG!");
            EXPECT_TRUE(chat.http.requests().first().header("Authorization").startsWith("Bearer "));
        }
    }

    // Signed out of the chat: no token and no sign-in.
    auto fresh = makeStore();
    chat.http.clearLog();
    EXPECT_EQ(std::get<QByteArray>(QCoro::waitFor(outcomeOf(fresh->media(id)))), "PNG!");
    ASSERT_EQ(chat.http.requests().size(), 1);
    EXPECT_TRUE(chat.http.requests().first().header("Authorization").isEmpty());
}

// A chat opened while an upload waits does not receive the file.
TEST_F(ChatFiles, AChatOpenedDuringAnUploadDoesNotReceiveTheFile) {
    const QString path = write(u"a.txt"_s, 100);
    for (const bool clicked : {false, true}) { // from the list, or from a notification
        open(anna);
        // Anna's chat keeps the message from the first round, so each round compares with the
        // count taken at its start. Boris must have none after either round.
        const qsizetype before = chat.messages(anna).size();
        files.fileAnswers = {QStringList{path}};
        QCoro::Task<> attaching = held(u"/api/files"_s, [&] { return chatStore->attach(); });
        if (clicked)
            QCoro::waitFor(chatStore->openFromNotification(boris));
        else
            open(boris);
        release(u"/api/files"_s, std::move(attaching));
        EXPECT_EQ(chatStore->note(), u""_s) << clicked;
        EXPECT_EQ(chat.messages(anna).size(), before + 1) << clicked;
        EXPECT_TRUE(chat.messages(boris).isEmpty()) << clicked;
    }
}

} // namespace
