// The hub's views over the feature cache: a tab whose store is the feature's real one gets the feature's
// view over that very store, whose shell actions reach the shell's dispatcher; a placeholder store keeps
// the neutral page; a new account generation gets new views over its new stores, in the window too, and
// the window's views of a generation go before its stores, whichever section they show.
#include "HubViews.h"

#include "../Settle.h"
#include "EventTurns.h"
#include "HubContent.h"
#include "HubStoreFactory.h"
#include "HubViewHarness.h"
#include "NativeAIHubState.h"
#include "NativeAIHubView.h"
#include "NativeAccountView.h"
#include "NativeChatView.h"
#include "NativeCloudView.h"
#include "NativeFeatureCache.h"
#include "VelmoraContent.h"

#include <QAbstractButton>
#include <QJsonObject>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;
using FrameRoutes::Detail;

namespace {

// The store a page shows when it is a `View`, else none.
template <typename View>
QObject* storeOf(QWidget* page) {
    auto* view = qobject_cast<View*>(page);
    return view ? &view->store() : nullptr;
}

// A control of the `View` page chooses tab `tab`, which belongs to the shell.
template <typename View>
void chooseTab(QWidget* page, qint64 tab) {
    using Action = typename View::Action;
    Action action; // of the shell's kind
    action.shell = ShellAction::selectTab(tab);
    emit qobject_cast<View*>(page)->chosen({action}, page);
}

struct Feature {
    Detail tab;
    const char* view;
    QObject* (*store)(QWidget* page);
    void (*choose)(QWidget* page, qint64 tab);
    QObject* (*cached)(const NativeFeatureCache& cache);
};

const Feature features[] = {
    {Detail::Account, "accountView", storeOf<NativeAccountView>, chooseTab<NativeAccountView>,
     [](const NativeFeatureCache& c) -> QObject* { return c.account(); }},
    {Detail::AIHub, "aiHubView", storeOf<NativeAIHubView>, chooseTab<NativeAIHubView>,
     [](const NativeFeatureCache& c) -> QObject* { return c.ai(); }},
    {Detail::Chat, "chatView", storeOf<NativeChatView>, chooseTab<NativeChatView>,
     [](const NativeFeatureCache& c) -> QObject* { return c.chat(); }},
    {Detail::Cloud, "cloudView", storeOf<NativeCloudView>, chooseTab<NativeCloudView>,
     [](const NativeFeatureCache& c) -> QObject* { return c.cloud(); }},
};

// The four stores of the cache's generation.
QList<QObject*> storesOf(const NativeFeatureCache& cache) {
    return {cache.chat(), cache.ai(), cache.cloud(), cache.account()};
}

class HubViewsTest : public ::testing::Test, public ModelHarness {
protected:
    HubViewsTest() { portal.answerOverview(); }

    void TearDown() override { EXPECT_TRUE(settle(model)); }

    // The tab the views make for the cache's generation, owned by the caller.
    std::unique_ptr<QWidget> tab(Detail detail, NativeFeatureCache& from) {
        return std::unique_ptr<QWidget>(views.makeTab(detail, from, from.ownerGeneration()));
    }

    HubViewHarness hub{*this};
    HubViews views{hub.services};
    HubStoreFactory realStores{hub.cloudStore, hub.chat};
    FakeClock cacheClock;
    FakeScheduler cacheTimers{cacheClock};
    NativeFeatureCache cache{{realStores, seams.notificationCenter, cacheTimers}};
};

TEST_F(HubViewsTest, RealStoresGetTheirFeaturesViewsAndPlaceholdersTheNeutralPage) {
    cache.prepare(model);
    FeatureStoreFactory placeholders;
    NativeFeatureCache placeholderCache{{placeholders, seams.notificationCenter, cacheTimers}};
    placeholderCache.prepare(model);

    for (const Feature& feature : features) {
        SCOPED_TRACE(feature.view);
        const std::unique_ptr<QWidget> real = tab(feature.tab, cache);
        EXPECT_EQ(real->objectName(), QLatin1String(feature.view));
        ASSERT_TRUE(feature.store(real.get()));
        EXPECT_EQ(feature.store(real.get()), feature.cached(cache)) << "the view shows the cache's own store";
        // What belongs to the shell goes to the shell's dispatcher.
        model.selectedTab.set(0);
        feature.choose(real.get(), 5);
        EXPECT_EQ(model.selectedTab(), 5);

        const std::unique_ptr<QWidget> neutral = tab(feature.tab, placeholderCache);
        EXPECT_EQ(neutral->objectName(), u"nativeTab%1"_s.arg(int(feature.tab)));
        EXPECT_EQ(neutral->metaObject(), &QWidget::staticMetaObject);
    }
}

TEST_F(HubViewsTest, ANewGenerationGetsNewViewsOverItsNewStores) {
    cache.prepare(model);
    for (const Feature& feature : features) {
        SCOPED_TRACE(feature.view);
        const QPointer<QObject> old = feature.cached(cache);
        model.raiseAuthGeneration(); // a sign-out or sign-in
        cache.prepare(model);
        ASSERT_TRUE(old.isNull());
        const std::unique_ptr<QWidget> made = tab(feature.tab, cache);
        EXPECT_EQ(feature.store(made.get()), feature.cached(cache));
    }
}

// The window's chat tab (shown signed out too) holds the chat view over the cache's store, and after
// another account's sign-in the view of that account's store in place of the last one.
TEST_F(HubViewsTest, TheWindowShowsTheViewOfTheCurrentGenerationsStore) {
    HubContent frame(*this, hub);
    VelmoraContent& content = *frame.content;
    const auto shown = [&content] {
        return content.findChild<QStackedWidget*>(u"tabContent"_s)->currentWidget();
    };
    const auto redraw = [] {
        for (int turn = 0; turn < 4; ++turn)
            QCoreApplication::processEvents();
    };
    model.selectedTab.set(8);
    content.show();
    redraw();
    QPointer<QWidget> first = shown();
    ASSERT_EQ(storeOf<NativeChatView>(first), content.features().chat());

    model.raiseAuthGeneration();
    model.selectedTab.set(0);
    redraw();
    model.selectedTab.set(8);
    redraw();
    EXPECT_TRUE(first.isNull()) << "the last account's view is gone";
    ASSERT_EQ(content.features().ownerGeneration(), model.nativeAccountGeneration());
    EXPECT_EQ(storeOf<NativeChatView>(shown()), content.features().chat());
}

// A view that outlives its store (the window never lets one) leaves it alone as it goes, also in the
// hooks of its disappearance.
TEST_F(HubViewsTest, AViewWhoseStoreWentLeavesItAloneAsItGoes) {
    struct Case {
        const char* what;
        Detail tab;
        QString aiSection; // the hub's section shown, for the AI hub
    };
    const Case cases[] = {
        {"cabinet", Detail::Account, {}},
        {"AI chat", Detail::AIHub, u"chat"_s},
        {"AI images", Detail::AIHub, u"images"_s},
        {"AI videos", Detail::AIHub, u"videos"_s},
        {"chat", Detail::Chat, {}},
        {"cloud", Detail::Cloud, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model.raiseAuthGeneration();
        cache.prepare(model);
        if (!c.aiSection.isEmpty())
            qobject_cast<NativeAIHubState*>(cache.ai())->section.set(c.aiSection);
        QWidget window;
        window.resize(1080, 700);
        QPointer<QWidget> view = tab(c.tab, cache).release();
        (new QVBoxLayout(&window))->addWidget(view);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        runEventTurns(4);

        QList<QPointer<QObject>> stores;
        for (QObject* store : storesOf(cache))
            stores.append(store);
        model.raiseAuthGeneration();
        cache.prepare(model);
        ASSERT_TRUE(std::ranges::all_of(stores, [](const QPointer<QObject>& s) { return s.isNull(); }));
        window.hide();
        delete view;
        runEventTurns(4);
    }
}

// Wherever the window shows a view of the cache's stores (each section of each hub tab, and the
// new-login banner above the home page), a sign-out from the sidebar or another account's sign-in
// replaces them, and the views go before the stores they show; the window goes on.
TEST_F(HubViewsTest, TheWindowsViewsGoBeforeTheirStoresWhereverTheAccountChanges) {
    struct Place {
        const char* what;
        qint64 tab;
        QString control; // the section's segment or tab; none for the banner
    };
    const Place places[] = {
        {"cabinet: purchases", 1, u"accountSection.account"_s},
        {"cabinet: protection", 1, u"accountSection.protect"_s},
        {"cabinet: traffic", 1, u"accountSection.traffic"_s},
        {"cabinet: support", 1, u"accountSection.support"_s},
        {"cabinet: sign-ins", 1, u"accountSection.sessions"_s},
        {"cloud: photos", 9, u"cloudPicker.photos"_s},
        {"cloud: albums", 9, u"cloudPicker.albums"_s},
        {"cloud: files", 9, u"cloudPicker.files"_s},
        {"cloud: links", 9, u"cloudPicker.shares"_s},
        {"cloud: trash", 9, u"cloudPicker.trash"_s},
        {"cloud: storage", 9, u"cloudPicker.storage"_s},
        {"chat: feed", 8, u"chatTab_feed"_s},
        {"chat: following", 8, u"chatTab_following"_s},
        {"chat: search", 8, u"chatTab_search"_s},
        {"chat: notifications", 8, u"chatTab_notifications"_s},
        {"chat: messages", 8, u"chatTab_messages"_s},
        {"chat: profile", 8, u"chatTab_profile"_s},
        {"AI: dialogues", 2, u"aiSection.chat"_s},
        {"AI: images", 2, u"aiSection.images"_s},
        {"AI: videos", 2, u"aiSection.videos"_s},
        {"AI: memory", 2, u"aiSection.memory"_s},
        {"AI: requests", 2, u"aiSection.purchase"_s},
        {"new-login banner", 0, {}},
    };
    HubContent frame(*this, hub);
    VelmoraContent& content = *frame.content;
    content.resize(1080, 700);
    content.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&content));
    const auto ready = [&] {
        return !model.accountBusy() && !model.isLoading() && model.isAuthenticated() &&
               content.features().ownerGeneration() == model.nativeAccountGeneration();
    };
    int accounts = 0;
    const auto signIn = [&] {
        const QByteArray session = "session-" + QByteArray::number(++accounts);
        portal.answerAccount(
            FakePortal::accountLoginPath,
            FakeResponse::json({{"ok", true}}).settingCookies({FakePortal::sessionSetCookie(session)}));
        model.accountEmail.set(u"user%1@example.com"_s.arg(accounts));
        model.accountSignIn(u"password"_s, false);
        ASSERT_TRUE(QTest::qWaitFor(ready, 5000));
    };
    const auto signOut = [&] {
        QAbstractButton* logout = content.findChild<QAbstractButton*>(u"logout"_s);
        ASSERT_TRUE(QTest::qWaitFor([&] { return logout->isVisible() && logout->isEnabled(); }, 5000));
        logout->click();
    };
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"sign-out", signOut},
        {"another account's sign-in", signIn},
    };
    auto* tabs = content.findChild<QStackedWidget*>(u"tabContent"_s);

    for (const auto& [change, run] : changes) {
        for (const Place& place : places) {
            SCOPED_TRACE(std::string(change) + ", " + place.what);
            if (!model.isAuthenticated()) {
                ASSERT_NO_FATAL_FAILURE(signIn());
            }
            model.selectedTab.set(place.tab);
            QPointer<QWidget> view;
            if (place.control.isEmpty()) {
                auto* store = qobject_cast<NativeAccountStore*>(content.features().account());
                ASSERT_TRUE(store);
                store->loginEvents.set({{u"e1"_s, QJsonObject{{"device", "Телефон"}}}});
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] {
                        view = content.findChild<QWidget*>(u"loginBanner"_s);
                        return view && view->isVisible();
                    },
                    5000));
            } else {
                QAbstractButton* control = nullptr;
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] {
                        control = tabs->currentWidget()->findChild<QAbstractButton*>(place.control);
                        return control && control->isVisible() && control->isEnabled();
                    },
                    5000));
                control->click();
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] { return control->isChecked() || control->property("selected").toBool(); }, 5000));
                view = tabs->currentWidget();
            }
            runEventTurns(4); // the section's own redraw and load

            // Each store of the generation, as it goes, finds the view gone.
            QObject watch;
            bool viewGoneFirst = true;
            int storesGone = 0;
            for (QObject* store : storesOf(content.features()))
                QObject::connect(store, &QObject::destroyed, &watch, [&, view] {
                    viewGoneFirst = viewGoneFirst && view.isNull();
                    ++storesGone;
                });
            ASSERT_NO_FATAL_FAILURE(run());
            ASSERT_TRUE(QTest::qWaitFor([&] { return storesGone == 4; }, 5000));
            EXPECT_TRUE(viewGoneFirst);
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return content.features().ownerGeneration() == model.nativeAccountGeneration(); },
                5000));
            runEventTurns(4);
        }
    }
    EXPECT_TRUE(content.isVisible());
}

} // namespace
