// Texts of any length from the portal or a peer, in the labels, buttons, choices and menu entries that
// show them: a 5 MB text shows, and its view takes a resize, each within a second of the event loop's
// time, cut short with an ellipsis, while an ordinary text shows whole, and a text there to be read stays
// reachable whole; a long answer or message shows whole and copies whole; a link longer than its bubble
// wraps inside it.
#include "AccountSubscriptionsPage.h"
#include "ChatMessengerPane.h"
#include "ChatTimeline.h"
#include "CloudTileView.h"
#include "ContextMenu.h"
#include "HubViewHarness.h"
#include "Look.h"
#include "MenuBinder.h"
#include "NativeAIStore.h"
#include "NativeAIView.h"
#include "NativeAccountStore.h"
#include "NativeAccountView.h"
#include "NativeChatStore.h"
#include "NativeLoginBanner.h"
#include "OutsideTextLabel.h"
#include "PromoPanel.h"
#include "SupportPage.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>
#include <ctime>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The time this thread has run since start(): the event loop's own work, whatever else the machine runs.
class ThreadClock {
public:
    void start() { started_ = now(); }
    qint64 elapsed() const { return (now() - started_) / 1'000'000; }

private:
    static qint64 now() {
        timespec time{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    }
    qint64 started_ = now();
};

const QString lastSentence = u"Здесь текст кончается."_s;

// Five megabytes of words, as a hostile server sends them, and a last sentence to find.
const QString& fiveMegabytes() {
    static const QString text = u"Тариф без конца "_s.repeated(5 * 1024 * 1024 / 32) + lastSentence;
    return text;
}

// A long answer of 20,000 characters: numbered sentences in paragraphs, and a last sentence to find.
const QString& twentyThousand() {
    static const QString text = [] {
        QString made;
        for (int i = 1; made.size() < 20'000 - 100; ++i)
            made += u"Предложение %1 длинного ответа, как их пишет помощник. "_s.arg(i) +
                    (i % 8 == 0 ? u"\n\n"_s : QString());
        made += lastSentence;
        return made.leftJustified(20'000, u' ', false);
    }();
    return text;
}

// The whole text the control `name` in `view` shows (a label, a reading text, a button, whose "&&" stands
// for "&", or a menu entry); none when it is not shown.
std::optional<QString> shownText(const QWidget& view, const QString& name) {
    const QObject* control = view.findChild<QObject*>(name);
    if (const auto* widget = qobject_cast<const QWidget*>(control); widget && !widget->isVisible())
        return std::nullopt;
    if (const auto* action = qobject_cast<const QAction*>(control); action && !action->isVisible())
        return std::nullopt;
    if (const auto* reading = qobject_cast<const OutsideTextLabel*>(control))
        return reading->toPlainText();
    return control ? std::optional(control->property("text").toString()) : std::nullopt;
}

ChatRow post(const QString& body, const QJsonObject& quoted = {}, const QString& author = u"Анна"_s) {
    QJsonObject value{
        {"id", 1}, {"author", QJsonObject{{"id", 502}, {"display_name", author}}}, {"body", body}};
    if (!quoted.isEmpty())
        value.insert("quoted_post", quoted);
    return {1, value};
}

ChatRow message(const QString& text) {
    return {1,
            {{"message", QJsonObject{{"id", 1}, {"sender", 502}}},
             {"payload", QJsonObject{{"type", "text"}, {"text", text}}}}};
}

ChatRow file(const QString& name) {
    return {1,
            {{"message", QJsonObject{{"id", 1}, {"sender", 502}}},
             {"payload", QJsonObject{{"type", "file"}, {"name", name}, {"file_id", "f1"}}}}};
}

ChatRow notification(const QString& nick) {
    return {4, {{"id", 4}, {"actor", QJsonObject{{"id", 502}, {"nick", nick}}}, {"kind", "like"}}};
}

// `widget` standing in a window of its own, as in its place in the window: a widget that shows itself
// without a parent would be a window.
std::unique_ptr<QWidget> placed(QWidget* widget) {
    auto window = std::make_unique<QWidget>();
    (new QVBoxLayout(window.get()))->addWidget(widget);
    return window;
}

class LongOutsideText : public ::testing::Test, public ModelHarness {
public: // the places' builders take the fixture
    static void SetUpTestSuite() { Look::apply(*qApp); }

    // A view showing `text` where a portal or a peer puts it, and the control that shows it: a label, a
    // button, a choice or a menu entry. `show` starts the clock once the test's own rows of the text stand.
    struct Place {
        const char* what;
        std::function<std::unique_ptr<QWidget>(LongOutsideText&, const QString&, ThreadClock&)> show;
        QString label;
        bool reading = false; // a text there to be read: shown whole, or reachable whole
    };

    static void settle() {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }

    // The chat's `View` over a store on `tab` with one chat open, whose list `rows` holds `shown`. The
    // clock starts once the rows stand.
    template <class View>
    std::unique_ptr<QWidget> chatView(const QString& tab, Published<QList<ChatRow>> NativeChatStore::*rows,
                                      const QList<ChatRow>& shown, ThreadClock& clock) {
        clock.start();
        chat = std::make_unique<NativeChatStore>(model, hub.chat);
        chat->tab.set(tab);
        chat->chats.set({{7, {{"id", 7}, {"title", u"Анна"_s}}}});
        chat->selectedChat.set(7);
        (chat.get()->*rows).set(shown);
        auto view = std::make_unique<View>(*chat);
        view->present();
        return view;
    }

    // The support page with one ticket open, whose one message is `text`.
    std::unique_ptr<QWidget> supportPage(const QString& text, ThreadClock& clock) {
        const QList<NativeAccountStore::Item> rows{{1, {{"body", text}, {"direction", "out"}}}};
        clock.start();
        account = std::make_unique<NativeAccountStore>(model);
        account->supportTicket.set(7);
        account->supportMessages.set(rows);
        auto page = std::make_unique<SupportPage>(*account);
        page->present();
        return page;
    }

    HubViewHarness hub{*this};
    std::unique_ptr<NativeChatStore> chat;
    std::unique_ptr<NativeAIStore> ai;
    std::unique_ptr<NativeAccountStore> account;
};

// Every place that shows a text of the portal or a peer.
const QList<LongOutsideText::Place>& places() {
    static const QList<LongOutsideText::Place> all = {
        {"post body",
         [](LongOutsideText& t, const QString& text, ThreadClock& clock) {
             return t.chatView<ChatTimeline>(u"feed"_s, &NativeChatStore::posts, {post(text)}, clock);
         },
         u"postBody"_s, true},
        {"quoted post",
         [](LongOutsideText& t, const QString& text, ThreadClock& clock) {
             return t.chatView<ChatTimeline>(u"feed"_s, &NativeChatStore::posts,
                                             {post(u"Смотрите"_s, {{"body", text}})}, clock);
         },
         u"postQuote"_s},
        {"message",
         [](LongOutsideText& t, const QString& text, ThreadClock& clock) {
             return t.chatView<ChatMessengerPane>(u"messages"_s, &NativeChatStore::messages, {message(text)},
                                                  clock);
         },
         u"messageText"_s, true},
        {"chat title",
         [](LongOutsideText& t, const QString& text, ThreadClock& clock) {
             return t.chatView<ChatMessengerPane>(u"messages"_s, &NativeChatStore::chats,
                                                  {{7, {{"id", 7}, {"title", text}}}}, clock);
         },
         u"chatTitle"_s},
        {"AI chat title",
         [](LongOutsideText& t, const QString& text, ThreadClock& clock) -> std::unique_ptr<QWidget> {
             clock.start();
             t.ai = std::make_unique<NativeAIStore>(t.model);
             t.ai->chats.set({{11, text}});
             return std::make_unique<NativeAIView>(*t.ai, t.hub.services);
         },
         u"aiChatTitle"_s},
        {"AI answer",
         [](LongOutsideText& t, const QString& text, ThreadClock& clock) -> std::unique_ptr<QWidget> {
             clock.start();
             t.ai = std::make_unique<NativeAIStore>(t.model);
             t.ai->messages.set({{QUuid::createUuid(), text, false}});
             return std::make_unique<NativeAIView>(*t.ai, t.hub.services);
         },
         u"aiBubble"_s, true},
        {"cloud tile title",
         [](LongOutsideText&, const QString& text, ThreadClock& clock) -> std::unique_ptr<QWidget> {
             clock.start();
             auto tile = std::make_unique<CloudTileView>();
             tile->show({u"/a"_s, 0, text, {}, {}, {}});
             return tile;
         },
         u"tileTitle"_s},
        {"payment tariff",
         [](LongOutsideText& t, const QString& text, ThreadClock& clock) -> std::unique_ptr<QWidget> {
             const QList<NativeAccountStore::Item> rows{
                 {5, {{"amount", 300}, {"tariff", text}, {"status", "paid"}}}};
             clock.start();
             t.account = std::make_unique<NativeAccountStore>(t.model);
             t.account->payments.set(rows);
             auto page = std::make_unique<AccountSubscriptionsPage>(*t.account);
             page->present();
             return page;
         },
         u"paymentTariff"_s},
        {"support message",
         [](LongOutsideText& t, const QString& text, ThreadClock& clock) {
             return t.supportPage(text, clock);
         },
         u"supportBody"_s, true},
        {"messenger file entry",
         [](LongOutsideText& t, const QString& text, ThreadClock& clock) {
             return t.chatView<ChatMessengerPane>(u"messages"_s, &NativeChatStore::messages, {file(text)},
                                                  clock);
         },
         u"messageFile"_s},
        {"post author",
         [](LongOutsideText& t, const QString& text, ThreadClock& clock) {
             return t.chatView<ChatTimeline>(u"feed"_s, &NativeChatStore::posts,
                                             {post(u"Привет"_s, {}, text)}, clock);
         },
         u"postAuthor"_s},
        {"notification row",
         [](LongOutsideText& t, const QString& text, ThreadClock& clock) {
             return t.chatView<ChatTimeline>(u"notifications"_s, &NativeChatStore::events,
                                             {notification(text)}, clock);
         },
         u"notification4"_s},
        {"new-login banner's device",
         [](LongOutsideText& t, const QString& text, ThreadClock& clock) {
             clock.start();
             t.account = std::make_unique<NativeAccountStore>(t.model);
             t.account->loginEvents.set({{u"a1"_s, QJsonObject{{"device", text}}}});
             return placed(new NativeLoginBanner(*t.account, t.hub.services));
         },
         u"loginBannerText"_s},
        {"cabinet's account name",
         [](LongOutsideText& t, const QString& text, ThreadClock& clock) -> std::unique_ptr<QWidget> {
             clock.start();
             t.model.accountName.set(text);
             t.account = std::make_unique<NativeAccountStore>(t.model);
             return std::make_unique<NativeAccountView>(*t.account, t.hub.services, false);
         },
         u"accountName"_s},
        {"promo choice",
         [](LongOutsideText& t, const QString& text, ThreadClock& clock) -> std::unique_ptr<QWidget> {
             clock.start();
             t.model.isAuthenticated.set(true);
             t.model.promoChoices.set({{u"new"_s, std::nullopt, text}});
             auto panel = std::make_unique<PromoPanel>(t.model);
             panel->present();
             return panel;
         },
         u"promoChoice0"_s},
        {"menu line",
         [](LongOutsideText&, const QString& text, ThreadClock& clock) -> std::unique_ptr<QWidget> {
             clock.start();
             auto menu = std::make_unique<QMenu>();
             (new MenuBinder(*menu))->apply({{MenuRow::Text, u"syncStatus"_s, menuText(text), true, {}}});
             return menu;
         },
         u"syncStatus"_s},
    };
    return all;
}

// Finds the place's text in `view`, or fails.
QWidget* textIn(QWidget& view, const LongOutsideText::Place& place) {
    auto* found = view.findChild<QWidget*>(place.label);
    EXPECT_TRUE(found) << place.what;
    return found;
}

// Scrolls every scroll area around `widget` to its end, and says whether the bottom line of `widget`
// is then inside all of them.
bool bottomReached(QWidget& widget) {
    for (QWidget* around = widget.parentWidget(); around; around = around->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(around)) {
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
            LongOutsideText::settle();
        }
    const QPoint bottom(2, widget.height() - 2);
    for (QWidget* around = widget.parentWidget(); around; around = around->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(around))
            if (!area->viewport()->rect().contains(widget.mapTo(area->viewport(), bottom)))
                return false;
    return true;
}

TEST_F(LongOutsideText, AFiveMegabyteTextShowsAndResizesWithinASecondCutShort) {
    const QString ordinary = u"Тариф «Год» 🇷🇺"_s;
    for (const Place& place : places()) {
        SCOPED_TRACE(place.what);
        {
            // What the place costs with any text (the first style sheet, fonts, stores) comes first.
            ThreadClock unused;
            const std::unique_ptr<QWidget> view = place.show(*this, ordinary, unused);
            view->show();
            settle();
            const std::optional<QString> shown = shownText(*view, place.label);
            ASSERT_TRUE(shown) << "shown";
            EXPECT_TRUE(shown->contains(ordinary))
                << "an ordinary text shows whole: " << shown->toStdString();
        }

        ThreadClock shown;
        const std::unique_ptr<QWidget> view = place.show(*this, fiveMegabytes(), shown);
        view->resize(900, 700);
        view->show();
        settle();
        view->repaint();
        EXPECT_LT(shown.elapsed(), 1000) << "to show";

        ThreadClock resized;
        resized.start();
        view->resize(700, 600);
        settle();
        view->repaint();
        EXPECT_LT(resized.elapsed(), 1000) << "to resize";

        const std::optional<QString> cut = shownText(*view, place.label);
        ASSERT_TRUE(cut) << "shown";
        EXPECT_TRUE(cut->endsWith(u'…'));
        EXPECT_LT(cut->size(), 25'000);
        if (!place.reading)
            continue;
        QWidget* text = textIn(*view, place);
        ASSERT_TRUE(text);

        // The whole text, to its last sentence, is a click away, and opens within a second.
        auto* showWhole = text->findChild<QPushButton*>(u"showWholeText"_s);
        ASSERT_TRUE(showWhole);
        EXPECT_TRUE(showWhole->isVisible());
        ThreadClock opened;
        opened.start();
        showWhole->click();
        auto* reader = view->window()->findChild<QPlainTextEdit*>(u"outsideTextReaderText"_s);
        ASSERT_TRUE(reader);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(reader->window()));
        reader->moveCursor(QTextCursor::End);
        reader->ensureCursorVisible();
        settle();
        reader->repaint();
        EXPECT_LT(opened.elapsed(), 1000) << "to open whole";
        EXPECT_TRUE(reader->document()->lastBlock().text().endsWith(lastSentence));
        EXPECT_TRUE(reader->viewport()->rect().contains(reader->cursorRect().center())) << "the end, in view";
        QGuiApplication::clipboard()->clear();
        reader->selectAll();
        reader->copy();
        EXPECT_TRUE(QGuiApplication::clipboard()->text() == fiveMegabytes()) << "the whole, copied";
        reader->window()->close();
        settle();
    }
}

// A text there to be read, of 20,000 characters: its place shows it whole, down to its last sentence
// once scrolled there, and copies it whole by the keyboard and by the menu.
TEST_F(LongOutsideText, ALongTextShowsWholeAndCopiesWhole) {
    const QString& text = twentyThousand();
    ASSERT_EQ(text.size(), 20'000);
    for (const Place& place : places()) {
        if (!place.reading)
            continue;
        SCOPED_TRACE(place.what);
        ThreadClock unused;
        const std::unique_ptr<QWidget> view = place.show(*this, text, unused);
        view->resize(900, 700);
        view->show();
        settle();

        auto* shown = qobject_cast<OutsideTextLabel*>(textIn(*view, place));
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->toPlainText(), text);
        EXPECT_FALSE(shown->findChild<QPushButton*>(u"showWholeText"_s)->isVisible());
        EXPECT_GE(shown->viewport()->height(), int(shown->document()->size().height())) << "no line cut off";
        EXPECT_TRUE(shown->document()->lastBlock().text().contains(lastSentence));
        EXPECT_TRUE(bottomReached(*shown)) << "the last sentence, in view";

        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        shown->setFocus();
        QTest::keySequence(shown, QKeySequence::SelectAll);
        QTest::keySequence(shown, QKeySequence::Copy);
        EXPECT_EQ(clipboard->text(), text) << "by the keyboard";

        clipboard->clear();
        shown->setTextCursor(QTextCursor(shown->document()));
        fromMenu(*shown, 1);
        fromMenu(*shown, 0);
        EXPECT_EQ(clipboard->text(), text) << "by the menu";
    }
}

// A link of 321 characters, in a bubble of a chat pane 700 wide: its lines fit the bubble, which fits
// the row, and the text is the link as sent.
TEST_F(LongOutsideText, ALinkLongerThanItsBubbleWrapsInsideIt) {
    const QString link = u"https://example.org/"_s + u"a1b2c3d4e5"_s.repeated(30) + u"/"_s;
    ASSERT_EQ(link.size(), 321);
    ThreadClock unused;
    const std::unique_ptr<QWidget> view =
        chatView<ChatMessengerPane>(u"messages"_s, &NativeChatStore::messages, {message(link)}, unused);
    view->resize(700, 500);
    view->show();
    settle();

    const auto* label = view->findChild<OutsideTextLabel*>(u"messageText"_s);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->toPlainText(), link);
    const QTextLayout* layout = label->document()->firstBlock().layout();
    EXPECT_GT(layout->lineCount(), 1);
    for (int line = 0; line < layout->lineCount(); ++line)
        EXPECT_LE(layout->lineAt(line).naturalTextWidth(), label->viewport()->width()) << "line " << line;
    EXPECT_GE(label->viewport()->height(), int(label->document()->size().height()));
    const QWidget* bubble = label->parentWidget();
    EXPECT_LE(bubble->mapTo(view.get(), QPoint(bubble->width(), 0)).x(), view->width());
}

} // namespace
