/*
 * Turns the store's state into the plain values the support page draws. inputOf() copies the
 * needed fields into an Input, and page() works from that copy alone, so the same Input gives the
 * same Page. Ticket 0 selects the list with the new-ticket form and another id selects the thread;
 * the fields of the half not chosen keep their defaults. The rules for buttons, labels and
 * attachments are separate functions that page() draws on.
 */
#include "SupportRoutes.h"

#include "IsolatedName.h"
#include "TextRules.h"
#include "Translation.h"

#include <QJsonArray>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace SupportRoutes {

namespace {

constexpr qsizetype minProblemCharacters = 5;

// Shared by the list rows and the thread header, so a ticket reads the same in both. Only the
// subject goes through isolatedName(): id 12 gives "№12 · " followed by the isolated subject.
QString numbered(qint64 id, const QString& subject) {
    return u"№"_s + QString::number(id) + u" · "_s + isolatedName(subject);
}

} // namespace

Input inputOf(const NativeAccountStore& store) {
    Input input;
    input.ticket = store.supportTicket();
    input.tickets = store.supportTickets();
    input.messages = store.supportMessages();
    input.title = store.supportTitle();
    input.before = store.supportBefore();
    input.replyDraft = store.replyDraft();
    input.name = store.name();
    input.email = store.email();
    input.subject = store.subject();
    input.message = store.message();
    input.busy = store.busy();
    return input;
}

// Trimming comes before counting: "  help  " counts as 4 and keeps the button off, "helps" counts
// as 5 and turns it on. While busy it stays off whatever the text.
bool sendEnabled(const QString& message, bool busy) {
    return !busy && TextRules::characterCount(TextRules::trimmed(message)) >= minProblemCharacters;
}

bool replyEnabled(const QString& draft, bool busy) {
    return !busy && !TextRules::trimmed(draft).isEmpty();
}

QString statusLabel(const QString& status) {
    if (status == u"answered")
        return L(u"Есть ответ"_s);
    if (status == u"closed")
        return L(u"Закрыто"_s);
    return L(u"В работе"_s); // "new", and whatever else the portal sends
}

// Whatever is not "out", the empty string included, counts as the user. page() relies on that when
// it calls sender({}) for the user's label.
QString sender(const QString& direction) {
    return direction == u"out" ? L(u"Поддержка"_s) : L(u"Вы"_s);
}

QString attachments(const QJsonValue& files) {
    const QJsonArray list = files.toArray();
    // A single entry that is not an object drops the whole line instead of lowering the count: two
    // objects give a count of 2, an object and a number give no line.
    if (!files.isArray() || list.isEmpty() ||
        !std::ranges::all_of(list, [](const QJsonValue& file) { return file.isObject(); }))
        return {};
    return L(u"Вложений: "_s + QString::number(list.size()));
}

Page page(const Input& input) {
    const auto t = &NativeAccountStore::t;
    Page shown;
    shown.title = L(u"Мои обращения"_s);
    shown.thread = input.ticket != 0;
    if (!shown.thread) {
        // The index is the list's size before the append, so rows are numbered from 0 in the
        // store's order. A busy store disables each row.
        for (const NativeAccountStore::Item& row : input.tickets)
            shown.tickets.append({shown.tickets.size(), row.id, numbered(row.id, t(row.value, u"subject"_s)),
                                  statusLabel(t(row.value, u"status"_s)),
                                  AccountAction::of(AccountCall::OpenSupport, row.id), !input.busy});
        shown.formTitle = L(u"Написать в поддержку"_s);
        shown.namePlaceholder = L(u"Имя"_s);
        shown.emailPlaceholder = L(u"Почта для ответа — необязательно"_s);
        shown.subjectPlaceholder = L(u"Тема"_s);
        shown.messagePlaceholder = L(u"Что случилось?"_s);
        shown.name = input.name;
        shown.email = input.email;
        shown.subject = input.subject;
        shown.message = input.message;
        shown.sendTitle = L(u"Отправить обращение"_s);
        shown.sendEnabled = sendEnabled(input.message, input.busy);
        return shown;
    }
    shown.header = numbered(input.ticket, input.title);
    shown.backTitle = L(u"Все обращения"_s);
    shown.backEnabled = !input.busy;
    // A `before` of 0 means there is no older page to ask for, and the button is hidden rather
    // than disabled.
    shown.olderShown = input.before >= 1;
    shown.olderTitle = L(u"Предыдущие сообщения"_s);
    shown.olderEnabled = !input.busy;
    // The two senders are asked for once, not once per message of a long thread.
    const QString support = sender(u"out"_s), user = sender({});
    shown.messages.reserve(input.messages.size());
    // The comparison with "out" repeats the rule in sender(), so a change to the directions there
    // has to be made here too.
    for (const NativeAccountStore::Item& row : input.messages)
        shown.messages.append({row.id, t(row.value, u"direction"_s) == u"out" ? support : user,
                               t(row.value, u"body"_s), attachments(row.value.value(u"files"))});
    shown.replyPlaceholder = L(u"Ответить"_s);
    shown.replyDraft = input.replyDraft;
    shown.replyTitle = L(u"Отправить сообщение"_s);
    shown.replyEnabled = replyEnabled(input.replyDraft, input.busy);
    return shown;
}

} // namespace SupportRoutes
