// The support page as a value of the store's fields: when sending and replying may start, the ticket and
// message tables, the older-page row and what busy disables; then its texts in an English run.
#include "SupportRoutes.h"

#include "CabinetSamples.h"
#include "Translation.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using SupportRoutes::Page;

namespace {

// The id is taken from the object itself, so a test names it once: {"id", 12} becomes an item with
// id 12 and the whole object as its value.
NativeAccountStore::Item row(const QJsonObject& value) {
    return {NativeAccountStore::n(value, u"id"_s), value};
}

// NativeAccountStore::rows takes an object and the key of its array, so the bare sample array is
// wrapped under "rows" first. The samples thus pass through the store's own reading of rows
// instead of being built by hand as in row().
QList<NativeAccountStore::Item> items(const QJsonArray& rows) {
    return NativeAccountStore::rows({{"rows", rows}}, u"rows"_s);
}

// The ticket field keeps its default here, and that is what gives the list with its form: the
// first test expects page() to return thread == false for this input.
SupportRoutes::Input listOf(QList<NativeAccountStore::Item> tickets, bool busy = false) {
    SupportRoutes::Input input;
    input.tickets = std::move(tickets);
    input.busy = busy;
    return input;
}

// A ticket number other than zero turns the page into a conversation. The 5 set here comes back in
// the header as "№5", and the title is a default that a test may replace before calling page().
SupportRoutes::Input threadOf(QList<NativeAccountStore::Item> messages, qint64 before = 0,
                              bool busy = false) {
    SupportRoutes::Input input;
    input.ticket = 5;
    input.title = u"Не подключается"_s;
    input.messages = std::move(messages);
    input.before = before;
    input.busy = busy;
    return input;
}

} // namespace

TEST(SupportRoutes, SendNeedsFiveCharactersAndReplyAnyBesideBlanks) {
    struct Case {
        const char* name;
        QString text;
        bool busy;
        bool send;
        bool reply;
    };
    // The text is judged without its outer blanks. "  abcd \n" is eight code units but leaves four
    // characters, so it is too short to send and long enough to reply. "abcd e" leaves six
    // characters, five of them letters, so it passes whether or not the inner space counts. The
    // blanks-only row includes a line separator and a no-break space, which must count as blanks
    // too.
    const Case cases[] = {
        {"three letters and a space", u"abc "_s, false, false, true},
        {"four letters, a space, a letter", u"abcd e"_s, false, true, true},
        {"four letters among blanks", u"  abcd \n"_s, false, false, true},
        {"blanks and line breaks only", u" \t\n\u2028\u00a0\r\n"_s, false, false, false},
        {"empty", u""_s, false, false, false},
        // Characters as the user sees them: four flags are sixteen code units.
        {"four flags", u"🇷🇺🇷🇺🇷🇺🇷🇺"_s, false, false, true},
        {"five flags", u"🇷🇺🇷🇺🇷🇺🇷🇺🇷🇺"_s, false, true, true},
        {"busy", u"abcd e"_s, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each text goes through both forms, as the message of a new request and below as a reply
        // draft, so one table checks both limits.
        SupportRoutes::Input list = listOf({}, c.busy);
        list.message = c.text;
        const Page form = SupportRoutes::page(list);
        EXPECT_FALSE(form.thread);
        EXPECT_EQ(form.sendEnabled, c.send);
        // The trimming serves the check alone: the page hands the text back with its blanks, or
        // the field would change under the user's typing.
        EXPECT_EQ(form.message, c.text);
        // The action is filled in even when sendEnabled is false, so whoever draws the button has
        // to look at the flag and not at whether an action exists.
        EXPECT_EQ(form.send, AccountAction::of(AccountCall::SendSupport));

        SupportRoutes::Input thread = threadOf({}, 0, c.busy);
        thread.replyDraft = c.text;
        const Page reply = SupportRoutes::page(thread);
        EXPECT_TRUE(reply.thread);
        EXPECT_EQ(reply.replyEnabled, c.reply);
        EXPECT_EQ(reply.replyDraft, c.text);
        EXPECT_EQ(reply.reply, AccountAction::of(AccountCall::ReplySupport));
    }
    // Name, e-mail and subject play no part.
    SupportRoutes::Input named = listOf({});
    // The message stays empty while the three other fields get a text, so a send button enabled by
    // one of them would show up here.
    named.name = named.email = named.subject = u"x"_s;
    EXPECT_FALSE(SupportRoutes::page(named).sendEnabled);
}

TEST(SupportRoutes, TicketsShowNumberSubjectAndStatus) {
    struct Case {
        const char* name;
        QJsonValue status; // undefined: no key
        QString label;
    };
    // Two statuses have a label of their own and must match exactly: "answered" and "closed".
    // "Closed" with a capital, the unknown "pending", a missing key and the number 3 fall back to
    // the same label as "new".
    const Case cases[] = {
        {"new", u"new"_s, u"В работе"_s},         {"answered", u"answered"_s, u"Есть ответ"_s},
        {"closed", u"closed"_s, u"Закрыто"_s},    {"pending", u"pending"_s, u"В работе"_s},
        {"capitals", u"Closed"_s, u"В работе"_s}, {"missing", QJsonValue::Undefined, u"В работе"_s},
        {"a number", 3, u"В работе"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject value{{"id", 12}, {"subject", u"R&D <b>срочно</b>"_s}};
        // An undefined status stands for a row without the key, so the object then holds the id
        // and the subject only.
        if (!c.status.isUndefined())
            value.insert("status", c.status);
        const Page shown = SupportRoutes::page(listOf({row(value)}));
        // The check has to stop the test, because first() on an empty list is not allowed.
        ASSERT_EQ(shown.tickets.size(), 1);
        const SupportRoutes::Ticket& ticket = shown.tickets.first();
        // The ampersand and the tags must come through as they are. Escaping at this stage would
        // turn & into &amp; and show it to the user in a plain text label.
        EXPECT_EQ(ticket.text, u"№12 · R&D <b>срочно</b>"_s) << "the subject as the portal sent it";
        EXPECT_EQ(ticket.status, c.label);
        // The action carries the row's id, 12, and not its place in the list, which is 0 here.
        EXPECT_EQ(ticket.open, AccountAction::of(AccountCall::OpenSupport, qint64(12)));
        EXPECT_TRUE(ticket.enabled);
    }
    // No tickets: the title and the form only.
    const Page empty = SupportRoutes::page(listOf({}));
    // An empty list is no special page: the title and the form's title are still filled in.
    EXPECT_EQ(empty.title, u"Мои обращения"_s);
    EXPECT_TRUE(empty.tickets.isEmpty());
    EXPECT_EQ(empty.formTitle, u"Написать в поддержку"_s);
    // A subject that is no text shows an empty one.
    EXPECT_EQ(SupportRoutes::page(listOf({row({{"id", 3}, {"subject", 7}})})).tickets.first().text,
              u"№3 · "_s);
}

TEST(SupportRoutes, MessagesShowSenderBodyAndAttachmentLine) {
    struct Sender {
        const char* name;
        QJsonValue direction;
        QString sender;
    };
    // The comparison is exact, with regard to case and without trimming. Only "out" is the support
    // side; "OUT", " out", an empty text, a missing key and the boolean true are all shown as the
    // user's own message.
    const Sender senders[] = {
        {"out", u"out"_s, u"Поддержка"_s}, {"OUT", u"OUT"_s, u"Вы"_s},
        {"Out", u"Out"_s, u"Вы"_s},        {"in", u"in"_s, u"Вы"_s},
        {"empty", u""_s, u"Вы"_s},         {"missing", QJsonValue::Undefined, u"Вы"_s},
        {"a boolean", true, u"Вы"_s},      {"padded", u" out"_s, u"Вы"_s},
    };
    for (const Sender& c : senders) {
        SCOPED_TRACE(c.name);
        QJsonObject value{{"id", 1}, {"body", u"Текст"_s}};
        if (!c.direction.isUndefined())
            value.insert("direction", c.direction);
        const Page shown = SupportRoutes::page(threadOf({row(value)}));
        ASSERT_EQ(shown.messages.size(), 1);
        EXPECT_EQ(shown.messages.first().sender, c.sender);
        EXPECT_EQ(shown.messages.first().body, u"Текст"_s);
    }

    struct Files {
        const char* name;
        QJsonValue files;
        QString line; // empty: none
    };
    const QJsonObject file{{"name", "a.png"}};
    // The line appears when the value is an array made up of objects alone, and it gives their
    // count. One text among them drops the line altogether: an object and "a" give no line, not a
    // count of 1. A single object outside an array is not counted either.
    const Files files[] = {
        {"an empty array", QJsonArray{}, {}},
        {"a number", 3, {}},
        {"a list of texts", QJsonArray{u"a"_s}, {}},
        {"two objects", QJsonArray{file, file}, u"Вложений: 2"_s},
        {"objects and a text", QJsonArray{file, u"a"_s}, {}},
        {"one object, not in a list", file, {}},
        {"missing", QJsonValue::Undefined, {}},
    };
    for (const Files& c : files) {
        SCOPED_TRACE(c.name);
        QJsonObject value{{"id", 1}, {"direction", u"out"_s}, {"body", u"Смотрите"_s}};
        if (!c.files.isUndefined())
            value.insert("files", c.files);
        const Page shown = SupportRoutes::page(threadOf({row(value)}));
        // The cases without a line hold a null QString, which Qt treats as equal to an empty one,
        // so either result passes.
        EXPECT_EQ(shown.messages.first().attachments, c.line);
    }
}

TEST(SupportRoutes, ThreadHeaderOlderRowAndBusy) {
    struct Case {
        const char* name;
        qint64 before;
        bool busy;
        bool olderShown;
    };
    // The older-page row depends on the sign of the cursor: 1 and 40 show it, 0 and -1 hide it.
    // Busy does not hide the row, it only disables it, as the last case shows with cursor 40.
    const Case cases[] = {
        {"no older page", 0, false, false},
        {"an older page", 1, false, true},
        {"a later cursor", 40, false, true},
        {"a negative cursor", -1, false, false},
        {"busy", 40, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SupportRoutes::Input input = threadOf(items(CabinetSamples::supportThreadRows()), c.before, c.busy);
        input.title = u"R&D"_s;
        // A reply needs a text beyond blanks. Without this draft replyEnabled would be false in
        // each case and the comparison with !c.busy below would fail.
        input.replyDraft = u"Спасибо"_s;
        const Page shown = SupportRoutes::page(input);
        EXPECT_EQ(shown.header, u"№5 · R&D"_s);
        // Going back uses the same call as opening a ticket, with 0 in place of a ticket's id.
        EXPECT_EQ(shown.back, AccountAction::of(AccountCall::OpenSupport, qint64(0)));
        EXPECT_EQ(shown.olderShown, c.olderShown);
        EXPECT_EQ(shown.older, AccountAction::of(AccountCall::OlderSupport));
        EXPECT_EQ(shown.messages.size(), 3);
        EXPECT_EQ(shown.backEnabled, !c.busy);
        // This flag follows busy alone and says nothing about whether the row is there: with
        // cursor 0 it is true while olderShown is false. A view must read both.
        EXPECT_EQ(shown.olderEnabled, !c.busy);
        EXPECT_EQ(shown.replyEnabled, !c.busy);
    }
    // Busy disables every ticket too.
    for (const SupportRoutes::Ticket& ticket :
         SupportRoutes::page(listOf(items(CabinetSamples::supportTicketRows()), true)).tickets)
        EXPECT_FALSE(ticket.enabled) << ticket.text.toStdString();
}

TEST(CabinetRoutesEnglish, SupportTexts) {
    // The expected texts hold for the English interface alone. In another language the test
    // reports itself as skipped instead of failing.
    if (!I18n::english())
        GTEST_SKIP() << "needs the English interface";
    const Page list = SupportRoutes::page(listOf(items(CabinetSamples::supportTicketRows())));
    EXPECT_EQ(list.title, u"My requests"_s);
    EXPECT_EQ(list.formTitle, u"Write to support"_s);
    EXPECT_EQ(list.emailPlaceholder, u"E-mail for the answer (optional)"_s);
    EXPECT_EQ(list.sendTitle, u"Send the request"_s);
    // The checks go by position, so the sample rows must keep their order: an answered ticket, one
    // in progress, a closed one.
    EXPECT_EQ(list.tickets.at(0).status, u"Answered"_s);
    EXPECT_EQ(list.tickets.at(1).status, u"In progress"_s);
    EXPECT_EQ(list.tickets.at(2).status, u"Closed"_s);
    EXPECT_EQ(list.tickets.at(0).text, u"№1042 · Не подключается в Ростелекоме"_s)
        << "the subject stays as the portal sent it";
    // A cursor above zero makes this a thread with an older page, so the title of that row is
    // checked for a row that is shown.
    const Page thread = SupportRoutes::page(threadOf(items(CabinetSamples::supportThreadRows()), 3));
    EXPECT_EQ(thread.backTitle, u"All requests"_s);
    EXPECT_EQ(thread.olderTitle, u"Earlier messages"_s);
    EXPECT_EQ(thread.messages.at(0).sender, u"You"_s);
    EXPECT_EQ(thread.messages.at(1).sender, u"Support"_s);
    // The count comes from the sample's second message, so that one must keep two attached
    // objects.
    EXPECT_EQ(thread.messages.at(1).attachments, u"Attachments: 2"_s);
    EXPECT_EQ(thread.replyPlaceholder, u"Reply"_s);
    EXPECT_EQ(thread.replyTitle, u"Send the message"_s);
}
