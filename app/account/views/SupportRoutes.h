#pragma once

#include "AccountAction.h"
#include "NativeAccountStore.h"

#include <QJsonValue>
#include <QList>
#include <QString>

// What the cabinet's support page shows and what its controls do, as plain values of the store's
// fields: the ticket list with the new-ticket form, or one ticket's thread with the reply field.
namespace SupportRoutes {

struct Input {
    qint64 ticket = 0; // 0: the list
    QList<NativeAccountStore::Item> tickets;
    QList<NativeAccountStore::Item> messages;
    QString title;
    qint64 before = 0;
    QString replyDraft;
    QString name, email, subject, message;
    bool busy = false;
};

Input inputOf(const NativeAccountStore& store);

struct Ticket {
    qsizetype index = 0;
    qint64 id = 0;
    QString text;   // "№" + id + " · " + the portal's subject through isolatedName()
    QString status; // the label of the portal's status
    AccountAction open;
    bool enabled = true;
    friend bool operator==(const Ticket&, const Ticket&) = default;
};

struct Message {
    qint64 id = 0;
    QString sender;
    QString body;        // the portal's, unchanged
    QString attachments; // empty: no line
    friend bool operator==(const Message&, const Message&) = default;
};

struct Page {
    QString title;
    bool thread = false;

    // The list.
    QList<Ticket> tickets;
    QString formTitle;
    QString namePlaceholder, emailPlaceholder, subjectPlaceholder, messagePlaceholder;
    QString name, email, subject, message;
    QString sendTitle;
    AccountAction send = AccountAction::of(AccountCall::SendSupport);
    bool sendEnabled = false;

    // The thread.
    QString header; // "№" + id + " · " + the portal's subject through isolatedName()
    QString backTitle;
    AccountAction back = AccountAction::of(AccountCall::OpenSupport, qint64(0));
    bool backEnabled = true;
    bool olderShown = false;
    QString olderTitle;
    AccountAction older = AccountAction::of(AccountCall::OlderSupport);
    bool olderEnabled = true;
    QList<Message> messages;
    QString replyPlaceholder;
    QString replyDraft;
    QString replyTitle;
    AccountAction reply = AccountAction::of(AccountCall::ReplySupport);
    bool replyEnabled = false;

    friend bool operator==(const Page&, const Page&) = default;
};

Page page(const Input& input);

// A new ticket needs five characters beside the blanks and line breaks at its ends.
bool sendEnabled(const QString& message, bool busy);
// A reply needs something beside blanks and line breaks.
bool replyEnabled(const QString& draft, bool busy);
// The label of a ticket's "status".
QString statusLabel(const QString& status);
// Who wrote a message, from its "direction".
QString sender(const QString& direction);
// The attachment line of a message's "files": only for a non-empty array of objects.
QString attachments(const QJsonValue& files);

} // namespace SupportRoutes
