// The AI chat's view over a real chat store against the fake portal: what a send and a deletion hold,
// the model switch, "Обновить историю", the row menu from the keyboard, the conversation's scrolling,
// plain texts, and pictures in both languages.
#include "AIChatRoutes.h"
#include "AIViewFixture.h"
#include "DesktopDialogs.h"
#include "FittedTextEdit.h"
#include "NativeAIView.h"
#include "OutsideTextLabel.h"
#include "PlainTexts.h"
#include "RowListView.h"
#include "ScreenshotCheck.h"
#include "SelectionPicture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A conversation of `pairs` questions with their answers, the answers several paragraphs long.
QJsonArray conversation(int pairs) {
    QJsonArray rows;
    for (int i = 0; i < pairs; ++i) {
        // The numbers start at 1 so that each row has its own text. Every pair adds two rows, so
        // conversation(15) gives 30 messages, and the long answers make the list taller than its
        // view.
        rows.append(FakeAI::messageRow(u"Вопрос %1: как лучше спланировать поездку на выходные?"_s.arg(i + 1),
                                       u"user"_s));
        rows.append(FakeAI::messageRow(
            u"Ответ %1. Начните с маршрута: выберите два-три места, до которых легко добраться.\n\n"
            "Потом прикиньте бюджет на дорогу, жильё и еду, и оставьте запас на непредвиденное.\n\n"
            "И проверьте прогноз погоды накануне выезда."_s.arg(i + 1),
            u"assistant"_s));
    }
    return rows;
}

// The view works on the store, and the store on the base fixture's model. Tests script the fake
// portal first, then call showView(), and then act through widgets found by their object names, or
// on the store directly where the view should follow it.
class AIChatViewTest : public AIViewTest {
protected:
    void TearDown() override {
        // The view goes first, since it refers to the store. Then an operation still running is
        // given time to end before the base fixture is taken down.
        view.reset();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !chat.busy(); }, 5000));
        AIViewTest::TearDown();
    }

    // The view shown at `size`, once its appearance refresh has drawn the chat list.
    void showView(QSize size = {900, 600}) {
        // The store outlives the view, so a test may show a second view over the chats and
        // messages already loaded.
        view = std::make_unique<NativeAIView>(chat, services);
        view->resize(size);
        view->show();
        // The balance and the chats come from two requests, so both are waited for. With a store
        // that is already filled the condition holds at once.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !chat.chats().isEmpty() && !chat.balance().isEmpty(); }, 5000));
        turn();
    }

    template <class T = QWidget>
    T* part(const QString& name) const {
        // The type has to match along with the name. A missing widget is reported by EXPECT,
        // because gtest's ASSERT macros work only in functions that return void; the caller then
        // gets null.
        auto* found = view->findChild<T*>(name);
        EXPECT_TRUE(found) << name.toStdString();
        return found;
    }
    QPushButton* button(const QString& name) const { return part<QPushButton>(name); }
    RowListView& messages() const { return *part<RowListView>(u"aiMessages"_s); }

    // Opens the chat of row `row` as a click does, and waits for its messages.
    void openRow(int row) {
        // The id is read before the click, so the wait is for the chat that stood in the row at
        // that moment.
        const qint64 id = chat.chats().at(row).id;
        button(u"aiChatRow%1"_s.arg(row))->click();
        // The empty note is part of the condition: a chat that fails to open leaves its text
        // there, and the wait then runs out after five seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return chat.selected() == id && chat.note().isEmpty(); }, 5000));
        turn();
    }

    void type(const QString& text) {
        auto* draft = part<FittedTextEdit>(u"aiDraft"_s);
        draft->setFocus();
        // Key by key as the keyboard sends Cyrillic: no key code, the character as its text.
        for (const QChar c : text) {
            // sendEvent() delivers the event before it returns, so an event on the stack is
            // enough. Cyrillic letters fit into one QChar each, so going through the text by QChar
            // splits none of them.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(draft, &press);
        }
        turn();
    }

    // The texts the message rows show now, in order.
    QStringList shownMessages() const {
        QStringList texts;
        // rowWidget() may give null for a row, and such a row is skipped. In a long conversation
        // the result can therefore be shorter than count(), and tests of long lists look only at
        // its end.
        for (qsizetype i = 0; i < messages().count(); ++i)
            if (QWidget* row = messages().rowWidget(i))
                texts << row->findChild<OutsideTextLabel*>(u"aiBubble"_s)->fullText();
        return texts;
    }

    bool atBottom() const {
        const QScrollBar* bar = messages().verticalScrollBar();
        // A list that does not overflow has a maximum of 0 and would count as being at its end
        // without any scrolling, so it is ruled out.
        return bar->maximum() > 0 && bar->value() == bar->maximum();
    }

    // Declared before the view, and so destroyed after it, because the view refers to this store.
    NativeAIStore chat{model};
    std::unique_ptr<NativeAIView> view;
};

} // namespace

TEST_F(AIChatViewTest, TheColumnShowsTitleBalanceAndNewChat) {
    showView();
    EXPECT_EQ(part<QWidget>(u"aiChatColumn"_s)->width(), 230);
    EXPECT_EQ(part<QLabel>(u"aiTitle"_s)->text(), u"Velmora AI"_s);
    EXPECT_EQ(part<QLabel>(u"aiBalance"_s)->text(), u"Осталось запросов: 12"_s);
    EXPECT_EQ(button(u"aiNewChat"_s)->text(), u"＋ Новый чат"_s);
    auto* models = part<QComboBox>(u"aiModel"_s);
    EXPECT_EQ(models->accessibleName(), u"Модель"_s);
    ASSERT_EQ(models->count(), 4);
    EXPECT_EQ(models->itemText(2), u"Claude 5.5 Haiku"_s);
    // No chat is open yet, so this is the title in the first row of the list.
    EXPECT_EQ(part<QLabel>(u"aiChatTitle"_s)->text(), u"Про погоду"_s);

    // Opening a chat first gives the button something to clear; without it the two checks at the
    // end would hold anyway.
    openRow(0);
    EXPECT_EQ(chat.messages().size(), 2);
    button(u"aiNewChat"_s)->click();
    turn();
    EXPECT_EQ(chat.selected(), 0);
    EXPECT_TRUE(chat.messages().isEmpty());
}

// During a send every control waits; afterwards the question and the answer end the list, in view.
TEST_F(AIChatViewTest, ASendHoldsTheControlsAndEndsWithQuestionAndAnswerAtTheBottom) {
    // Fifteen pairs make 30 messages, enough for the list to need scrolling at 900 by 600.
    ai.answer(FakeAI::messagesPath(11), QJsonObject{{"ok", true}, {"messages", conversation(15)}});
    showView();
    openRow(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return atBottom(); }, 3000)) << "an opened chat shows its end";
    type(u"Что взять с собой?"_s);
    EXPECT_EQ(chat.draft(), u"Что взять с собой?"_s);

    // The hold has to be in place before the click, or the answer could be in before the disabled
    // controls are looked at.
    portal.server.hold(FakeAI::questionPath(11));
    button(u"aiSend"_s)->click();
    // Once the server holds the question, the send is surely in its middle, and it stays there
    // until the release.
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.server.held(FakeAI::questionPath(11)) == 1; }, 5000));
    turn();
    for (const QString& name : {u"aiModel"_s, u"aiNewChat"_s, u"aiReloadHistory"_s, u"aiChatRow0"_s,
                                u"aiChatRow1"_s, u"aiDraft"_s, u"aiSend"_s})
        EXPECT_FALSE(part(name)->isEnabled()) << name.toStdString();
    EXPECT_EQ(part<QLabel>(u"aiNote"_s)->text(), u"Готовлю ответ…"_s);
    EXPECT_TRUE(part<QLabel>(u"aiNote"_s)->isVisible());
    button(u"aiChatRow1"_s)->click(); // disabled: nothing opens
    portal.server.release(FakeAI::questionPath(11));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chat.busy(); }, 5000));
    turn();

    // Had the click on the second row done anything, chat 12 would be open now.
    EXPECT_EQ(chat.selected(), 11);
    // The 30 loaded messages, the question and its answer.
    ASSERT_EQ(messages().count(), 32);
    EXPECT_TRUE(QTest::qWaitFor([&] { return atBottom(); }, 3000));
    // With the list at its end the last two rows have widgets, so the tail of the shown texts is
    // the new pair even if rows further up have none.
    EXPECT_EQ(shownMessages().mid(shownMessages().size() - 2),
              (QStringList{u"Что взять с собой?"_s, u"Ответ на: Что взять с собой?"_s}));
    EXPECT_FALSE(part<QLabel>(u"aiNote"_s)->isVisible());
    EXPECT_TRUE(part(u"aiDraft"_s)->isEnabled());
    EXPECT_FALSE(part(u"aiSend"_s)->isEnabled()) << "the draft went with the question";
}

// A question sent by the button leaves the keyboard in the question field once the answer is in: the
// field and the button are disabled meanwhile, and Qt would hand their focus to the next control.
TEST_F(AIChatViewTest, TheKeyboardIsBackInTheFieldOnceTheAnswerIsIn) {
    ai.answer(FakeAI::messagesPath(11), QJsonObject{{"ok", true}, {"messages", conversation(1)}});
    showView();
    // Qt gives the keyboard focus to a widget only in an active window, so the last check would
    // mean nothing without this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    openRow(0);
    type(u"Что взять с собой?"_s);
    portal.server.hold(FakeAI::questionPath(11));
    // A real press and release can take the focus to the button, as it happens to the user.
    // click() would leave it in the field and miss the case this test is about.
    QTest::mouseClick(button(u"aiSend"_s), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.server.held(FakeAI::questionPath(11)) == 1; }, 5000));
    turn();
    portal.server.release(FakeAI::questionPath(11));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chat.busy(); }, 5000));
    turn();
    // The focus is read after the field has been enabled again, because a disabled widget cannot
    // have it.
    EXPECT_EQ(QApplication::focusWidget(), part(u"aiDraft"_s));
}

TEST_F(AIChatViewTest, SendWaitsForADraftBeyondBlanks) {
    showView();
    const struct {
        QString draft;
        bool enabled;
    } cases[] = {{u""_s, false},       {u"   "_s, false}, {u" \n\t \n"_s, false},
                 {u"\u3000"_s, false}, {u" ? "_s, true},  {u"\nпривет"_s, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.draft.toStdString());
        // The draft is set in the store and not typed, so this also checks that the field follows
        // the store and shows the blanks unchanged.
        chat.draft.set(c.draft);
        turn();
        EXPECT_EQ(part<FittedTextEdit>(u"aiDraft"_s)->toPlainText(), c.draft);
        EXPECT_EQ(button(u"aiSend"_s)->isEnabled(), c.enabled);
    }
    chat.draft.set(u"  \n "_s);
    turn();
    // click() on a disabled button does nothing, so the blank draft stays and no chat is created.
    button(u"aiSend"_s)->click();
    turn();
    EXPECT_EQ(sent(FakeAI::chatsPath), 1) << "only the appearance's list";
    EXPECT_EQ(chat.draft(), u"  \n "_s);
    // Return starts a line; only the button sends.
    chat.draft.set({});
    turn();
    type(u"вопрос"_s);
    // The key goes to the field, where it adds a line break. The draft in the store must follow,
    // and busy must stay false.
    QTest::keyClick(part(u"aiDraft"_s), Qt::Key_Return);
    turn();
    EXPECT_EQ(chat.draft(), u"вопрос\n"_s);
    EXPECT_FALSE(chat.busy());
}

// Another model closes the chat and empties messages, draft and note, then loads that model's list.
TEST_F(AIChatViewTest, AnotherModelStartsAfreshWithItsOwnChats) {
    showView();
    // An open chat, a draft and a note are set up so that each of them has something to lose.
    openRow(0);
    type(u"черновик"_s);
    chat.note.set(u"заметка"_s);
    portal.server.clearLog();

    auto* models = part<QComboBox>(u"aiModel"_s);
    models->setCurrentIndex(1);
    // Qt emits activated() for a choice made by the user and not for setCurrentIndex(), so the
    // test emits it to stand for that choice.
    emit models->activated(1);
    turn();
    // These checks come before the wait for the new balance: the old chat must be gone at once,
    // not when the new model's replies arrive.
    EXPECT_EQ(chat.model(), u"gpt_56_luna"_s);
    EXPECT_EQ(chat.selected(), 0);
    EXPECT_TRUE(chat.messages().isEmpty());
    EXPECT_TRUE(chat.draft().isEmpty());
    EXPECT_TRUE(chat.note().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return chat.balance() == u"Осталось запросов: 3"_s; }, 5000));
    // The two requests are the whole log, in this order. Nothing is asked about the chat that was
    // open before.
    EXPECT_EQ(aiLog(),
              (QStringList{u"GET "_s + FakeAI::mePath, u"GET "_s + FakeAI::chatsKey(u"gpt_56_luna"_s)}));
    turn();
    // The picker must still show the chosen model after the refresh has redrawn the column.
    EXPECT_EQ(models->currentIndex(), 1);
    EXPECT_TRUE(part(u"aiPlaceholder"_s)->isVisible());

    // While busy the picker takes no choice.
    chat.busy.set(true);
    turn();
    EXPECT_FALSE(models->isEnabled());
    // Busy was set by hand and no operation will clear it. Left true, it would make TearDown()
    // wait five seconds and fail.
    chat.busy.set(false);
}

TEST_F(AIChatViewTest, ReloadingTheHistoryReopensTheOpenChatFirst) {
    showView();
    const QString list = u"GET "_s + FakeAI::chatsKey(u"qwen_35_flash"_s);
    const QString me = u"GET "_s + FakeAI::mePath;

    // The requests made when the view appeared are removed, so the log holds only what the button
    // causes.
    portal.server.clearLog();
    button(u"aiReloadHistory"_s)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return aiLog().size() == 2; }, 5000));
    EXPECT_EQ(aiLog(), (QStringList{me, list})) << "no chat open: the list only";

    openRow(0);
    type(u"недописанный вопрос"_s);
    portal.server.clearLog();
    button(u"aiReloadHistory"_s)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return aiLog().size() == 3; }, 5000));
    // With a chat open its messages are asked for first, and the balance and the list follow.
    EXPECT_EQ(aiLog(), (QStringList{u"GET "_s + FakeAI::messagesPath(11), me, list}));
    // Reopening a chat clears the composer as a first opening does, so an unfinished question is
    // lost in the store and in the field.
    EXPECT_TRUE(chat.draft().isEmpty());
    EXPECT_TRUE(part<FittedTextEdit>(u"aiDraft"_s)->toPlainText().isEmpty());
}

// The delete dialog: confirming lets the chat stop waiting before the DELETE ends; cancelling or closing
// deletes nothing. The row's menu opens from the keyboard.
TEST_F(AIChatViewTest, DeletingAChatAsksFirstFromTheRowsMenu) {
    showView();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // The menu can be reached in two ways, the menu key and Shift+F10, and the flag picks one.
    // Both go to the focused row. The lambda goes on after the key, so the menu has to open
    // without blocking.
    const auto askFromKeyboard = [&](int row, bool menuKey) {
        QPushButton* chatRow = button(u"aiChatRow%1"_s.arg(row));
        chatRow->setFocus();
        if (menuKey) {
            // The event says that it comes from the keyboard, so the row cannot count on a mouse
            // position for placing the menu.
            QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(), chatRow->mapToGlobal(QPoint()));
            QApplication::sendEvent(chatRow, &key);
        } else {
            QTest::keyClick(chatRow, Qt::Key_F10, Qt::ShiftModifier);
        }
        auto* menu = view->findChild<QMenu*>(u"aiChatMenu"_s);
        ASSERT_TRUE(menu);
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions().first()->text(), u"Удалить чат"_s);
        menu->actions().first()->trigger();
        menu->close();
    };

    // Two answers that must not delete. Button 0 is "Отмена", the first of the buttons checked
    // below. The sign of the button also picks the key, so the loop covers both ways to open the
    // menu.
    for (const DialogAnswer& answer : {DialogAnswer{}, DialogAnswer{0, {}, {}}}) {
        dialogs().answers = {answer};
        askFromKeyboard(1, answer.button < 0);
        // The choice in the menu only marks the chat as waiting for an answer. The dialog's end
        // clears the mark, which is waited for next, and no request has been sent up to the check
        // after the loop.
        EXPECT_EQ(chat.deleting(), (NativeAIStore::Chat{12, u"Рецепт"_s}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !chat.deleting(); }, 3000));
    }
    ASSERT_EQ(dialogs().requests.size(), 2) << "one dialog each time";
    const DialogRequest& asked = dialogs().requests.first();
    EXPECT_EQ(asked.message, u"Удалить чат?"_s);
    EXPECT_EQ(asked.informativeText, u"Переписку нельзя будет восстановить."_s);
    EXPECT_EQ(asked.buttons, (QStringList{u"Отмена"_s, u"Удалить"_s}));
    EXPECT_EQ(asked.roles,
              (QList<DialogRequest::Role>{DialogRequest::Role::Cancel, DialogRequest::Role::Destructive}));
    EXPECT_EQ(sent(FakeAI::chatPath(12)), 0);

    // Chat 12 is opened so that the deletion hits the open chat and has to close it.
    openRow(1);
    portal.server.hold(FakeAI::chatPath(12));
    // Button 1 is "Удалить", the second of the two.
    dialogs().answers = {DialogAnswer{1, {}, {}}};
    askFromKeyboard(1, false);
    // The deletion is held at the server, which allows a look at the state in between: the chat no
    // longer waits for an answer, but the store is busy.
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.server.held(FakeAI::chatPath(12)) == 1; }, 5000));
    EXPECT_FALSE(chat.deleting()) << "cleared while the deletion runs";
    EXPECT_TRUE(chat.busy());
    portal.server.release(FakeAI::chatPath(12));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chat.busy(); }, 5000));
    EXPECT_EQ(chat.selected(), 0) << "the open chat went";
    ASSERT_EQ(portal.server.requests(FakeAI::chatPath(12)).size(), 1);
    EXPECT_EQ(portal.server.requests(FakeAI::chatPath(12)).first().method, "DELETE");
    // Two refusals and one confirmation; the running deletion has not asked again.
    EXPECT_EQ(dialogs().requests.size(), 3);
}

TEST_F(AIChatViewTest, ThePlaceholderStandsOnlyWithoutMessages) {
    showView();
    // The pointer is kept through the whole test: the placeholder is hidden and shown again, not
    // made anew.
    QWidget* placeholder = part(u"aiPlaceholder"_s);
    EXPECT_TRUE(placeholder->isVisible());
    EXPECT_EQ(static_cast<QLabel*>(placeholder)->text(),
              u"Задайте вопрос. История сохранится в вашем аккаунте."_s);
    openRow(0);
    EXPECT_FALSE(placeholder->isVisible());
    EXPECT_EQ(shownMessages(), (QStringList{u"Будет дождь?"_s, u"Скорее нет."_s}));
    button(u"aiNewChat"_s)->click();
    turn();
    EXPECT_TRUE(placeholder->isVisible());
}

// The store makes new message ids on every reload: the same conversation keeps its rows and the place
// the user scrolled to.
TEST_F(AIChatViewTest, AReloadOfTheSameMessagesKeepsTheScrollPosition) {
    // Thirty pairs give 60 messages, enough to have room above and below the middle.
    ai.answer(FakeAI::messagesPath(11), QJsonObject{{"ok", true}, {"messages", conversation(30)}});
    showView();
    openRow(0);
    QScrollBar* bar = messages().verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return atBottom(); }, 3000));
    // The middle is chosen because a list that jumps to its start or its end after the reload
    // would then be noticed.
    bar->setValue(bar->maximum() / 2);
    turn();
    // The row at the top of the view, and where it stands.
    const auto topRow = [&]() -> std::pair<qsizetype, int> {
        // Finds the first row whose lower edge is below the top of the view, so a row cut off at
        // the top counts. Its y shows a shift smaller than a row. Without such a row the result is
        // -1.
        for (qsizetype i = 0; i < messages().count(); ++i)
            if (QWidget* row = messages().rowWidget(i);
                row && row->isVisible() && row->geometry().bottom() > 0)
                return {i, row->y()};
        return {-1, 0};
    };
    const auto [top, y] = topRow();
    // This rules out both the -1 for no row and row 0, where the list would not have been
    // scrolled.
    ASSERT_GT(top, 0);
    // A QPointer turns null when its widget is deleted, so a row that was destroyed and built
    // again cannot pass for the old one.
    const QPointer<QWidget> shownRow = messages().rowWidget(top);

    button(u"aiReloadHistory"_s)->click();
    // The first request came from opening the chat, the second is the reload. The note is waited
    // for next, as the request alone does not mean that its reply has been applied.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent(FakeAI::messagesPath(11)) == 2; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return chat.note().isEmpty(); }, 5000));
    turn();
    EXPECT_EQ(topRow(), std::make_pair(top, y));
    EXPECT_EQ(messages().rowWidget(top), shownRow.data()) << "the row kept its widget";
}

TEST_F(AIChatViewTest, PortalTextsShowAsTyped) {
    ai.answer(FakeAI::chatsKey(u"qwen_35_flash"_s),
              QJsonObject{{"ok", true},
                          {"chats", FakePortalRoutes::array({FakeAI::chatRow(11, u"R&D"_s),
                                                             FakeAI::chatRow(12, u"<i>курсив</i>"_s)})}});
    ai.answer(FakeAI::messagesPath(11),
              QJsonObject{{"ok", true},
                          {"messages", FakePortalRoutes::array(
                                           {FakeAI::messageRow(u"<b>x</b>"_s, u"user"_s),
                                            FakeAI::messageRow(u"<a href=\"https://x.invalid\">ссылка</a>"_s,
                                                               u"assistant"_s)})}});
    showView();
    openRow(0);
    // The note is set after openRow(), which waits for an empty one. It brings the same kind of
    // markup into one more label.
    chat.note.set(u"<b>заметка</b>"_s);
    turn();
    EXPECT_EQ(part<QLabel>(u"aiChatTitle"_s)->text(), u"R&D"_s);
    EXPECT_EQ(button(u"aiChatRow0"_s)->accessibleName(), u"R&D"_s);
    // The tags have to be visible as characters. Were a text read as HTML, the first message would
    // be a bold x and the second a link.
    EXPECT_EQ(shownMessages(), (QStringList{u"<b>x</b>"_s, u"<a href=\"https://x.invalid\">ссылка</a>"_s}));
    EXPECT_EQ(labelsNotPlain(*view), QStringList());
    EXPECT_EQ(ScreenshotCheck::unnamedControls(*view), QStringList());
}

// A selection shows in both bubbles: in the user's, filled with the accent, as well as in an answer's.
TEST_F(AIChatViewTest, ASelectionShowsInEitherBubble) {
    // One pair is enough, as it gives one bubble of each side.
    ai.answer(FakeAI::messagesPath(11), QJsonObject{{"ok", true}, {"messages", conversation(1)}});
    showView();
    openRow(0);
    ASSERT_EQ(messages().count(), 2);
    for (qsizetype i = 0; i < messages().count(); ++i) {
        auto* bubble = messages().rowWidget(i)->findChild<OutsideTextLabel*>(u"aiBubble"_s);
        // The bubble's own property names its side, so a failure tells which of the two hides the
        // selection.
        SCOPED_TRACE(bubble->property("aiBubble").toString().toStdString());
        EXPECT_GT(selectionChange(*bubble, *bubble), 0.1);
    }
}

// Each picture at both sizes: the chat with none open, a long conversation, a send on its way, and the
// delete dialog.
TEST_F(AIChatViewTest, Pictures) {
    ai.answer(FakeAI::chatsKey(u"qwen_35_flash"_s),
              QJsonObject{{"ok", true},
                          {"chats", FakePortalRoutes::array(
                                        {FakeAI::chatRow(11, u"Поездка на выходные"_s),
                                         FakeAI::chatRow(12, u"Рецепт"_s),
                                         FakeAI::chatRow(13, u"Очень длинное название чата, которое не "
                                                             u"помещается в две строки колонки слева"_s)})}});
    // The twelve pairs are a fixed reply, so each opening of chat 11 brings the same 24 messages,
    // and a question sent for the first size is not there for the second.
    ai.answer(FakeAI::messagesPath(11), QJsonObject{{"ok", true}, {"messages", conversation(12)}});
    for (const QSize size : {QSize(1080, 700), QSize(900, 600)}) {
        const QString suffix = u"-%1x%2"_s.arg(size.width()).arg(size.height());
        SCOPED_TRACE(suffix.toStdString());
        showView(size);
        EXPECT_FALSE(ScreenshotCheck::save(*view, u"ai-chat-empty"_s + suffix).isEmpty());
        EXPECT_EQ(ScreenshotCheck::tightTexts(*view), QStringList());

        openRow(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return atBottom(); }, 3000));
        EXPECT_FALSE(ScreenshotCheck::save(*view, u"ai-chat-long"_s + suffix).isEmpty());
        EXPECT_EQ(ScreenshotCheck::tightTexts(*view), QStringList());

        type(u"А если пойдёт дождь?"_s);
        // The question is held so that the picture shows the disabled controls and the note. It is
        // released afterwards, and the send ends before the view goes away.
        portal.server.hold(FakeAI::questionPath(11));
        button(u"aiSend"_s)->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return portal.server.held(FakeAI::questionPath(11)) == 1; }, 5000));
        turn();
        EXPECT_FALSE(ScreenshotCheck::save(*view, u"ai-chat-sending"_s + suffix).isEmpty());
        EXPECT_EQ(ScreenshotCheck::tightTexts(*view), QStringList());
        portal.server.release(FakeAI::questionPath(11));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !chat.busy(); }, 5000));
        // The store lives on between the two sizes. Closing its chat lets the second view start
        // without an open one, as the first picture of each size needs.
        view.reset();
        chat.newChat();
    }

    // The chat is marked before there is a view, so the view has to ask about it when it appears
    // and not only when the mark changes.
    chat.deleting.set(NativeAIStore::Chat{11, u"Поездка на выходные"_s});
    showView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs().requests.size() == 1; }, 3000));
    // The recorded request is turned into a real dialog here, so that the picture has the texts
    // and buttons the view asked for.
    DesktopDialog shown(dialogs().requests.first());
    EXPECT_FALSE(ScreenshotCheck::save(shown, u"ai-chat-delete"_s).isEmpty());
    EXPECT_EQ(ScreenshotCheck::tightTexts(shown), QStringList());
    EXPECT_FALSE(chat.deleting()) << "closing the dialog clears the chat waiting";
}

// Rows keep their widgets across reloads, which make new message ids: a key follows the place, the side
// and the text only.
TEST(AIChatRoutesTest, MessageKeysFollowPlaceSideAndText) {
    using AIChatRoutes::messageKey;
    using Row = AIChatRoutes::MessageRow;
    // The variants below differ from this row in one field each: the place, the text by one full
    // stop, and the side. A key that left out a field would be equal for one of them.
    const Row row{3, u"Ответ"_s, false};
    EXPECT_EQ(messageKey(row), messageKey(Row{3, u"Ответ"_s, false}));
    for (const Row& other : {Row{4, u"Ответ"_s, false}, Row{3, u"Ответ."_s, false}, Row{3, u"Ответ"_s, true}})
        EXPECT_NE(messageKey(row), messageKey(other))
            << other.index << other.text.toStdString() << other.mine;

    QList<NativeAIStore::Message> messages{{QUuid::createUuid(), u"Вопрос"_s, true},
                                           {QUuid::createUuid(), u"Ответ"_s, false}};
    // The place in a row is the message's position in the list, counted from zero.
    const QList<Row> rows = AIChatRoutes::messageRows(messages);
    EXPECT_EQ(rows, (QList<Row>{{0, u"Вопрос"_s, true}, {1, u"Ответ"_s, false}}));
    for (NativeAIStore::Message& message : messages)
        message.id = QUuid::createUuid(); // as a reload makes them
    // The ids are the only thing that changed, so equal rows mean that no id gets into them, and
    // the keys made from them stay the same too.
    EXPECT_EQ(AIChatRoutes::messageRows(messages), rows);
}
