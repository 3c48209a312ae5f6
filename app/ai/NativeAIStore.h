#pragma once

#include "AccountGuard.h"
#include "ObservableModel.h"
#include "Published.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <array>
#include <optional>
#include <qcoro/qcorotask.h>

// The AI chat of one account generation: the chosen model, its chats on the portal, the open chat's
// messages, the composer and the requests left. Views read the published fields, write `model`,
// `draft` and `deleting`, and start the operations without waiting for them. A reply that arrives after
// a sign-out or another sign-in changes nothing. Main thread.
class NativeAIStore : public ObservableModel {
    Q_OBJECT
public:
    struct Model {
        QString id; // the key sent to the portal
        QString name;
    };
    struct Chat {
        qint64 id = 0;
        QString title;
        bool operator==(const Chat&) const = default;
    };
    struct Message {
        QUuid id; // fresh for every message made, also on every reload
        QString text;
        bool mine = false;
    };
    // A failed call, with the text for `note`.
    struct AIError : std::exception {
        explicit AIError(QString text)
            : text(std::move(text)) {}
        const char* what() const noexcept override { return "NativeAIStore::AIError"; }
        QString text;
    };

    // The selectable models; the first is the default of every AI store.
    static const std::array<Model, 4> models;

    explicit NativeAIStore(PortalAccount& account, QObject* parent = nullptr);

    Published<QString> model{this, models.front().id};
    Published<QList<Chat>> chats{this, {}};
    Published<QList<Message>> messages{this, {}}; // oldest first
    Published<QString> draft{this, {}};
    Published<QString> note{this, {}};
    Published<QString> balance{this, {}};
    Published<bool> busy{this, false};                           // a delete or a send runs
    Published<std::optional<Chat>> deleting{this, std::nullopt}; // the view's confirmation only
    Published<qint64> selected{this, 0};                         // 0: the next send starts a chat

    qint64 generation() const { return guard_.generation(); }

    // Reloads the requests left and the chat list of the chosen model.
    QCoro::Task<> refresh();
    // Closes the open chat, so that the next send starts a new one.
    void newChat();
    // Run after every change of `model`.
    QCoro::Task<> changeModel();
    // Loads the messages of chat `id`.
    QCoro::Task<> open(qint64 id);
    QCoro::Task<> deleteChat(Chat chat);
    // Sends the trimmed composer text as a question.
    QCoro::Task<> send();

private:
    // One portal request under `guard`; the reply object, or AIError. Reads nothing of the store, which
    // may be gone when the reply arrives.
    static QCoro::Task<QJsonObject> call(AccountGuard guard, QString path, QString method,
                                         std::optional<QJsonObject> body = std::nullopt);
    // GETs `paths` in turn: their replies, or nothing when one failed (its text becomes `note`) or when
    // the account or the revision moved from `rev` meanwhile.
    QCoro::Task<std::optional<QList<QJsonObject>>> fetch(QStringList paths, qint64 rev);
    static QString failureText(int status, const std::optional<QJsonObject>& reply);
    static QString chatPath(qint64 id);
    QString modelQuery() const;

    // `note` := `text` while the store still serves its account signed in.
    void noteFailure(const AccountGuard& guard, const QString& text);
    // Ends a busy action that `failure` stopped: its text as the note, `busy` cleared. Only while the
    // store lives.
    bool endedBy(const AccountGuard& guard, const std::optional<QString>& failure);

    const AccountGuard guard_;
    qint64 revision_ = 0; // raised by newChat() and open(), so their late predecessors' replies drop
};
