// The AI hub's view over a real hub state: the picker's titles and order of writes, its enabling, the
// section view made on each switch, and that a hub nobody looked at sent nothing.
#include "AIViewFixture.h"
#include "NativeAIHubView.h"
#include "NativeAIMediaStore.h"
#include "NativeAIView.h"
#include "ScreenshotCheck.h"
#include "SectionPicker.h"

#include <QAbstractButton>
#include <QPointer>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

class AIHubViewTest : public AIViewTest {
protected:
    void TearDown() override {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !hub.chat().busy(); }, 5000));
        AIViewTest::TearDown();
    }

    void choose(NativeAIHubView& view, const QString& key) {
        auto* segment = view.findChild<QAbstractButton*>(u"aiSection."_s + key);
        ASSERT_TRUE(segment) << key.toStdString();
        // The picker waits while the extras store works (each extras view loads as it appears).
        ASSERT_TRUE(QTest::qWaitFor([&] { return segment->isEnabled(); }, 5000));
        segment->click();
        turn();
    }

    NativeAIHubState hub{model, AIServices{seams.urls, files, seams.dialogs}};
};

} // namespace

TEST_F(AIHubViewTest, PickingWritesTheExtrasSectionFirstAndOnlyForItsTwoSections) {
    NativeAIHubView view(hub, services);
    QStringList log;
    hub.extras().section.setObserver([&](const QString&) { log << u"extras "_s + hub.extras().section(); });
    hub.section.setObserver([&](const QString&) { log << u"hub "_s + hub.section(); });
    const struct {
        const char* key;
        QStringList log;
    } cases[] = {
        {"purchase", {u"extras purchase"_s, u"hub purchase"_s}},
        {"images", {u"hub images"_s}},
        {"memory", {u"extras memory"_s, u"hub memory"_s}},
        {"videos", {u"hub videos"_s}},
        {"chat", {u"hub chat"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        log.clear();
        choose(view, QString::fromLatin1(c.key));
        EXPECT_EQ(log, c.log);
    }
    EXPECT_EQ(hub.extras().section(), u"memory"_s) << "the last of its own sections";
}

// Each segment shows its own title and chooses its own section.
TEST_F(AIHubViewTest, EachSegmentIsTitledAndChoosesItsOwnSection) {
    NativeAIHubView view(hub, services);
    const struct {
        const char* key;
        QString title;
    } cases[] = {
        {"images", u"Изображения"_s}, {"videos", u"Видео"_s}, {"memory", u"Память"_s},
        {"purchase", u"Запросы"_s},   {"chat", u"Диалоги"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromLatin1(c.key);
        auto* segment = view.findChild<QAbstractButton*>(u"aiSection."_s + key);
        ASSERT_TRUE(segment);
        EXPECT_EQ(segment->text(), c.title);
        choose(view, key);
        EXPECT_EQ(hub.section(), key);
    }
}

TEST_F(AIHubViewTest, ThePickerWaitsForTheExtrasStoreOnlyAndAnUnknownSectionShowsTheChat) {
    NativeAIHubView view(hub, services);
    auto* picker = view.findChild<SectionPicker*>(u"aiSection"_s);
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->accessibleName(), u"Velmora AI"_s);
    for (const bool busy : {true, false, true, false}) {
        hub.extras().busy.set(busy);
        turn();
        EXPECT_EQ(picker->isEnabled(), !busy);
    }

    // A send in the chat holds only the chat.
    hub.chat().draft.set(u"Привет"_s);
    QCoro::Task<> send = startHeld(FakeAI::questionPath(42), [&] { return hub.chat().send(); });
    turn();
    EXPECT_TRUE(hub.chat().busy());
    EXPECT_TRUE(picker->isEnabled());
    releaseAndFinish(FakeAI::questionPath(42), std::move(send));

    hub.section.set(u"images"_s);
    turn();
    EXPECT_FALSE(qobject_cast<NativeAIView*>(view.sectionView()));
    hub.section.set(u"settings"_s);
    turn();
    EXPECT_TRUE(qobject_cast<NativeAIView*>(view.sectionView())) << "a key of no section shows the chat";
    EXPECT_EQ(picker->key(), QString()) << "and no segment is chosen";
}

// Each switch destroys the last section's view and makes the next one, also between the two sections of
// the extras store; the chat view appears each time, and its store keeps its state.
TEST_F(AIHubViewTest, EverySwitchMakesTheSectionsViewAfresh) {
    NativeAIHubView view(hub, services);
    view.resize(900, 600);
    view.show();
    turn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent(FakeAI::mePath) == 1; }, 5000)) << "the chat appeared";
    hub.chat().draft.set(u"черновик"_s);
    QPointer<QWidget> last = view.sectionView();
    for (const char* key : {"memory", "purchase", "memory", "images", "videos", "chat"}) {
        SCOPED_TRACE(key);
        choose(view, QString::fromLatin1(key));
        EXPECT_TRUE(last.isNull());
        ASSERT_TRUE(view.sectionView());
        EXPECT_TRUE(view.sectionView()->isVisible());
        if (const QString media = QString::fromLatin1(key); media == u"images" || media == u"videos") {
            EXPECT_EQ(view.sectionView()->objectName(),
                      media == u"images" ? u"aiImagesView"_s : u"aiVideosView"_s);
            EXPECT_TRUE(QTest::qWaitFor([&] { return sent(FakeAI::mediaPath(media)) == 1; }, 5000))
                << "the section loaded as it appeared";
            NativeAIMediaStore& store = media == u"images" ? hub.images() : hub.videos();
            EXPECT_TRUE(QTest::qWaitFor([&] { return !store.busy(); }, 5000));
        }
        last = view.sectionView();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent(FakeAI::mePath) == 2; }, 5000))
        << "the chat appeared again and refreshed";
    EXPECT_EQ(portal.server.requests(FakeAI::memoriesPath).size(), 2) << "memories loaded on each showing";
    EXPECT_EQ(hub.chat().draft(), u"черновик"_s);
}

TEST_F(AIHubViewTest, AHubNobodyLookedAtSendsNothing) {
    {
        NativeAIHubView view(hub, services);
        NativeAIHubView own(services); // a hub state of its own
        hub.section.set(u"memory"_s);
        turn();
        QTest::qWait(100);
        EXPECT_EQ(aiLog(), QStringList());
    }
    // A view over a state of its own appears like any other, and takes the state with it.
    auto own = std::make_unique<NativeAIHubView>(services);
    const QPointer<NativeAIHubState> state = &own->store();
    own->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return aiLog().size() == 2; }, 5000));
    EXPECT_EQ(aiLog(),
              (QStringList{u"GET "_s + FakeAI::mePath, u"GET "_s + FakeAI::chatsKey(u"qwen_35_flash"_s)}));
    own.reset();
    EXPECT_TRUE(state.isNull());
}

// The picker above the chat, and above a section still to come, at both sizes.
TEST_F(AIHubViewTest, Pictures) {
    NativeAIHubView view(hub, services);
    for (const QSize size : {QSize(1080, 700), QSize(900, 600)}) {
        const QString suffix = u"-%1x%2"_s.arg(size.width()).arg(size.height());
        hub.section.set(u"chat"_s);
        turn();
        EXPECT_FALSE(ScreenshotCheck::save(view, u"ai-hub-chat"_s + suffix, size).isEmpty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !hub.chat().chats().isEmpty(); }, 5000));
        EXPECT_EQ(ScreenshotCheck::tightTexts(view), QStringList());
        EXPECT_EQ(ScreenshotCheck::unnamedControls(view), QStringList());
        hub.extras().busy.set(true);
        hub.section.set(u"purchase"_s);
        turn();
        EXPECT_FALSE(ScreenshotCheck::save(view, u"ai-hub-busy"_s + suffix, size).isEmpty());
        EXPECT_EQ(ScreenshotCheck::tightTexts(view), QStringList());
        hub.extras().busy.set(false);
    }
}

// A chat view over a store of its own loads on showing and takes the store with it.
TEST_F(AIHubViewTest, AChatViewOfItsOwn) {
    auto own = std::make_unique<NativeAIView>(services);
    const QPointer<NativeAIStore> store = &own->store();
    QTest::qWait(50);
    EXPECT_EQ(aiLog(), QStringList()) << "nothing before it shows";
    own->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->chats().size() == 2; }, 5000));
    own.reset();
    EXPECT_TRUE(store.isNull());
}

// A view's widgets may read its own store until they go: the store goes after them.
TEST_F(AIHubViewTest, AViewsWidgetsGoBeforeItsOwnStore) {
    struct Reader final : QWidget {
        Reader(QWidget* parent, QStringList& log)
            : QWidget(parent)
            , log(log) {}
        ~Reader() override { log << u"widget"_s; }
        QStringList& log;
    };
    struct View final : FeatureView<NativeAIStore, AIAction> {
        View(const HubViewServices& services, PortalAccount& account, QStringList& log)
            : FeatureView(services, {}, nullptr) {
            adopt(std::make_unique<NativeAIStore>(account));
            QObject::connect(&store(), &QObject::destroyed, [&log] { log << u"store"_s; });
            new Reader(this, log);
        }
    };
    QStringList log;
    delete new View(services, model, log);
    EXPECT_EQ(log, (QStringList{u"widget"_s, u"store"_s}));
}
