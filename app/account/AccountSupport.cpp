// Support tickets: the list, one ticket with its older pages, replies and new tickets.
#include "NativeAccountStore.h"
#include "SentDraft.h"
#include "TextRules.h"
#include "Translation.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace {

// Both limits are applied to the trimmed text: the upper one to replies, the lower one to new
// tickets.
constexpr qsizetype maxReplyCharacters = 8000;
constexpr qsizetype minProblemCharacters = 5;

QString ticketPath(qint64 id) {
    return u"/api/miniapp/support/tickets/"_s + QString::number(id);
}

} // namespace

// `supportTicket` decides what is loaded: 0 gives the ticket list, another value that ticket's
// thread. It does not take the busy guard, because its callers already run inside `run`.
QCoro::Task<> NativeAccountStore::supportReload() {
    const qint64 ticket = supportTicket();
    if (ticket == 0) {
        const QJsonObject reply = co_await call(u"/api/miniapp/support/tickets"_s, u"GET"_s);
        supportTickets.set(rows(reply, u"tickets"_s));
        co_return;
    }
    const QJsonObject reply = co_await call(ticketPath(ticket), u"GET"_s);
    // The whole thread is replaced, so older pages loaded before are dropped. The cursor has to be
    // replaced with it, or the next older page would leave a gap.
    supportMessages.set(rows(reply, u"messages"_s));
    supportBefore.set(n(reply, u"next_before"_s));
    supportTitle.set(t(reply.value(u"ticket").toObject(), u"subject"_s));
}

QCoro::Task<> NativeAccountStore::openSupport(qint64 id) {
    return run([this, id] { return openSupportSteps(id); });
}

QCoro::Task<> NativeAccountStore::openSupportSteps(qint64 id) {
    // Another ticket's thread must not stay under this one's number: if its load fails, a later page or
    // reply would mix the two tickets.
    if (id != 0 && id != supportTicket()) {
        supportMessages.set({});
        supportTitle.set({});
        supportBefore.set(0);
    }
    // Set before the load, because supportReload reads the ticket from here. If the load fails the
    // ticket stays chosen, and `load` can try it again.
    supportTicket.set(id);
    // The draft goes even when the same ticket is opened again.
    replyDraft.set({});
    co_await supportReload();
}

QCoro::Task<> NativeAccountStore::olderSupport() {
    return run([this] { return olderSupportSteps(); });
}

// Both values are read before the request, so path and cursor belong to the same thread. The list
// ticket 0 or a spent cursor ends it without a request.
QCoro::Task<> NativeAccountStore::olderSupportSteps() {
    const qint64 ticket = supportTicket();
    const qint64 before = supportBefore();
    if (ticket <= 0 || before <= 0)
        co_return;
    const QJsonObject reply =
        co_await call(ticketPath(ticket) + u"?before="_s + QString::number(before), u"GET"_s);
    // A page may overlap what is shown: with 5, 6, 7 on screen and a page of 3, 4, 5, only 3 and 4
    // are added, giving 3, 4, 5, 6, 7.
    QSet<qint64> shown;
    for (const Item& message : supportMessages())
        shown.insert(message.id);
    QList<Item> merged;
    for (const Item& message : rows(reply, u"messages"_s))
        if (!shown.contains(message.id))
            merged.append(message);
    // The shown messages go after the page, which keeps the list oldest first.
    merged.append(supportMessages());
    supportMessages.set(merged);
    // A reply without next_before gives 0, which ends the paging.
    supportBefore.set(n(reply, u"next_before"_s));
}

QCoro::Task<> NativeAccountStore::replySupport() {
    return run([this] { return replySupportSteps(); });
}

QCoro::Task<> NativeAccountStore::replySupportSteps() {
    const qint64 ticket = supportTicket();
    // Trimming comes first, so a draft of spaces counts as empty. 8000 characters pass, 8001 do
    // not.
    const QString text = TextRules::trimmed(replyDraft());
    if (ticket <= 0 || text.isEmpty() || TextRules::characterCount(text) > maxReplyCharacters)
        throw Failure(L(u"Введите сообщение до 8000 символов."_s));
    const std::optional<QJsonObject> body = QJsonObject{{u"message"_s, text}};
    co_await call(ticketPath(ticket) + u"/reply"_s, u"POST"_s, body);
    // Reached only after the portal accepted the reply, so a failed send keeps the draft. The sent
    // text is passed along because the field can change during the request.
    SentDraft::clear(replyDraft, text);
    co_await supportReload();
    note.set(L(u"Сообщение отправлено."_s));
}

QCoro::Task<> NativeAccountStore::sendSupport() {
    return run([this] { return sendSupportSteps(); });
}

QCoro::Task<> NativeAccountStore::sendSupportSteps() {
    const QString text = TextRules::trimmed(message());
    // Surrounding spaces do not count towards the five characters.
    if (TextRules::characterCount(text) < minProblemCharacters)
        throw Failure(L(u"Опишите проблему хотя бы в пяти символах."_s));
    // Name, e-mail and subject go as typed.
    const std::optional<QJsonObject> body = QJsonObject{
        {u"name"_s, name()}, {u"email"_s, email()}, {u"subject"_s, subject()}, {u"message"_s, text}};
    const QJsonObject reply = co_await call(u"/api/miniapp/support/ticket"_s, u"POST"_s, body);
    // Here "ticket" is the new ticket's number; in a thread's reply the same key holds an object.
    const qint64 id = n(reply, u"ticket"_s);
    if (id < 1)
        throw Failure(L(
            u"Не удалось подтвердить создание обращения. Проверьте ответ в боте перед повторной отправкой."_s));
    // Comes after the number check, so an unconfirmed ticket leaves the typed message in the form.
    SentDraft::clear(message, text);
    note.set(L(u"Обращение №"_s + QString::number(id) +
               u" отправлено. Ответ придёт в Telegram или на указанную почту."_s));
}
