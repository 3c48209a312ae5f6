#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class QLocalServer;

// One running application per user. A later start hands the addresses it was opened with (login deep
// links) to the first over a local socket in the user's runtime folder, and ends. Only the same user
// may hand anything over: a stranger's link could otherwise sign this user into the stranger's account.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // One address per line, at most this long.
    static constexpr qsizetype maxLineBytes = 4096;

    // The socket of the instance that keeps its configuration in `configFolder`, in the user's runtime
    // folder (when XDG_RUNTIME_DIR is unset or not the user's own, a folder "velmorahub-<uid>" of the
    // user's in the temporary folder, made on the way): another configuration folder is another
    // instance.
    static QString socketPathFor(const QString& configFolder);

    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands `urls` to the instance that listens at `socketPath`; true when one took them, and this
    // process should then end. Hands nothing, and says why in the log, when the socket's folder is not
    // this user's alone or the listener is another user.
    static bool handOff(const QString& socketPath, const QStringList& urls);

    // Becomes the listening instance, owner-only, replacing a socket that nobody answers on or that
    // another user answers on; false in a folder that is not this user's alone.
    bool listen();

signals:
    // An address handed over by a later start.
    void urlReceived(const QUrl& url);
    // A later start has handed over all it had (perhaps nothing): the user wants this instance's window.
    void activationRequested();

private:
    void accept();

    const QString socketPath_;
    QLocalServer* server_ = nullptr;
};
