#pragma once

#include "ChatDeviceState.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

class SecretStore;

// The per-account device-state file and its key. The state is sealed with a 256-bit key held in the
// desktop's secret store (service "ru.velmorahub.nativechat.v1", account = the owner) and written to
// "<root>/<sha256 of the owner>.bin". A file is never written under a key other than the stored one, and
// a missing secret store is an error, never a reason to keep a key in a plain file.
//
// Operations suspend for the secret store and run the file work on a worker, so the main thread never
// waits for either; their steps keep the order of the synchronous design. Failures: ChatFailure (code 0)
// for the secret store, FileFailure for the file system, ChatCryptoFailure for a file that does not open.
class ChatVault {
public:
    static inline const QString service = QStringLiteral("ru.velmorahub.nativechat.v1");

    ChatVault(SecretStore& secrets, QString root);

    // "$XDG_DATA_HOME/VelmoraVPN/NativeChat".
    static QString defaultRoot();

    // The account's file, its folders made (0700) where missing; throws FileFailure.
    QString file(const QString& owner) const;
    // The vault key; with `create`, a missing one is made and added.
    QCoro::Task<QByteArray> key(QString owner, bool create);
    // The empty state when the account has no file (the secret store is not asked).
    QCoro::Task<ChatDeviceState> load(QString owner);
    QCoro::Task<> save(QString owner, ChatDeviceState state);

private:
    SecretStore& secrets_;
    const QString root_;
};
