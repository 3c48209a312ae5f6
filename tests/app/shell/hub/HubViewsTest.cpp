// The hub's views over the feature cache: a tab whose store is the feature's real one gets the feature's
// view over that very store, whose shell actions reach the shell's dispatcher; a placeholder store keeps
// the neutral page; a new account generation gets new views over its new stores, in the window too.
#include "HubViews.h"

#include "../Settle.h"
#include "HubContent.h"
#include "HubStoreFactory.h"
#include "HubViewHarness.h"
#include "NativeAIHubView.h"
#include "NativeAccountView.h"
#include "NativeChatView.h"
#include "NativeCloudView.h"
#include "NativeFeatureCache.h"
#include "VelmoraContent.h"

#include <QPointer>
#include <QStackedWidget>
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

} // namespace
