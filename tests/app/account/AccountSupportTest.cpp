// Support tickets: replies, paging, new tickets and switching between tickets.
#include "AccountStoreFixture.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {

using A = FakeCabinet;

// One text answers each refusal checked in this file: a reply that is too long, one with nothing
// left after trimming, and one written with no ticket open.
const QString replyRule = u"Введите сообщение до 8000 символов."_s;

// `count` user-perceived characters, each a family emoji of several code points joined.
QString family(qsizetype count) {
    // One family is 5 code points and 8 UTF-16 units, so family(8000) has a QString size of 64000
    // yet counts as 8000 characters. A limit measured with size() would refuse it.
    return u"👨\u200D👩\u200D👧"_s.repeated(count);
}

} // namespace

TEST_F(AccountStoreTest, AReplyIsTrimmedAndAtMost8000Characters) {
    // The ticket is opened before any draft is set, because opening clears the draft.
    finish(accountStore->openSupport(5));
    struct Case {
        const char* what;
        QString draft;
        std::optional<QString> sent; // none: refused
    };
    const Case cases[] = {
        {"8000 joined emoji", family(8000), family(8000)},
        {"8001 joined emoji", family(8001), std::nullopt},
        {"blanks and line breaks only", u" \n\t\u2028 \r\n"_s, std::nullopt},
        {"empty", u""_s, std::nullopt},
        {"trimmed at both ends", u"\n  Спасибо, работает \t\n"_s, u"Спасибо, работает"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The checks below count requests for this case alone. Two cases are accepted, and each
        // expects exactly one reply and one reload.
        portal.server.clearLog();
        accountStore->replyDraft.set(c.draft);
        // Three refused cases in a row expect the same note, so a known text is put back first.
        // Otherwise a note left over from the case before would pass.
        accountStore->note.set(before);
        finish(accountStore->replySupport());
        if (!c.sent) {
            EXPECT_EQ(accountStore->note(), replyRule);
            EXPECT_EQ(accountStore->replyDraft(), c.draft) << "a refused reply keeps the draft";
            EXPECT_TRUE(portal.server.requests().isEmpty());
            continue;
        }
        EXPECT_EQ(cabinet.bodies(A::replyPath(5)), (QList<QJsonObject>{{{"message", *c.sent}}}));
        EXPECT_EQ(accountStore->replyDraft(), QString());
        EXPECT_EQ(sent(A::ticketPath(5)), 1) << "the ticket is reloaded";
        EXPECT_EQ(accountStore->note(), u"Сообщение отправлено."_s);
    }

    // Not in a ticket.
    finish(accountStore->openSupport(0));
    // Cleared after the ticket is left, so that requests made by openSupport(0) are not taken for
    // a reply. The draft is valid here, which leaves the missing ticket as the only ground for
    // refusal.
    portal.server.clearLog();
    accountStore->replyDraft.set(u"Ответ"_s);
    finish(accountStore->replySupport());
    EXPECT_EQ(accountStore->note(), replyRule);
    EXPECT_TRUE(portal.server.requests().isEmpty());
}

TEST_F(AccountStoreTest, ASentReplyWhoseReloadFailsLeavesTheDraftEmpty) {
    finish(accountStore->openSupport(5));
    // Only the reload is made to fail. The reply itself has been accepted by then, so its draft
    // goes, while the note reports the 401 of the reload.
    cabinet.answer(A::ticketPath(5), FakeResponse::text("", 401));
    accountStore->replyDraft.set(u"Ответ"_s);
    finish(accountStore->replySupport());
    EXPECT_EQ(accountStore->replyDraft(), QString());
    EXPECT_EQ(accountStore->note(), u"Войдите в аккаунт ещё раз."_s);

    // Now the reply fails. The ticket route still answers 401, so the generic note shows that the
    // reply's own error is the one reported.
    cabinet.answer(A::replyPath(5), FakeResponse::text("", 500));
    accountStore->replyDraft.set(u"Ещё ответ"_s);
    finish(accountStore->replySupport());
    EXPECT_EQ(accountStore->replyDraft(), u"Ещё ответ"_s) << "a failed reply keeps the draft";
    EXPECT_EQ(accountStore->note(), generic);
}

TEST_F(AccountStoreTest, OlderPagesGoOnTopWithoutRepeats) {
    cabinet.answer(A::ticketPath(5), A::ticketPage({5, 6}, 5, u"Не подключается"_s));
    // The page overlaps what is shown: 5 is dropped because it is already in the thread, while
    // both 4s stay because neither was there before the page came. So 3, 4, 4 go in front of 5, 6.
    cabinet.answer(A::ticketPath(5) + u"?before=5"_s, A::ticketPage({3, 5, 4, 4}, 3, u"Не подключается"_s));
    // A cursor of 0 marks the oldest page. The next olderSupport() then sends nothing.
    cabinet.answer(A::ticketPath(5) + u"?before=3"_s, A::ticketPage({1, 2}, 0, u"Не подключается"_s));
    finish(accountStore->openSupport(5));
    EXPECT_EQ(accountStore->supportTitle(), u"Не подключается"_s);
    EXPECT_EQ(accountStore->supportBefore(), 5);

    finish(accountStore->olderSupport());
    EXPECT_EQ(ids(accountStore->supportMessages()), (QList<qint64>{3, 4, 4, 5, 6}))
        << "shown rows skipped, repeats within the page kept";
    finish(accountStore->olderSupport());
    EXPECT_EQ(ids(accountStore->supportMessages()), (QList<qint64>{1, 2, 3, 4, 4, 5, 6}));
    EXPECT_EQ(accountStore->supportBefore(), 0);

    portal.server.clearLog();
    finish(accountStore->olderSupport());
    EXPECT_TRUE(portal.server.requests().isEmpty()) << "no older page";
    EXPECT_EQ(accountStore->supportMessages().size(), 7);
}

TEST_F(AccountStoreTest, ANewTicketNeedsFiveCharactersAndAConfirmedId) {
    const QString tooShort = u"Опишите проблему хотя бы в пяти символах."_s;
    const QString unconfirmed =
        u"Не удалось подтвердить создание обращения. Проверьте ответ в боте перед повторной отправкой."_s;
    struct Case {
        const char* what;
        QString message;
        QJsonObject reply;
        QString note;
    };
    // The too-short cases are also given a good id, so a message wrongly sent would show the
    // success note. Length is counted after trimming and in perceived characters: family(4) is 32
    // UTF-16 units but still four characters. The id must be a JSON number other than zero; the
    // text "77" does not confirm anything.
    const Case cases[] = {
        {"four letters with blanks", u"  абвг \n"_s, {{"ticket", 77}}, tooShort},
        {"four joined emoji", family(4), {{"ticket", 77}}, tooShort},
        {"the id as text", u"абвгд"_s, {{"ticket", "77"}}, unconfirmed},
        {"no id", u"абвгд"_s, {{"ok", true}}, unconfirmed},
        {"id zero", u"абвгд"_s, {{"ticket", 0}}, unconfirmed},
        {"five letters",
         u" абвгд "_s,
         {{"ticket", 77}},
         u"Обращение №77 отправлено. Ответ придёт в Telegram или на указанную почту."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        accountStore->message.set(c.message);
        cabinet.answer(A::newTicketPath, c.reply);
        finish(accountStore->sendSupport());
        EXPECT_EQ(accountStore->note(), c.note);
        // The text is dropped only once an id confirms the ticket. After an unconfirmed send it
        // stays, though the request did go out.
        EXPECT_EQ(accountStore->message(),
                  c.note == tooShort || c.note == unconfirmed ? c.message : QString());
    }
    // The log is not cleared between cases, so this is the total of all six: two stopped by
    // length, four sent.
    EXPECT_EQ(cabinet.bodies(A::newTicketPath).size(), 4) << "short descriptions are never sent";
    EXPECT_EQ(cabinet.bodies(A::newTicketPath).last(),
              (QJsonObject{{"name", ""}, {"email", ""}, {"subject", ""}, {"message", u"абвгд"_s}}));

    // Name, e-mail and subject go as typed and stay.
    accountStore->name.set(u" Иван "_s);
    // Neither the address nor the blank subject is checked or trimmed; only the message is.
    accountStore->email.set(u"не почта"_s);
    accountStore->subject.set(u"\n"_s);
    accountStore->message.set(u"Не открывается сайт"_s);
    finish(accountStore->sendSupport());
    EXPECT_EQ(cabinet.bodies(A::newTicketPath).last(), (QJsonObject{{"name", u" Иван "_s},
                                                                    {"email", u"не почта"_s},
                                                                    {"subject", u"\n"_s},
                                                                    {"message", u"Не открывается сайт"_s}}));
    EXPECT_EQ(accountStore->name(), u" Иван "_s);
    EXPECT_EQ(accountStore->subject(), u"\n"_s);
    EXPECT_EQ(accountStore->message(), QString());
    EXPECT_EQ(sent(A::ticketsPath), 0) << "the list is not reloaded";
}

// Opening another ticket must not leave the previous ticket's thread under the new number.
TEST_F(AccountStoreTest, AnotherTicketStartsWithoutThePreviousThread) {
    cabinet.answer(A::ticketPath(5), A::ticketPage({50, 51}, 49, u"Тикет пять"_s));
    finish(accountStore->openSupport(5));
    // With ticket 6 failing to load, no reply can overwrite 50, 51, the title or cursor 49. They
    // are gone only if switching tickets itself resets them.
    cabinet.answer(A::ticketPath(6), FakeResponse::text("", 500));
    finish(accountStore->openSupport(6));
    EXPECT_EQ(accountStore->note(), generic);
    EXPECT_EQ(accountStore->supportTicket(), 6);
    EXPECT_TRUE(accountStore->supportMessages().isEmpty());
    EXPECT_EQ(accountStore->supportTitle(), QString());
    EXPECT_EQ(accountStore->supportBefore(), 0);

    portal.server.clearLog();
    finish(accountStore->olderSupport());
    EXPECT_TRUE(portal.server.requests().isEmpty()) << "no page of 6 with 5's cursor";

    // Going back to the list, or opening the open ticket again, keeps what is shown.
    cabinet.answer(A::ticketPath(6), A::ticketPage({60}, 59, u"Тикет шесть"_s));
    // Ticket 6 is already the current one after the failed opening, so opening it again is also
    // how a failed load is retried.
    finish(accountStore->openSupport(6));
    accountStore->replyDraft.set(u"черновик"_s);
    // The repeated opening fails, so the message, title and cursor checked next can only be those
    // kept from the load before.
    cabinet.answer(A::ticketPath(6), FakeResponse::text("", 500));
    finish(accountStore->openSupport(6));
    EXPECT_EQ(ids(accountStore->supportMessages()), QList<qint64>{60});
    EXPECT_EQ(accountStore->supportTitle(), u"Тикет шесть"_s);
    EXPECT_EQ(accountStore->supportBefore(), 59);
    EXPECT_EQ(accountStore->replyDraft(), QString()) << "opening clears the draft";
    // Zero leaves the ticket without emptying its thread; the thread is emptied when a different
    // ticket is opened.
    finish(accountStore->openSupport(0));
    EXPECT_EQ(accountStore->supportTicket(), 0);
    EXPECT_EQ(ids(accountStore->supportMessages()), QList<qint64>{60});
    EXPECT_EQ(ids(accountStore->supportTickets()), QList<qint64>{5});
}
