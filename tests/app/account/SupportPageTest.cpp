// The support page over the real store and the fake portal: a ticket opens its thread and "Все обращения"
// goes back, older messages lead the thread while the portal has more, typing writes the store, busy
// disables the buttons but not the fields, data shows as plain text; and pictures of both modes.
#include "SupportPage.h"

#include "AccountCalls.h"
#include "AccountStoreFixture.h"
#include "CabinetSamples.h"
#include "FittedTextEdit.h"
#include "FramePieces.h"
#include "Look.h"
#include "NamedChild.h"
#include "OutsideTextLabel.h"
#include "PlainTexts.h"
#include "RowListView.h"
#include "ScreenshotCheck.h"
#include "ViewRedraw.h"

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

using namespace Qt::StringLiterals;
using A = FakeCabinet;

namespace {

QJsonObject ticketsReply(const QJsonArray& tickets) {
    return {{"ok", true}, {"tickets", tickets}};
}

// A thread page as the portal sends it. next_before is the cursor to older messages: 0 says there
// are none, any other value used here goes back to the portal as "?before=".
QJsonObject pageReply(const QJsonArray& messages, qint64 nextBefore, const QString& subject) {
    return {{"ok", true},
            {"messages", messages},
            {"next_before", nextBefore},
            {"ticket", QJsonObject{{"subject", subject}, {"status", "answered"}}}};
}

// Odd ids are "in" and even ids "out", so a run of ids gives a thread with both sides in it.
QJsonObject message(qint64 id, const QString& body) {
    return CabinetSamples::supportMessage(id, id % 2 ? u"in"_s : u"out"_s, body);
}

// Stands in for the frame around the page: a click makes the page emit actions, the dispatcher
// performs them on the store, and the store's change redraws the page. Tests may also call the
// store directly; the page then follows through the same redraw.
class SupportPageView : public AccountStoreTest {
protected:
    // The look belongs to the application, so it is applied once, before any page of this suite is
    // built.
    static void SetUpTestSuite() { Look::apply(*qApp); }

    // The page already exists when this body runs, since members are made first. The section is
    // set so that load() fetches tickets, and the answers are in place before any test sends a
    // request.
    SupportPageView() {
        accountStore->section.set(u"support"_s);
        cabinet.answer(A::ticketsPath, ticketsReply(CabinetSamples::supportTicketRows()));
        cabinet.answer(A::ticketPath(1042),
                       pageReply(CabinetSamples::supportThreadRows(), 0, u"Не подключается в Ростелекоме"_s));
        // What the frame does: every action goes to the dispatcher, every change of the store redraws.
        QObject::connect(page.get(), &AccountPage::chosen, page.get(),
                         [this](const QList<AccountAction>& actions) {
                             // Recorded before it is performed, so a test sees what the page asked
                             // for, in order, whatever the store makes of it.
                             for (const AccountAction& action : actions) {
                                 performed << action;
                                 AccountCalls::perform(*accountStore, model, action);
                             }
                         });
        // The redraw holds the page's plain pointer rather than going through the member. The
        // picture test empties that member while the page lives on, and redraws must still reach
        // it.
        new ViewRedraw(*page, [shown = page.get()] { shown->present(); }, {accountStore.get()});
        page->resize(760, 640);
    }

    // The store's operation ended and the page drew its outcome: the store's change and the page's
    // redraw each take a turn of the event loop.
    void idle() {
        // Gives up after five seconds with a failed check, but lets the test run on. It must not
        // be called while a reply is held back, since the store stays busy until the release.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !accountStore->busy(); }, 5000));
        for (int turn = 0; turn < 3; ++turn)
            QApplication::processEvents();
    }

    template <class T = QWidget>
    T* find(const QString& name) const {
        return namedChild<T>(*page, name);
    }
    // Asks whether the part is hidden below the page, not whether it is on the screen, so the
    // answer does not depend on the page being shown. The name must exist, as the result is used
    // without a check.
    bool shown(const QString& name) const { return find(name)->isVisibleTo(page.get()); }
    RowListView* messages() const { return find<RowListView>(u"supportMessages"_s); }

    QList<AccountAction> performed;
    // Built on the base's store, so it has to go first; as a member of the derived class it does.
    std::unique_ptr<SupportPage> page = std::make_unique<SupportPage>(*accountStore);
};

} // namespace

TEST_F(SupportPageView, ATicketOpensItsThreadAndAllTicketsGoesBack) {
    finish(accountStore->load());
    page->show();
    idle();
    EXPECT_TRUE(shown(u"supportList"_s));
    EXPECT_FALSE(shown(u"supportThread"_s));
    auto* first = find<QPushButton>(u"supportTicket0"_s);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->findChild<QLabel*>(u"supportTicketText"_s)->text(),
              u"№1042 · Не подключается в Ростелекоме"_s);
    EXPECT_EQ(first->findChild<QLabel*>(u"supportTicketStatus"_s)->text(), u"Есть ответ"_s);

    first->click();
    // The whole list is compared, so one click must give exactly one action.
    EXPECT_EQ(performed, QList<AccountAction>{AccountAction::of(AccountCall::OpenSupport, qint64(1042))});
    idle();
    EXPECT_FALSE(shown(u"supportList"_s));
    EXPECT_TRUE(shown(u"supportThread"_s));
    EXPECT_EQ(find<QLabel>(u"supportHeader"_s)->text(), u"№1042 · Не подключается в Ростелекоме"_s);
    EXPECT_FALSE(shown(u"olderMessagesRow"_s)) << "the portal has no older page";
    // The sample thread has three messages. The test stops here on another count, because rows 0
    // and 1 are read next.
    ASSERT_EQ(messages()->count(), 3);
    // Row 1 is support's answer with two attachments. Row 0 has none: its attachment label exists
    // all the same and is only hidden, so code that looks it up still finds it.
    QWidget* answer = messages()->rowWidget(1);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->findChild<QLabel*>(u"supportSender"_s)->text(), u"Поддержка"_s);
    EXPECT_EQ(answer->findChild<QLabel*>(u"supportFiles"_s)->text(), u"Вложений: 2"_s);
    EXPECT_TRUE(answer->findChild<QLabel*>(u"supportFiles"_s)->isVisibleTo(answer));
    EXPECT_FALSE(messages()->rowWidget(0)->findChild<QLabel*>(u"supportFiles"_s)->isVisibleTo(page.get()));

    find<QPushButton>(u"allTickets"_s)->click();
    // Ticket 0 means no ticket: the same call that opens a thread also leads back to the list.
    EXPECT_EQ(performed.last(), AccountAction::of(AccountCall::OpenSupport, qint64(0)));
    idle();
    EXPECT_TRUE(shown(u"supportList"_s));
    EXPECT_FALSE(shown(u"supportThread"_s));
    // One request from the load at the start and one from going back.
    EXPECT_EQ(sent(A::ticketsPath), 2) << "the list is loaded again";
    // The accessible name joins number, subject and status, which stand in separate labels inside
    // the button. The ampersand stays single in it.
    EXPECT_EQ(find<QPushButton>(u"supportTicket2"_s)->accessibleName(),
              u"№988 · R&D: отдельный ключ для роутера · Закрыто"_s);
}

// Follows the cursor over two pages. The first holds messages 5 and 6 and the cursor 5, so the
// button asks for "?before=5"; that reply brings 3 and 4 with the cursor 0, and the row goes away.
TEST_F(SupportPageView, OlderMessagesLeadTheThreadWhileThePortalHasMore) {
    cabinet.answer(A::ticketPath(5),
                   pageReply(QJsonArray{message(5, u"Пятое"_s), message(6, u"Шестое"_s)}, 5, u"Тема"_s));
    cabinet.answer(A::ticketPath(5) + u"?before=5"_s,
                   pageReply(QJsonArray{message(3, u"Третье"_s), message(4, u"Четвёртое"_s)}, 0, u"Тема"_s));
    page->show();
    // Opened through the store, not by a click, so the action recorded below is the older button's
    // alone.
    finish(accountStore->openSupport(5));
    idle();
    ASSERT_TRUE(shown(u"olderMessagesRow"_s));
    auto* older = find<QPushButton>(u"olderMessages"_s);
    EXPECT_EQ(older->text(), u"Предыдущие сообщения"_s);
    // The row leads the thread, above its first message.
    EXPECT_LT(older->parentWidget()->geometry().bottom(), messages()->rowWidget(0)->geometry().top());

    older->click();
    EXPECT_EQ(performed, QList<AccountAction>{AccountAction::of(AccountCall::OlderSupport)});
    idle();
    QStringList bodies;
    for (qsizetype row = 0; row < messages()->count(); ++row)
        bodies << messages()->rowWidget(row)->findChild<OutsideTextLabel*>(u"supportBody"_s)->toPlainText();
    // The older page goes in front of what was already loaded, and the thread reads 3, 4, 5, 6.
    EXPECT_EQ(bodies, (QStringList{u"Третье"_s, u"Четвёртое"_s, u"Пятое"_s, u"Шестое"_s}));
    EXPECT_FALSE(shown(u"olderMessagesRow"_s)) << "the cursor ended";
}

// Walks through both forms, first a new ticket and then a reply, from key presses to the body the
// portal gets.
TEST_F(SupportPageView, TypingWritesTheStoreAndEnablesSending) {
    page->show();
    // Key focus needs an active window: without one focusWidget() can be null, and the Tab steps
    // below use it.
    QApplication::setActiveWindow(page.get());
    idle();
    auto* name = find<QLineEdit>(u"supportName"_s);
    EXPECT_EQ(name->placeholderText(), u"Имя"_s);
    QTest::keyClicks(name, u"Anna"_s);
    QTest::keyClicks(find<QLineEdit>(u"supportEmail"_s), u"anna@example.com"_s);
    QTest::keyClicks(find<QLineEdit>(u"supportSubject"_s), u"R&D"_s);
    auto* text = find<FittedTextEdit>(u"supportMessage"_s);
    EXPECT_EQ(text->placeholderText(), u"Что случилось?"_s);
    // Ends in a blank on purpose. With "abc " sending is still off although the other fields are
    // filled; "d e" makes it "abc d e" and turns it on.
    QTest::keyClicks(text, u"abc "_s);
    // Read with no turn of the event loop in between: each key press writes the store at once, and
    // only the buttons wait for a redraw.
    EXPECT_EQ(accountStore->name(), u"Anna"_s);
    EXPECT_EQ(accountStore->email(), u"anna@example.com"_s);
    EXPECT_EQ(accountStore->subject(), u"R&D"_s);
    EXPECT_EQ(accountStore->message(), u"abc "_s);
    idle();
    auto* send = find<QPushButton>(u"sendSupport"_s);
    EXPECT_FALSE(send->isEnabled());
    QTest::keyClicks(text, u"d e"_s);
    idle();
    ASSERT_TRUE(send->isEnabled());
    // The form in reading order.
    name->setFocus();
    QStringList order{name->objectName()};
    // Four steps from the name field give five names. The message field has to let Tab through to
    // the button instead of typing it into the text.
    for (int step = 0; step < 4; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(order, (QStringList{u"supportName"_s, u"supportEmail"_s, u"supportSubject"_s,
                                  u"supportMessage"_s, u"sendSupport"_s}));
    send->click();
    EXPECT_EQ(performed.last(), AccountAction::of(AccountCall::SendSupport));
    idle();
    // Comparing the full list also proves that one click sent one ticket.
    EXPECT_EQ(cabinet.bodies(A::newTicketPath), (QList<QJsonObject>{{{"name", u"Anna"_s},
                                                                     {"email", u"anna@example.com"_s},
                                                                     {"subject", u"R&D"_s},
                                                                     {"message", u"abc d e"_s}}}));
    EXPECT_EQ(text->toPlainText(), QString()) << "the store emptied the text and the field shows it";
    // Only the message is emptied after sending; the subject stays in its field.
    EXPECT_EQ(find<QLineEdit>(u"supportSubject"_s)->text(), u"R&D"_s);

    // The reply.
    finish(accountStore->openSupport(1042));
    idle();
    auto* reply = find<FittedTextEdit>(u"supportReply"_s);
    EXPECT_EQ(reply->placeholderText(), u"Ответить"_s);
    auto* replyButton = find<QPushButton>(u"replySupport"_s);
    // Gives blank, line break, blank. The draft is then not empty, yet there is nothing in it to
    // send.
    QTest::keyClick(reply, Qt::Key_Space);
    QTest::keyClick(reply, Qt::Key_Return);
    QTest::keyClick(reply, Qt::Key_Space);
    idle();
    EXPECT_FALSE(replyButton->isEnabled()) << "blanks and line breaks only";
    QTest::keyClicks(reply, u"Thanks"_s);
    // The draft keeps the text exactly as typed, leading blanks included. They are cut only on
    // sending: the portal gets "Thanks".
    EXPECT_EQ(accountStore->replyDraft(), u" \n Thanks"_s);
    idle();
    ASSERT_TRUE(replyButton->isEnabled());
    // The thread in reading order: the way back, the messages (scrolled by keys; their texts are
    // selected with the mouse), the reply.
    find(u"allTickets"_s)->setFocus();
    order.clear();
    // Starts at the way back, whose own name is not in the list, so three steps give three names.
    for (int step = 0; step < 3; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(order, (QStringList{u"supportMessages"_s, u"supportReply"_s, u"replySupport"_s}));
    replyButton->click();
    idle();
    EXPECT_EQ(cabinet.bodies(A::replyPath(1042)), (QList<QJsonObject>{{{"message", u"Thanks"_s}}}));
    // The sent reply is cleared in the store, and the field follows with the redraw.
    EXPECT_EQ(reply->toPlainText(), QString());
}

// Holds back a reply twice, once over the list and once over an open thread, because the two views
// have different buttons and fields.
TEST_F(SupportPageView, WhileBusyEveryButtonIsDisabledAndTheFieldsStayEditable) {
    // A first load has to finish before the held one, or there would be no ticket buttons to find.
    finish(accountStore->load());
    // With a text in place, the send button is not off merely because the message is empty.
    accountStore->message.set(u"Не работает"_s);
    page->show();
    idle();
    // Starts the load and keeps the portal's reply back, so the store stays busy until
    // releaseAndFinish. The task is kept to be finished there.
    QCoro::Task<> load = startHeld(A::ticketsPath, [this] { return accountStore->load(); });
    QApplication::processEvents();
    ASSERT_TRUE(accountStore->busy());
    for (const QString& name :
         {u"supportTicket0"_s, u"supportTicket1"_s, u"supportTicket2"_s, u"sendSupport"_s})
        EXPECT_FALSE(find(name)->isEnabled()) << name.toStdString();
    for (const QString& name :
         {u"supportName"_s, u"supportEmail"_s, u"supportSubject"_s, u"supportMessage"_s})
        EXPECT_TRUE(find(name)->isEnabled()) << name.toStdString();
    // Typing during a request is not lost: it still reaches the store.
    QTest::keyClicks(find<QLineEdit>(u"supportName"_s), u"Anna"_s);
    EXPECT_EQ(accountStore->name(), u"Anna"_s);
    // The first operation has to end before the thread is opened below.
    releaseAndFinish(A::ticketsPath, std::move(load));

    // The cursor is 5, not 0, so the thread has an older button to check.
    cabinet.answer(A::ticketPath(5), pageReply(QJsonArray{message(5, u"Пятое"_s)}, 5, u"Тема"_s));
    finish(accountStore->openSupport(5));
    // The draft is set in the store, and the redraw brings it into the field. With it the reply
    // button would be on if the store were idle, as the last check shows.
    accountStore->replyDraft.set(u"Ответ"_s);
    idle();
    QCoro::Task<> older = startHeld(A::ticketPath(5), [this] { return accountStore->olderSupport(); });
    QApplication::processEvents();
    ASSERT_TRUE(accountStore->busy());
    for (const QString& name : {u"allTickets"_s, u"olderMessages"_s, u"replySupport"_s})
        EXPECT_FALSE(find(name)->isEnabled()) << name.toStdString();
    EXPECT_TRUE(find(u"supportReply"_s)->isEnabled());
    // The text came from the store and not from keys, so the cursor is put at its end first; typed
    // elsewhere, "!" would not give "Ответ!".
    find<FittedTextEdit>(u"supportReply"_s)->moveCursor(QTextCursor::End);
    QTest::keyClicks(find<FittedTextEdit>(u"supportReply"_s), u"!"_s);
    EXPECT_EQ(accountStore->replyDraft(), u"Ответ!"_s);
    releaseAndFinish(A::ticketPath(5), std::move(older));
    idle();
    // The draft outlives the loading of older messages, so the button comes back without more
    // typing.
    EXPECT_TRUE(find(u"replySupport"_s)->isEnabled());
}

// An ampersand could be taken for a mnemonic and tags for rich text. Both go through the list, the
// header and a message body, and have to come out unchanged.
TEST_F(SupportPageView, TextsFromThePortalAndTheUserShowAsTyped) {
    cabinet.answer(A::ticketsPath, ticketsReply(QJsonArray{
                                       QJsonObject{{"id", 7}, {"subject", u"R&D"_s}, {"status", "new"}}}));
    finish(accountStore->load());
    page->show();
    idle();
    auto* ticket = find<QPushButton>(u"supportTicket0"_s);
    EXPECT_EQ(ticket->text(), QString()) << "no mnemonic can take the ampersand";
    EXPECT_EQ(ticket->findChild<QLabel*>(u"supportTicketText"_s)->text(), u"№7 · R&D"_s);
    EXPECT_EQ(labelsNotPlain(*page), QStringList());

    // Set before the click, because opening the ticket asks for this page at once.
    cabinet.answer(
        A::ticketPath(7),
        pageReply(QJsonArray{message(1, u"<b>x</b> <a href=\"https://e.com\">e</a>"_s)}, 0, u"R&D"_s));
    ticket->click();
    idle();
    EXPECT_EQ(find<QLabel>(u"supportHeader"_s)->text(), u"№7 · R&D"_s);
    // The link stays visible as its source text, tags and all.
    EXPECT_EQ(messages()->rowWidget(0)->findChild<OutsideTextLabel*>(u"supportBody"_s)->toPlainText(),
              u"<b>x</b> <a href=\"https://e.com\">e</a>"_s);
    EXPECT_EQ(labelsNotPlain(*page), QStringList());
}

TEST_F(SupportPageView, Pictures) {
    // The page as the cabinet holds it: in its scrolling page area.
    auto* area = FramePieces::column(u"accountPageArea"_s, page.get(), 900);
    // The area now deletes the page, so the fixture's pointer must let go or the page would be
    // deleted twice. From the release on, find() and shown() cannot be used here, as they go
    // through that pointer.
    std::unique_ptr<QScrollArea> holder(area);
    page.release(); // the area owns it now
    SupportPage* shownPage = area->findChild<SupportPage*>();
    finish(accountStore->load());
    accountStore->name.set(u"Анна"_s);
    accountStore->message.set(u"После обновления приложение не видит подписку, хотя оплата прошла."_s);
    // Both sizes draw from the same store state, so the pictures of a pair differ only in the room
    // the page has.
    for (const auto& [name, size] :
         {std::pair{"support-list-1080", QSize(800, 640)}, std::pair{"support-list-900", QSize(640, 560)}}) {
        SCOPED_TRACE(name);
        // Drawn directly, so the picture does not depend on the store's change having gone through
        // the event loop.
        shownPage->present();
        // An empty result means that no picture was saved, and the test stops.
        ASSERT_FALSE(ScreenshotCheck::save(*area, QString::fromLatin1(name), size).isEmpty());
        EXPECT_EQ(ScreenshotCheck::unnamedControls(*area), QStringList());
        EXPECT_EQ(ScreenshotCheck::tightTexts(*area), QStringList());
    }
    // Replaces the fixture's answer, whose cursor is 0. With 12 the portal has more, so the row
    // for older messages is in the picture.
    cabinet.answer(A::ticketPath(1042),
                   pageReply(CabinetSamples::supportThreadRows(), 12, u"Не подключается в Ростелекоме"_s));
    finish(accountStore->openSupport(1042));
    accountStore->replyDraft.set(u"Спасибо, попробую вечером."_s);
    for (const auto& [name, size] : {std::pair{"support-thread-1080", QSize(800, 640)},
                                     std::pair{"support-thread-900", QSize(640, 560)}}) {
        SCOPED_TRACE(name);
        shownPage->present();
        ASSERT_FALSE(ScreenshotCheck::save(*area, QString::fromLatin1(name), size).isEmpty());
        EXPECT_EQ(ScreenshotCheck::unnamedControls(*area), QStringList());
        EXPECT_EQ(ScreenshotCheck::tightTexts(*area), QStringList());
    }
    // Takes the area and the page in it down while the store they were built on still exists.
    holder.reset();
}
