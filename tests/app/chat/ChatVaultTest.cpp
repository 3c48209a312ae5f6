/*
 * Exercises the vault that keeps each account's chat state in a sealed file while the 32-byte key
 * lies in a secret store. A save looks the key up, adds one if there is none, then seals the
 * document and writes it; a load starts from the file and asks for the key only when a file
 * exists. The tests put files and keys in place by hand or script the store's answers, then
 * compare results, error texts and the bytes on disk. A recurring rule is that a failed save or
 * load leaves the file as it was. The last tests check the state's own JSON reading and writing
 * without a vault.
 */
#include "ChatVault.h"

#include "ChatFailure.h"
#include "ChatGolden.h"
#include "ChatOutcome.h"
#include "ChatStateSample.h"
#include "FileMode.h"
#include "MemorySecretStore.h"
#include "NativeChatCrypto.h"
#include "Sha256.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using Status = SecretStore::Status;
using Call = MemorySecretStore::Call;

namespace {

// Reported with code 0 when the key for an account cannot be obtained or has the wrong length. The
// next text is for a new key that the store did not take.
const QString unreadable = u"Не удалось открыть ключи чата в хранилище ключей. Данные сохранены."_s;
const QString refused = u"Не удалось сохранить ключи чата."_s;

// While it stands, writes past `bytes` of a file fail with EFBIG, as on a full disk; the signal that
// would end the process is ignored meanwhile.
class FileSizeCap {
public:
    // The limit applies to the whole process, so any file written while this object lives is
    // capped, not just the vault's.
    explicit FileSizeCap(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &before_);
        // Ignored before the limit is lowered and restored after it is raised again, so that at no
        // point can an oversized write end the process.
        ignored_ = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can
        // raise the soft one again without special rights.
        rlimit capped = before_;
        capped.rlim_cur = bytes;
        set_ = ::setrlimit(RLIMIT_FSIZE, &capped) == 0;
    }
    ~FileSizeCap() {
        ::setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, ignored_);
    }
    // Lets a test stop when the limit could not be set; without a cap the save would simply
    // succeed.
    bool set() const { return set_; }

private:
    rlimit before_{};
    void (*ignored_)(int) = SIG_DFL;
    bool set_ = false;
};

class ChatVaultTest : public ::testing::Test {
protected:
    // Nothing creates this folder in advance: the first save or writeFile() does, and the test of
    // folder modes relies on that.
    QString root() const { return dir.filePath(u"data/VelmoraVPN/NativeChat"_s); }
    QString fileOf(const QString& owner) const {
        return root() + u'/' + Sha256::of(owner.toUtf8()) + u".bin"_s;
    }
    // A missing file reads as empty bytes, so "no file before, none after" can be checked with the
    // same comparison as an unchanged file.
    QByteArray fileBytes(const QString& owner) const {
        QFile file(fileOf(owner));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A failed ASSERT in a helper leaves the helper alone, not the test that called it. The bytes
    // reach the disk when the QFile is destroyed at the end.
    void writeFile(const QString& owner, const QByteArray& bytes) {
        QDir().mkpath(root());
        QFile file(fileOf(owner));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    std::variant<ChatDeviceState, ChatError> load(const QString& owner) {
        return QCoro::waitFor(outcomeOf(vault.load(owner)));
    }
    std::optional<ChatError> save(const QString& owner, const ChatDeviceState& state = sampleChatState()) {
        return failureOf(vault.save(owner, state));
    }
    std::optional<QByteArray> storedKey(const QString& owner) const {
        return secrets.item(ChatVault::service, owner);
    }

    QTemporaryDir dir;
    MemorySecretStore secrets;
    // Has to be declared after `dir` and `secrets`: its initialiser uses both, and members are
    // built in the order they are declared.
    ChatVault vault{secrets, root()};
};

} // namespace

TEST_F(ChatVaultTest, LoadsAFileWrittenByAnotherImplementation) {
    const ChatGolden golden;
    const QJsonObject data = golden["deviceState"];
    const QString owner = data.value("owner").toString();
    // File and key are both put in place directly, so save() has no part in this and the load has
    // to cope with bytes it did not produce.
    writeFile(owner, ChatGolden::base64(data.value("file")));
    secrets.put(ChatVault::service, owner, ChatGolden::hex(data.value("vaultKey")));
    const auto loaded = load(owner);
    ASSERT_TRUE(std::holds_alternative<ChatDeviceState>(loaded));
    EXPECT_EQ(std::get<ChatDeviceState>(loaded), ChatDeviceState::fromJson(data.value("state").toObject()));
    const ChatDeviceState& state = std::get<ChatDeviceState>(loaded);
    EXPECT_EQ(state.user, 77);
    EXPECT_EQ(state.current, 12);
    EXPECT_EQ(state.history.value(u"5:9"_s), QByteArray(R"({"text":"hi"})"));
    // The identity has to be more than equal bytes: it must parse as a key whose public half is
    // the expected one.
    EXPECT_EQ(ChatKey::fromDer(state.identity).publicText(), golden.publicText(u"bob"_s));
}

TEST_F(ChatVaultTest, FirstSaveMakesKeyAndFileAndLoadsBack) {
    // An account without a file is a new one, so it loads as an empty state and not as an error.
    EXPECT_EQ(load(u"1"_s), (std::variant<ChatDeviceState, ChatError>(ChatDeviceState{})));
    EXPECT_TRUE(secrets.calls().isEmpty()) << "no file: the secret store is not asked";

    EXPECT_EQ(save(u"1"_s), std::nullopt);
    // The lookup comes first, so a key that already exists is reused and not replaced; replacing
    // it would make an older file unreadable.
    EXPECT_EQ(secrets.calls(),
              (QList<Call>{{u"find"_s, ChatVault::service, u"1"_s}, {u"add"_s, ChatVault::service, u"1"_s}}));
    ASSERT_TRUE(storedKey(u"1"_s));
    EXPECT_EQ(storedKey(u"1"_s)->size(), 32);
    EXPECT_EQ(load(u"1"_s), (std::variant<ChatDeviceState, ChatError>(sampleChatState())));
    // Sealed under the stored key, and nothing of the state readable in the file.
    EXPECT_FALSE(fileBytes(u"1"_s).contains("token-0123456789abcdef"));
    // Opened with the cipher directly and not through load(), so a fault shared by the vault's two
    // directions cannot hide.
    EXPECT_EQ(ChatDeviceState::fromDocument(NativeChatCrypto::openIv(*storedKey(u"1"_s), fileBytes(u"1"_s))),
              sampleChatState());

    // A second account: its own file name and item.
    EXPECT_EQ(save(u"2"_s), std::nullopt);
    EXPECT_NE(fileOf(u"1"_s), fileOf(u"2"_s));
    // 64 hexadecimal digits of the SHA-256 of the owner and 4 characters for ".bin".
    EXPECT_EQ(QFileInfo(fileOf(u"2"_s)).fileName().size(), 64 + 4);
    EXPECT_NE(storedKey(u"1"_s), storedKey(u"2"_s));
}

TEST_F(ChatVaultTest, KeyAndFileMatrix) {
    const QByteArray key(32, 'k');
    struct Case {
        const char* name;
        std::optional<QByteArray> item;     // in the secret store before
        bool file;                          // a file sealed under `key` exists before
        std::optional<Status> scriptedFind; // the store's answer instead of its item
        std::optional<Status> scriptedAdd;
        std::optional<QString> loadFailure;
        std::optional<QString> saveFailure;
    };
    // Loading depends on whether a file exists. The 31-byte item without a file loads, since the
    // key is not needed, yet the save that follows has to use it and is refused. A file without an
    // item must not be given a new key, because its contents could then no longer be opened. An
    // answer of Exists means another key was added between lookup and add, so the save gives up
    // and does not seal under its own.
    const Case cases[] = {
        {"item without file: save reuses it", key, false, {}, {}, std::nullopt, std::nullopt},
        {"item and file", key, true, {}, {}, std::nullopt, std::nullopt},
        {"file without item", std::nullopt, true, {}, {}, unreadable, unreadable},
        {"31-byte item", QByteArray(31, 'k'), false, {}, {}, std::nullopt, unreadable},
        {"33-byte item with a file", QByteArray(33, 'k'), true, {}, {}, unreadable, unreadable},
        {"store fails", std::nullopt, true, Status::Failed, {}, unreadable, unreadable},
        {"store refuses the new item", std::nullopt, false, {}, Status::Failed, std::nullopt, refused},
        {"an item appeared meanwhile", std::nullopt, false, {}, Status::Exists, std::nullopt, refused},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh owner for each case keeps the files and items of earlier cases out of it.
        const QString owner = QString::number(++n);
        if (c.item)
            secrets.put(ChatVault::service, owner, *c.item);
        // Stays empty when the case has no file, so a refused save must not create one either.
        QByteArray before;
        if (c.file) {
            ChatDeviceState old;
            old.token = u"old"_s;
            before = NativeChatCrypto::sealIv(key, old.document());
            writeFile(owner, before);
        }
        if (c.scriptedFind)
            secrets.scriptFind(*c.scriptedFind);
        const auto loaded = load(owner);
        if (c.loadFailure)
            EXPECT_EQ(loaded, (std::variant<ChatDeviceState, ChatError>(ChatError{0, *c.loadFailure})));
        else
            EXPECT_TRUE(std::holds_alternative<ChatDeviceState>(loaded));

        // Scripted again so that the save meets the same answer as the load did.
        if (c.scriptedFind)
            secrets.scriptFind(*c.scriptedFind);
        if (c.scriptedAdd)
            secrets.scriptAdd(*c.scriptedAdd);
        const std::optional<ChatError> saved = save(owner);
        EXPECT_EQ(saved, c.saveFailure ? std::optional(ChatError{0, *c.saveFailure}) : std::nullopt);
        if (saved)
            EXPECT_EQ(fileBytes(owner), before) << "a refused save leaves the file as it was";
        else
            EXPECT_EQ(
                ChatDeviceState::fromDocument(NativeChatCrypto::openIv(*storedKey(owner), fileBytes(owner))),
                sampleChatState());
    }
}

TEST_F(ChatVaultTest, DamagedFilesDoNotLoad) {
    const QByteArray key(32, 'k');
    secrets.put(ChatVault::service, u"9"_s, key);
    QJsonObject withoutHistory = sampleChatState().toJson();
    withoutHistory.remove("history");
    const QByteArray sealed = NativeChatCrypto::sealIv(key, sampleChatState().document());
    QByteArray changed = sealed;
    // Flipping one bit changes the byte whatever its value was, which putting in a fixed value
    // would not guarantee.
    changed[20] = char(changed[20] ^ 1);
    struct Case {
        const char* name;
        QByteArray file;
        ChatError failure;
    };
    // The texts tell two kinds of damage apart. A changed byte makes the decryption fail and gives
    // "library"; a file that is too short, or one that opens but does not hold a complete state,
    // gives "invalid".
    const Case cases[] = {
        {"27 bytes", sealed.left(27), {-2, u"invalid"_s}},
        {"a changed byte", changed, {-2, u"library"_s}},
        {"no history key",
         NativeChatCrypto::sealIv(key, QJsonDocument(withoutHistory).toJson()),
         {-2, u"invalid"_s}},
        {"not JSON", NativeChatCrypto::sealIv(key, "{"), {-2, u"invalid"_s}},
    };
    for (const Case& c : cases) {
        writeFile(u"9"_s, c.file);
        EXPECT_EQ(load(u"9"_s), (std::variant<ChatDeviceState, ChatError>(c.failure))) << c.name;
        // A load that fails must neither repair nor remove the file.
        EXPECT_EQ(fileBytes(u"9"_s), c.file) << c.name;
    }
}

// A save cut short part-way through its write leaves the vault saved before it, whole.
TEST_F(ChatVaultTest, ASaveCutShortLeavesTheEarlierVault) {
    ASSERT_EQ(save(u"1"_s), std::nullopt);
    ChatDeviceState larger = sampleChatState();
    // 256 KiB of payload becomes 349528 base64 characters, far above the 64 KiB cap, so the write
    // is bound to fail before it is complete. The first save is small enough to fit.
    larger.history.insert(u"9:9"_s, QByteArray(256 * 1024, 'x'));
    {
        // The inner scope lifts the cap before the vault is read again.
        FileSizeCap cap(64 * 1024);
        ASSERT_TRUE(cap.set());
        const std::optional<ChatError> failure = save(u"1"_s, larger);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code, -1);
    }
    EXPECT_EQ(load(u"1"_s), (std::variant<ChatDeviceState, ChatError>(sampleChatState())));
    // Hidden files are listed as well, so a partly written temporary file left in the folder would
    // be noticed.
    EXPECT_EQ(QDir(root()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QFileInfo(fileOf(u"1"_s)).fileName()});
}

TEST_F(ChatVaultTest, ModesOfFoldersAndFile) {
    QDir().mkpath(dir.filePath(u"data"_s));
    // Qt's permission digits are hexadecimal and stand for owner, current user, group and others,
    // so 0x7755 is mode 0755. Setting it explicitly makes the result independent of the umask.
    QFile::setPermissions(dir.filePath(u"data"_s), QFileDevice::Permissions(0x7755));
    ASSERT_EQ(save(u"1"_s), std::nullopt);
    EXPECT_EQ(fileMode(dir.filePath(u"data"_s)), 0755u) << "an existing folder keeps its mode";
    EXPECT_EQ(fileMode(dir.filePath(u"data/VelmoraVPN"_s)), 0700u);
    EXPECT_EQ(fileMode(root()), 0700u);
    EXPECT_EQ(fileMode(fileOf(u"1"_s)), 0600u);
    // Widened to 0644 by hand, so the next save has to produce 0600 again and not carry over the
    // mode of the file it replaces.
    ASSERT_TRUE(QFile::setPermissions(fileOf(u"1"_s), QFileDevice::Permissions(0x6644)));
    ASSERT_EQ(save(u"1"_s), std::nullopt);
    EXPECT_EQ(fileMode(fileOf(u"1"_s)), 0600u);
}

// Two saves of a new account race through the secret store: the one whose key lost the race must not
// write a file the stored key cannot open.
TEST_F(ChatVaultTest, RacingSavesNeverWriteUnderAnotherKey) {
    // While held, calls to the store are recorded but not answered, which lets the test bring both
    // saves to the same step.
    secrets.hold(true);
    ChatDeviceState second = sampleChatState();
    second.token = u"second"_s;
    auto first = outcomeOf(vault.save(u"1"_s, sampleChatState()));
    auto other = outcomeOf(vault.save(u"1"_s, second));
    // Both look the key up before either adds one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return secrets.calls().size() == 2; }));
    // Answers both lookups with "no item", so each save goes on to add a key of its own; those are
    // calls three and four.
    secrets.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return secrets.calls().size() == 4; }));
    // Holding has to end here, or the lookup made by the final load would wait for ever.
    secrets.hold(false);
    secrets.release();
    const auto a = QCoro::waitFor(std::move(first));
    const auto b = QCoro::waitFor(std::move(other));
    const int failures =
        int(std::holds_alternative<ChatError>(a)) + int(std::holds_alternative<ChatError>(b));
    // Exactly one save loses. The load that follows shows that the file on disk was sealed under
    // the key that was stored.
    EXPECT_EQ(failures, 1);
    const auto loaded = load(u"1"_s);
    ASSERT_TRUE(std::holds_alternative<ChatDeviceState>(loaded));
}

// A save of the state saved last may reuse its document; any change, even one that keeps every size and
// key, is written from the changed state, and every save seals and writes anew.
TEST_F(ChatVaultTest, EachSaveWritesTheStateAsItIsNow) {
    // Each changed state starts from a fresh sample, so a case differs from the one before it by
    // its own change and by the undoing of the previous one.
    const auto changed = [](auto change) {
        ChatDeviceState state = sampleChatState();
        change(state);
        return state;
    };
    struct Case {
        const char* name;
        ChatDeviceState state;
    };
    // The payload of "1:2" starts with `{"te`, so index 3 turns the e into X and leaves all sizes
    // and keys alone. A check that compared only sizes or keys would miss it and write the old
    // document again.
    const Case cases[] = {
        {"unchanged", sampleChatState()},
        {"a payload of the same size", changed([](ChatDeviceState& s) { s.history[u"1:2"_s][3] = 'X'; })},
        {"an entry more", changed([](ChatDeviceState& s) { s.history.insert(u"1:3"_s, "{}"); })},
        {"the token", changed([](ChatDeviceState& s) { s.token[0] = u'T'; })},
        {"a prekey uploaded", changed([](ChatDeviceState& s) { s.prekeys[u"5"_s].uploaded = false; })},
        {"the user", changed([](ChatDeviceState& s) { s.user = 8; })},
        {"unchanged again", sampleChatState()},
    };
    ChatDeviceState held = sampleChatState();
    ASSERT_EQ(save(u"1"_s, held), std::nullopt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = fileBytes(u"1"_s);
        // The caller's copy shares its data with the one saved before until it changes.
        held = c.state;
        ASSERT_EQ(save(u"1"_s, held), std::nullopt);
        // Holds for the unchanged state too: a document may be reused, but its sealed bytes may
        // not.
        EXPECT_NE(fileBytes(u"1"_s), before) << "sealed again under a new nonce";
        EXPECT_EQ(load(u"1"_s), (std::variant<ChatDeviceState, ChatError>(c.state)));
    }
}

TEST(ChatDeviceStateDocument, WrittenDocumentReadsBackWhateverItsKeys) {
    ChatDeviceState state = sampleChatState();
    for (const QString& key : {u"a\"b"_s, u"c\\d"_s, u"line\nbreak\u0001"_s, u"ключ"_s, u""_s})
        state.history.insert(key, QByteArray("\x00\xff", 2));
    // Read back by both readers, so the escapes that are written are ordinary JSON and not just
    // something fromDocument understands.
    const QByteArray document = state.document();
    EXPECT_EQ(ChatDeviceState::fromDocument(document), state);
    EXPECT_EQ(ChatDeviceState::fromJson(QJsonDocument::fromJson(document).object()), state);
    EXPECT_EQ(ChatDeviceState::fromDocument(ChatDeviceState{}.document()), ChatDeviceState{});
}

TEST(ChatDeviceStateDocument, EveryKeyRequiredWithItsType) {
    const QJsonObject good = sampleChatState().toJson();
    EXPECT_EQ(ChatDeviceState::fromJson(good), sampleChatState());
    struct Case {
        const char* name;
        QString key;
        std::optional<QJsonValue> value; // none: removed
    };
    QJsonObject prekeyWithoutDer = good.value("prekeys").toObject();
    // Replaces the sample's prekey "5" with one that has the other two members, so the missing
    // `der` is the only fault.
    prekeyWithoutDer.insert(u"5"_s, QJsonObject{{"created", 1.0}, {"uploaded", true}});
    // A case with no value removes the member; the others put in a value of the wrong kind. The
    // text `aWQ` is "id" without its `=`, which a lenient base64 decoder would accept, so padding
    // is required here as well.
    const Case cases[] = {
        {"identity", u"identity"_s, std::nullopt},
        {"token", u"token"_s, std::nullopt},
        {"device", u"device"_s, std::nullopt},
        {"user", u"user"_s, std::nullopt},
        {"recovery", u"recovery"_s, std::nullopt},
        {"current", u"current"_s, std::nullopt},
        {"prekeys", u"prekeys"_s, std::nullopt},
        {"history", u"history"_s, std::nullopt},
        {"user as text", u"user"_s, QJsonValue(u"7"_s)},
        {"fractional user", u"user"_s, QJsonValue(7.5)},
        {"token as number", u"token"_s, QJsonValue(1)},
        {"unpadded identity", u"identity"_s, QJsonValue(u"aWQ"_s)},
        {"history entry as number", u"history"_s, QJsonValue(QJsonObject{{"1:2", 3}})},
        {"prekey without der", u"prekeys"_s, QJsonValue(prekeyWithoutDer)},
        {"prekeys as array", u"prekeys"_s, QJsonValue(QJsonArray())},
    };
    for (const Case& c : cases) {
        // Starting from the good object each time leaves one fault per case, so a refusal can have
        // no other cause.
        QJsonObject changed = good;
        if (c.value)
            changed.insert(c.key, *c.value);
        else
            changed.remove(c.key);
        EXPECT_EQ(ChatDeviceState::fromJson(changed), std::nullopt) << c.name;
    }
}
