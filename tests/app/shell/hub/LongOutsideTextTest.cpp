// Texts of any length from the portal or a peer, in the labels, buttons, choices and menu entries that
// show them: a 5 MB text shows, and its view takes a resize, each within a second of the event loop's
// time, cut short with an ellipsis, while an ordinary text shows whole; a link longer than its bubble
// wraps inside it.
#include "AccountSubscriptionsPage.h"
#include "ChatMessengerPane.h"
#include "ChatTimeline.h"
#include "CloudTileView.h"
#include "HubViewHarness.h"
#include "Look.h"
#include "MenuBinder.h"
#include "NativeAIStore.h"
#include "NativeAIView.h"
#include "NativeAccountStore.h"
#include "NativeAccountView.h"
#include "NativeChatStore.h"
#include "NativeLoginBanner.h"
#include "PromoPanel.h"

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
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

// Five megabytes of words, as a hostile server sends them.
const QString& fiveMegabytes() {
    static const QString text = u"Тариф без конца "_s.repeated(5 * 1024 * 1024 / 32);
    return text;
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

    HubViewHarness hub{*this};
    std::unique_ptr<NativeChatStore> chat;
    std::unique_ptr<NativeAIStore> ai;
    std::unique_ptr<NativeAccountStore> account;
};

TEST_F(LongOutsideText, AFiveMegabyteTextShowsAndResizesWithinASecondCutShort) {
    const Place places[] = {
        {"post body",
         [](LongOutsideText& t, const QString& text, ThreadClock& clock) {
             return t.chatView<ChatTimeline>(u"feed"_s, &NativeChatStore::posts, {post(text)}, clock);
         },
         u"postBody"_s},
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
         u"messageText"_s},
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
         u"aiBubble"_s},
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
    // The text a label, a button or a menu entry shows ("&&" of a button stands for "&"), and whether it
    // is shown.
    const auto shownText = [](const QWidget& view, const QString& name) -> std::optional<QString> {
        const QObject* control = view.findChild<QObject*>(name);
        if (const auto* widget = qobject_cast<const QWidget*>(control); widget && !widget->isVisible())
            return std::nullopt;
        if (const auto* action = qobject_cast<const QAction*>(control); action && !action->isVisible())
            return std::nullopt;
        return control ? std::optional(control->property("text").toString()) : std::nullopt;
    };
    const QString ordinary = u"Тариф «Год» 🇷🇺"_s;
    for (const Place& place : places) {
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

        const std::optional<QString> text = shownText(*view, place.label);
        ASSERT_TRUE(text) << "shown";
        EXPECT_TRUE(text->endsWith(u'…'));
        EXPECT_LT(text->size(), 25'000);
    }
}

// A link of 321 characters, in a bubble of a chat pane 700 wide: every line its label lays out (as a
// wrapped label does, at word boundaries) fits the label, and the bubble fits the row.
TEST_F(LongOutsideText, ALinkLongerThanItsBubbleWrapsInsideIt) {
    const QString link = u"https://example.org/"_s + u"a1b2c3d4e5"_s.repeated(30) + u"/"_s;
    ASSERT_EQ(link.size(), 321);
    ThreadClock unused;
    const std::unique_ptr<QWidget> view =
        chatView<ChatMessengerPane>(u"messages"_s, &NativeChatStore::messages, {message(link)}, unused);
    view->resize(700, 500);
    view->show();
    settle();

    const auto* label = view->findChild<QLabel*>(u"messageText"_s);
    ASSERT_TRUE(label);
    const int width = label->contentsRect().width();
    QTextLayout layout(label->text(), label->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine(), ++lines) {
        line.setLineWidth(width);
        EXPECT_LE(line.naturalTextWidth(), width) << "line " << lines;
    }
    layout.endLayout();
    EXPECT_GT(lines, 1);
    const QWidget* bubble = label->parentWidget();
    EXPECT_LE(bubble->mapTo(view.get(), QPoint(bubble->width(), 0)).x(), view->width());
}

} // namespace
