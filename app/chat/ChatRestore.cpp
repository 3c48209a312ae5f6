/*
 * Fetches the encrypted history backup, opens it with a recovery code and merges it into the local
 * message cache. The code comes from the user's dialog or, through loadChats, from the saved
 * state; both ways end in restoreCode.
 */
#include "ChatFailure.h"
#include "ChatHistoryBackup.h"
#include "Dialogs.h"
#include "NativeChatCrypto.h"
#include "NativeChatStore.h"
#include "Translation.h"

QCoro::Task<> NativeChatStore::restore() {
    DialogRequest request;
    request.message = L(QStringLiteral("Ключ восстановления истории"));
    request.informativeText = L(QStringLiteral("Ключ сохранится на этом компьютере для следующих входов."));
    request.buttons = {L(QStringLiteral("Восстановить")), L(QStringLiteral("Отмена"))};
    request.roles = {DialogRequest::Role::Accept, DialogRequest::Role::Cancel};
    DialogRequest::Field field;
    field.masked = true;
    field.size = QSize(320, 24);
    request.fields = {field};
    request.accessorySize = QSize(320, 24);
    const DialogAnswer answer = services_.dialogs.run(request, *this);
    // Button 0 is the accepting one, first in the list above; any other answer changes nothing.
    if (answer.button != 0 || answer.texts.isEmpty())
        co_return;
    const QString code = answer.texts.first();
    QCoro::Task<> run = perform([this, code] { return restoreAndReload(code); });
    co_await std::move(run);
}

QCoro::Task<> NativeChatStore::restoreAndReload(QString code) {
    try {
        QCoro::Task<> restoring = restoreCode(code);
        co_await std::move(restoring);
    } catch (const ChatCryptoFailure&) {
        // The crypto layer has no words for a code that does not open the backup.
        throw ChatFailure(400, L(QStringLiteral("Ключ восстановления не подходит.")));
    }
    // Reloaded so that rows without a readable payload pick up the restored texts.
    co_await loadMessages();
}

// Signs in first because the download needs state_.token. A wrong code makes openHistory throw
// before the state is touched.
QCoro::Task<> NativeChatStore::restoreCode(QString code) {
    QCoro::Task<> signIn = ensure();
    co_await std::move(signIn);
    const AccountGuard guard = accountGuard();
    QCoro::Task<Reply> download = raw(QStringLiteral("/api/backup"), QStringLiteral("GET"), std::nullopt,
                                      QStringLiteral("application/json"), state_.token);
    const Reply backup = co_await std::move(download);
    requireAccount(guard);
    if (backup.status != 200)
        throw ChatFailure(backup.status, L(QStringLiteral("Копия истории недоступна.")));
    const QMap<QString, QByteArray> entries =
        ChatHistoryBackup::entries(NativeChatCrypto::openHistory(code, backup.body));
    // Entries already on this device win, so a backup older than an edit does not bring the old
    // text back.
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
        if (!state_.history.contains(it.key()))
            state_.history.insert(it.key(), it.value());
    // Kept only after it has opened the backup, since loadChats uses the saved code again without
    // asking.
    state_.recovery = code;
    co_await persist();
    requireAccount(guard);
    note.set(L(QStringLiteral("История восстановлена. Ключ сохранён на этом компьютере.")));
}
