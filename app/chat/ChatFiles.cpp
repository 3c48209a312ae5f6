/*
 * Encrypts and uploads a picked file, and downloads, decrypts and saves a received one. attachFile
 * first tries uploadWhileSealing, which encrypts on a worker while the request runs; when that
 * gives nothing, uploadSealedWhole reads the whole file and then sends it. The server's file_id
 * goes with the key and nonce into the message payload, and saveDownload later takes the same
 * three from it. The account is checked again after a transfer, before its result is used.
 */
#include "AtomicFile.h"
#include "ChatFailure.h"
#include "FileChooser.h"
#include "FileFailure.h"
#include "HttpTransport.h"
#include "NativeChatCrypto.h"
#include "NativeChatStore.h"
#include "OnWorker.h"
#include "ProposedSaveName.h"
#include "SealedUpload.h"
#include "Translation.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <algorithm>

namespace {

constexpr qint64 fileLimit = 20971520; // 20 MiB

ChatFailure tooLarge() {
    return ChatFailure(413, L(QStringLiteral("Файл больше 20 МБ.")));
}

struct SealedFile {
    QByteArray box;  // ciphertext ‖ tag
    qint64 size = 0; // of the plaintext
};

// The file encrypted piece by piece as it is read, each piece where it lies while it is in the cache;
// nothing for a file over the limit, known after reading at most one byte past it.
std::optional<SealedFile> readSealed(const QString& path, const QByteArray& key, const QByteArray& nonce) {
    constexpr qint64 piece = 256 * 1024;
    constexpr qsizetype tagBytes = NativeChatCrypto::PieceSealer::tagBytes;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw FileFailure{file.errorString()};
    NativeChatCrypto::PieceSealer sealer(key, nonce);
    // Room for the expected size plus the tag: a 1000-byte file starts with 1000 + tagBytes, and a
    // reported size over the limit is cut to one byte past it.
    QByteArray box(std::clamp<qint64>(file.size(), 0, fileLimit + 1) + tagBytes, Qt::Uninitialized);
    qint64 size = 0;
    while (size <= fileLimit) {
        // A file that grew since its size was read gets room up to one byte past the limit.
        if (box.size() - tagBytes == size)
            box.resize(std::min<qint64>(size * 2 + piece, fileLimit + 1) + tagBytes);
        // Taken anew in each round, since resize can move the buffer.
        char* at = box.data() + size;
        // There is at least one byte of room here, so a result of 0 means the end of the file. For
        // 1000 bytes the first read fills the box, the box grows, and the second read returns 0.
        const qint64 read = file.read(at, std::min<qint64>(piece, box.size() - tagBytes - size));
        if (read < 0)
            throw FileFailure{file.errorString()};
        if (read == 0)
            break;
        sealer.update(at, at, read);
        size += read;
    }
    if (size > fileLimit)
        return std::nullopt;
    // Drops the spare room, so the tag lands directly behind the ciphertext.
    box.resize(size + tagBytes);
    sealer.finish(box.data() + size);
    return SealedFile{box, size};
}

} // namespace

QCoro::Task<> NativeChatStore::attach() {
    const QStringList chosen = services_.files.choose(false);
    if (chosen.isEmpty())
        co_return;
    const QString path = chosen.first();
    QCoro::Task<> run = perform([this, path] { return attachFile(path); });
    co_await std::move(run);
}

QCoro::Task<> NativeChatStore::attachFile(QString path) {
    // The payload goes to the chat of the pick, even when another one is opened during the upload.
    const qint64 chat = selectedChat();
    const QFileInfo info(path);
    if (info.exists() && info.size() > fileLimit)
        throw tooLarge();
    QCoro::Task<> signIn = ensure();
    co_await std::move(signIn);
    const AccountGuard guard = accountGuard();
    const QByteArray key = NativeChatCrypto::randomBytes(32);
    const QByteArray nonce = NativeChatCrypto::randomBytes(12);

    QCoro::Task<std::optional<Upload>> streaming = uploadWhileSealing(info, key, nonce);
    std::optional<Upload> upload = co_await std::move(streaming);
    requireAccount(guard);
    if (!upload) {
        QCoro::Task<Upload> whole = uploadSealedWhole(path, key, nonce);
        upload = co_await std::move(whole);
    }
    const QJsonObject reply = parse(upload->reply);
    requireAccount(guard);

    // Whoever saves the file needs this key and iv to decrypt it, and base64 lets the bytes travel
    // as JSON text.
    const QJsonObject payload{
        {QStringLiteral("type"), QStringLiteral("file")},
        {QStringLiteral("file_id"), text(reply, QStringLiteral("file_id"), QString())},
        {QStringLiteral("key"), QString::fromLatin1(key.toBase64())},
        {QStringLiteral("iv"), QString::fromLatin1(nonce.toBase64())},
        {QStringLiteral("name"), info.fileName()},
        {QStringLiteral("mime"), QStringLiteral("application/octet-stream")},
        {QStringLiteral("size"), double(upload->size)},
    };
    QCoro::Task<> sending = sendPayload(chat, payload);
    co_await std::move(sending);
    co_await loadMessages();
}

QCoro::Task<std::optional<NativeChatStore::Upload>>
NativeChatStore::uploadWhileSealing(QFileInfo info, QByteArray key, QByteArray nonce) {
    // A file the file system gives no size for (a pipe, a system file) is read whole first.
    if (!info.isFile() || info.size() <= 0)
        co_return std::nullopt;
    // Shared by the worker, the request body and the scope guard, so it lives until the last of
    // them lets go.
    const std::shared_ptr<SealedUpload> sealing =
        SealedUpload::make(info.filePath(), info.size(), key, nonce);
    // Also when the store goes away meanwhile: nobody needs the rest of the file then.
    const auto stopSealing = qScopeGuard([sealing] { sealing->cancel(); });
    auto work = [sealing] { return sealing->seal(); };
    // Started before the upload and awaited after it, so encryption and sending overlap; awaiting
    // it here would hold the request back until the whole file is sealed.
    QCoro::Task<SealedUpload::Outcome> sealed = onWorker(work);

    HttpRequest carrier;
    carrier.uploadDevice = [sealing] { return sealing->openBody(); };
    std::optional<Reply> reply;
    std::exception_ptr failure;
    try {
        QCoro::Task<Reply> uploading =
            rawCarrying(QStringLiteral("/api/files"), QStringLiteral("POST"), carrier,
                        QStringLiteral("application/octet-stream"), state_.token);
        reply = co_await std::move(uploading);
    } catch (...) {
        // C++ allows no co_await in a handler, and the worker must still be awaited, so the
        // exception is carried out of it. cancel tells the worker to stop, since its output has no
        // reader now.
        failure = std::current_exception();
        sealing->cancel();
    }
    // The file's own trouble is what cut the request short, if it had any.
    switch (co_await std::move(sealed)) {
    case SealedUpload::Outcome::SizeChanged:
        co_return std::nullopt; // read again whole, which also tells a file grown past the limit
    case SealedUpload::Outcome::Failed:
        throw FileFailure{sealing->error()};
    // Neither outcome names trouble with the file, so the request's own result decides below.
    case SealedUpload::Outcome::Sealed:
    case SealedUpload::Outcome::Cancelled:
        break;
    }
    if (failure)
        std::rethrow_exception(failure);
    // reply is set here: the try block either filled it or left a failure, which was rethrown
    // above.
    co_return Upload{*reply, sealing->plaintextSize()};
}

QCoro::Task<NativeChatStore::Upload> NativeChatStore::uploadSealedWhole(QString path, QByteArray key,
                                                                        QByteArray nonce) {
    const AccountGuard guard = accountGuard();
    // Captures copies and not the store, because it runs on a worker while the store may change or
    // go away.
    auto reading = [path, key, nonce] { return readSealed(path, key, nonce); };
    const std::optional<SealedFile> read = co_await onWorker(reading);
    // Checked before state_.token is read, so one account's file is not sent with another's token.
    requireAccount(guard);
    if (!read)
        throw tooLarge();
    QCoro::Task<Reply> uploading = raw(QStringLiteral("/api/files"), QStringLiteral("POST"), read->box,
                                       QStringLiteral("application/octet-stream"), state_.token);
    const Reply reply = co_await std::move(uploading);
    co_return Upload{reply, read->size};
}

QString NativeChatStore::proposedName(const QJsonObject& payload) {
    return proposedSaveName(text(payload, QStringLiteral("name"), QString()));
}

QCoro::Task<> NativeChatStore::saveFile(QJsonObject payload) {
    const std::optional<QString> target = services_.files.chooseSavePath(proposedName(payload));
    if (!target)
        co_return;
    const QString chosen = *target;
    QCoro::Task<> run = perform([this, payload, chosen] { return saveDownload(payload, chosen); });
    co_await std::move(run);
}

QCoro::Task<> NativeChatStore::saveDownload(QJsonObject payload, QString target) {
    QCoro::Task<> signIn = ensure();
    co_await std::move(signIn);
    const AccountGuard guard = accountGuard();
    QCoro::Task<Reply> downloading =
        raw(QStringLiteral("/api/files/") + text(payload, QStringLiteral("file_id"), QString()),
            QStringLiteral("GET"), std::nullopt, QStringLiteral("application/json"), state_.token);
    const Reply download = co_await std::move(downloading);
    requireAccount(guard);
    // raw hands back replies of other statuses too, so a 404 becomes a ChatFailure with code 404
    // here and its body is never decrypted.
    if (download.status != 200)
        throw ChatFailure(download.status, L(QStringLiteral("Файл недоступен.")));
    const QByteArray key = NativeChatCrypto::bytes(text(payload, QStringLiteral("key"), QString()));
    const QByteArray nonce = NativeChatCrypto::bytes(text(payload, QStringLiteral("iv"), QString()));
    // Decrypted in full before anything is written: if this throws, the target file is left alone.
    const QByteArray plaintext = NativeChatCrypto::decrypt(key, nonce, download.body);
    requireAccount(guard);
    auto writing = [target, plaintext] {
        QString error;
        if (!AtomicFile::write(target, plaintext, 0644, &error))
            throw FileFailure{error};
    };
    co_await onWorker(writing);
}

QCoro::Task<QByteArray> NativeChatStore::media(QString id) {
    // The id becomes part of the path, so the whole string must be 32 lowercase hex digits; a
    // slash, an uppercase letter or a 33rd character is refused before a request. \z, unlike $,
    // also refuses a trailing newline.
    static const QRegularExpression rule(QStringLiteral("\\A[a-f0-9]{32}\\z"));
    if (!rule.match(id).hasMatch())
        throw ChatFailure(400, L(QStringLiteral("Некорректное вложение.")));
    // Media are public: signed out, the read goes without a token and no account to guard.
    const bool signedIn = authenticated();
    const AccountGuard guard(this, account_);
    // signedIn was read once, so the token sent and the account check below follow the same answer
    // even if the user signs in meanwhile.
    QCoro::Task<Reply> reading =
        raw(QStringLiteral("/api/social/media/") + id, QStringLiteral("GET"), std::nullopt,
            QStringLiteral("application/json"), signedIn ? state_.token : QString());
    const Reply reply = co_await std::move(reading);
    if (signedIn)
        requireAccount(guard);
    if (reply.status != 200)
        throw ChatFailure(reply.status, L(QStringLiteral("Вложение недоступно.")));
    co_return reply.body;
}
