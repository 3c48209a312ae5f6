/*
 * Keeps each account's device state in an encrypted file whose key lives in the secret store. Both
 * load() and save() work out the path, obtain the key, and then hand the file work to a worker as
 * a lambda holding its own copies. Whether the file already exists decides if a key may be
 * created, so that check has to come before key().
 */
#include "ChatVault.h"

#include "AtomicFile.h"
#include "ChatFailure.h"
#include "FileFailure.h"
#include "NativeChatCrypto.h"
#include "OnWorker.h"
#include "SecretStore.h"
#include "Sha256.h"
#include "Translation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <utility>

namespace {

// A stored key of any other length is treated as unreadable.
constexpr qsizetype keyBytes = 32;
using NativeChatCrypto::nonceBytes;
using NativeChatCrypto::tagBytes;

[[noreturn]] void fileFailure(const QString& text) {
    throw FileFailure{text};
}

// Makes every missing folder of `path` with 0700; existing ones keep their modes.
void makeFolders(const QString& path) {
    // Works on the absolute path from the root down: "/a/b" tries "/a", then "/a/b".
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    QString partial;
    for (const QString& part : absolute.split(u'/', Qt::SkipEmptyParts)) {
        partial += u'/' + part;
        const QByteArray local = QFile::encodeName(partial);
        if (::mkdir(local.constData(), 0700) != 0 && errno != EEXIST)
            fileFailure(QString::fromLocal8Bit(std::strerror(errno)));
    }
    // mkdir() also reports EEXIST for a plain file, so the finished path is checked to be a
    // folder.
    if (!QFileInfo(absolute).isDir())
        fileFailure(QString::fromLocal8Bit(std::strerror(ENOTDIR)));
}

ChatFailure storeRefused() {
    return ChatFailure(0, L(QStringLiteral("Не удалось сохранить ключи чата.")));
}

ChatFailure storeUnreadable() {
    return ChatFailure(
        0, L(QStringLiteral("Не удалось открыть ключи чата в хранилище ключей. Данные сохранены.")));
}

} // namespace

ChatVault::ChatVault(SecretStore& secrets, QString root)
    : secrets_(secrets)
    , root_(std::move(root)) {}

QString ChatVault::defaultRoot() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/VelmoraVPN/NativeChat");
}

QString ChatVault::file(const QString& owner) const {
    makeFolders(root_);
    // The owner enters the path only as a hash, so a slash or dots in it cannot lead to another
    // folder.
    return root_ + u'/' + Sha256::of(owner.toUtf8()) + QStringLiteral(".bin");
}

QCoro::Task<QByteArray> ChatVault::key(QString owner, bool create) {
    const SecretStore::Lookup found = co_await secrets_.find(service, owner);
    if (found.status == SecretStore::Status::Ok && found.data.size() == keyBytes)
        co_return found.data;
    // Also reached by a key of the wrong length, even with `create`: only a definite NotFound
    // allows a new key, so an existing entry is not replaced after a passing error.
    if (found.status != SecretStore::Status::NotFound || !create)
        throw storeUnreadable();
    const QByteArray fresh = NativeChatCrypto::randomBytes(keyBytes);
    // The key is handed out only once the store has accepted it; otherwise a file could be sealed
    // under a key nobody can find again.
    const SecretStore::Status added = co_await secrets_.add(service, owner, fresh);
    if (added != SecretStore::Status::Ok)
        throw storeRefused();
    co_return fresh;
}

QCoro::Task<ChatDeviceState> ChatVault::load(QString owner) {
    const QString path = file(owner);
    if (!QFileInfo::exists(path))
        co_return ChatDeviceState{};
    // With a file present, a missing key is an error: a fresh one could not open it.
    const QByteArray vaultKey = co_await key(owner, false);
    auto read = [path, vaultKey] {
        QFile input(path);
        if (!input.open(QIODevice::ReadOnly))
            fileFailure(input.errorString());
        QByteArray box = input.readAll();
        // readAll() can return part of the file on an error, so the error state is checked before
        // decryption.
        if (input.error() != QFileDevice::NoError)
            fileFailure(input.errorString());
        std::optional<ChatDeviceState> state =
            ChatDeviceState::fromDocument(NativeChatCrypto::openIvInPlace(vaultKey, box));
        // The box opened, but its content is not a valid state document.
        if (!state)
            ChatCryptoFailure::invalid();
        return *std::move(state);
    };
    co_return co_await onWorker(read);
}

QCoro::Task<> ChatVault::save(QString owner, ChatDeviceState state) {
    const QString path = file(owner);
    const bool exists = QFileInfo::exists(path);
    // A new key only while the account has no file: a file under a lost key stays as it is.
    const QByteArray vaultKey = co_await key(owner, !exists);
    auto write = [path, vaultKey, state = std::move(state)] {
        // The document is written once, into the buffer that goes to disk, and sealed where it stands.
        QByteArray box = state.framedDocument(nonceBytes, tagBytes);
        // The box is nonceBytes of room, the document, then tagBytes of room; this view covers the
        // middle part. It points into `box`, so `box` must stay unshared: with a second copy
        // alive, box.data() below would detach and the view would stay on the old buffer.
        const QByteArrayView document(box.constData() + nonceBytes, box.size() - nonceBytes - tagBytes);
        NativeChatCrypto::sealIvInto(vaultKey, document, box.data());
        QString error;
        if (!AtomicFile::write(path, box, 0600, &error))
            fileFailure(error);
        // chmod() is not subject to the umask, so a save that returns leaves the mode at exactly
        // 0600.
        if (::chmod(QFile::encodeName(path).constData(), 0600) != 0)
            fileFailure(QString::fromLocal8Bit(std::strerror(errno)));
    };
    co_await onWorker(std::move(write));
}
