#pragma once

// Every place in the hub's views that shows a text of the portal or a peer (a label, a text there to be
// read, a button, a choice, a menu entry), each made over harnesses of its own: what a long text does
// there is tested, and timed in a benchmark, over the same places.
#include "AccountSubscriptionsPage.h"
#include "ChatMessengerPane.h"
#include "ChatTimeline.h"
#include "CloudTileView.h"
#include "HubViewHarness.h"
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

#include <QAction>
#include <QCoreApplication>
#include <QJsonObject>
#include <QMenu>
#include <QUuid>
#include <QVBoxLayout>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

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

inline const QString lastSentence = u"Здесь текст кончается."_s;

// Five megabytes of words, as a hostile server sends them, and a last sentence to find.
inline const QString& fiveMegabytes() {
    static const QString text = u"Тариф без конца "_s.repeated(5 * 1024 * 1024 / 32) + lastSentence;
    return text;
}

// The whole text the control `name` in `view` shows (a label, a reading text, a button, whose "&&" stands
// for "&", or a menu entry); none when it is not shown.
inline std::optional<QString> shownText(const QWidget& view, const QString& name) {
    const QObject* control = view.findChild<QObject*>(name);
    if (const auto* widget = qobject_cast<const QWidget*>(control); widget && !widget->isVisible())
        return std::nullopt;
    if (const auto* action = qobject_cast<const QAction*>(control); action && !action->isVisible())
        return std::nullopt;
    if (const auto* reading = qobject_cast<const OutsideTextLabel*>(control))
        return reading->toPlainText();
    return control ? std::optional(control->property("text").toString()) : std::nullopt;
}

inline ChatRow post(const QString& body, const QJsonObject& quoted = {}, const QString& author = u"Анна"_s) {
    QJsonObject value{
        {"id", 1}, {"author", QJsonObject{{"id", 502}, {"display_name", author}}}, {"body", body}};
    if (!quoted.isEmpty())
        value.insert("quoted_post", quoted);
    return {1, value};
}

inline ChatRow message(const QString& text) {
    return {1,
            {{"message", QJsonObject{{"id", 1}, {"sender", 502}}},
             {"payload", QJsonObject{{"type", "text"}, {"text", text}}}}};
}

inline ChatRow file(const QString& name) {
    return {1,
            {{"message", QJsonObject{{"id", 1}, {"sender", 502}}},
             {"payload", QJsonObject{{"type", "file"}, {"name", name}, {"file_id", "f1"}}}}};
}

inline ChatRow notification(const QString& nick) {
    return {4, {{"id", 4}, {"actor", QJsonObject{{"id", 502}, {"nick", nick}}}, {"kind", "like"}}};
}

// `widget` standing in a window of its own, as in its place in the window: a widget that shows itself
// without a parent would be a window.
inline std::unique_ptr<QWidget> placed(QWidget* widget) {
    auto window = std::make_unique<QWidget>();
    (new QVBoxLayout(window.get()))->addWidget(widget);
    return window;
}

struct OutsideTextPlaces : ModelHarness {
    // A view showing `text` where a portal or a peer puts it, and the control that shows it: a label, a
    // button, a choice or a menu entry. `show` starts the clock once the test's own rows of the text stand.
    struct Place {
        const char* what;
        std::function<std::unique_ptr<QWidget>(OutsideTextPlaces&, const QString&, ThreadClock&)> show;
        QString label;
        bool reading = false; // a text there to be read: shown whole, or reachable whole

        // The place's view of `text`, untimed.
        std::unique_ptr<QWidget> view(OutsideTextPlaces& on, const QString& text) const {
            ThreadClock unused;
            return show(on, text, unused);
        }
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
inline const QList<OutsideTextPlaces::Place>& outsideTextPlaces() {
    static const QList<OutsideTextPlaces::Place> all = {
        {"post body",
         [](OutsideTextPlaces& t, const QString& text, ThreadClock& clock) {
             return t.chatView<ChatTimeline>(u"feed"_s, &NativeChatStore::posts, {post(text)}, clock);
         },
         u"postBody"_s, true},
        {"quoted post",
         [](OutsideTextPlaces& t, const QString& text, ThreadClock& clock) {
             return t.chatView<ChatTimeline>(u"feed"_s, &NativeChatStore::posts,
                                             {post(u"Смотрите"_s, {{"body", text}})}, clock);
         },
         u"postQuote"_s},
        {"message",
         [](OutsideTextPlaces& t, const QString& text, ThreadClock& clock) {
             return t.chatView<ChatMessengerPane>(u"messages"_s, &NativeChatStore::messages, {message(text)},
                                                  clock);
         },
         u"messageText"_s, true},
        {"chat title",
         [](OutsideTextPlaces& t, const QString& text, ThreadClock& clock) {
             return t.chatView<ChatMessengerPane>(u"messages"_s, &NativeChatStore::chats,
                                                  {{7, {{"id", 7}, {"title", text}}}}, clock);
         },
         u"chatTitle"_s},
        {"AI chat title",
         [](OutsideTextPlaces& t, const QString& text, ThreadClock& clock) -> std::unique_ptr<QWidget> {
             clock.start();
             t.ai = std::make_unique<NativeAIStore>(t.model);
             t.ai->chats.set({{11, text}});
             return std::make_unique<NativeAIView>(*t.ai, t.hub.services);
         },
         u"aiChatTitle"_s},
        {"AI answer",
         [](OutsideTextPlaces& t, const QString& text, ThreadClock& clock) -> std::unique_ptr<QWidget> {
             clock.start();
             t.ai = std::make_unique<NativeAIStore>(t.model);
             t.ai->messages.set({{QUuid::createUuid(), text, false}});
             return std::make_unique<NativeAIView>(*t.ai, t.hub.services);
         },
         u"aiBubble"_s, true},
        {"cloud tile title",
         [](OutsideTextPlaces&, const QString& text, ThreadClock& clock) -> std::unique_ptr<QWidget> {
             clock.start();
             auto tile = std::make_unique<CloudTileView>();
             tile->show({u"/a"_s, 0, text, {}, {}, {}});
             return tile;
         },
         u"tileTitle"_s},
        {"payment tariff",
         [](OutsideTextPlaces& t, const QString& text, ThreadClock& clock) -> std::unique_ptr<QWidget> {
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
         [](OutsideTextPlaces& t, const QString& text, ThreadClock& clock) {
             return t.supportPage(text, clock);
         },
         u"supportBody"_s, true},
        {"messenger file entry",
         [](OutsideTextPlaces& t, const QString& text, ThreadClock& clock) {
             return t.chatView<ChatMessengerPane>(u"messages"_s, &NativeChatStore::messages, {file(text)},
                                                  clock);
         },
         u"messageFile"_s},
        {"post author",
         [](OutsideTextPlaces& t, const QString& text, ThreadClock& clock) {
             return t.chatView<ChatTimeline>(u"feed"_s, &NativeChatStore::posts,
                                             {post(u"Привет"_s, {}, text)}, clock);
         },
         u"postAuthor"_s},
        {"notification row",
         [](OutsideTextPlaces& t, const QString& text, ThreadClock& clock) {
             return t.chatView<ChatTimeline>(u"notifications"_s, &NativeChatStore::events,
                                             {notification(text)}, clock);
         },
         u"notification4"_s},
        {"new-login banner's device",
         [](OutsideTextPlaces& t, const QString& text, ThreadClock& clock) {
             clock.start();
             t.account = std::make_unique<NativeAccountStore>(t.model);
             t.account->loginEvents.set({{u"a1"_s, QJsonObject{{"device", text}}}});
             return placed(new NativeLoginBanner(*t.account, t.hub.services));
         },
         u"loginBannerText"_s},
        {"cabinet's account name",
         [](OutsideTextPlaces& t, const QString& text, ThreadClock& clock) -> std::unique_ptr<QWidget> {
             clock.start();
             t.model.accountName.set(text);
             t.account = std::make_unique<NativeAccountStore>(t.model);
             return std::make_unique<NativeAccountView>(*t.account, t.hub.services, false);
         },
         u"accountName"_s},
        {"promo choice",
         [](OutsideTextPlaces& t, const QString& text, ThreadClock& clock) -> std::unique_ptr<QWidget> {
             clock.start();
             t.model.isAuthenticated.set(true);
             t.model.promoChoices.set({{u"new"_s, std::nullopt, text}});
             auto panel = std::make_unique<PromoPanel>(t.model);
             panel->present();
             return panel;
         },
         u"promoChoice0"_s},
        {"menu line",
         [](OutsideTextPlaces&, const QString& text, ThreadClock& clock) -> std::unique_ptr<QWidget> {
             clock.start();
             auto menu = std::make_unique<QMenu>();
             (new MenuBinder(*menu))->apply({{MenuRow::Text, u"syncStatus"_s, menuText(text), true, {}}});
             return menu;
         },
         u"syncStatus"_s},
    };
    return all;
}
