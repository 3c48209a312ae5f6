// The new-login banner over the real store against the fake portal, alone and above the window's tabs.
#include "NativeLoginBanner.h"

#include "AccountStoreFixture.h"
#include "HubContent.h"
#include "HubViewHarness.h"
#include "NativeAccountView.h"
#include "PlainTexts.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

using A = FakeCabinet;

// The device name is what the banner prints after its heading; the id is what the read request
// sends to the portal.
NativeAccountStore::LoginSession event(const QString& id, const QString& device) {
    return {id, QJsonObject{{"device", device}}};
}

// Each test puts unread events straight into a store, lets the event loop turn, then looks at the
// banner by object name. The portal's log shows what a click really sent.
class LoginBannerTest : public AccountStoreTest {
protected:
    // The store's change goes out on the next turn, the redraw it asks for on the one after.
    void redraw() {
        // Four turns cover the two that a change needs and leave two to spare.
        for (int turn = 0; turn < 4; ++turn)
            QCoreApplication::processEvents();
    }

    HubViewHarness hub{*this};
};

TEST_F(LoginBannerTest, ShowsEachUnreadEventInTurnAndReadsOnlyWhileIdle) {
    QWidget window;
    // The layout hands the banner to the window, which deletes it at the end of the test.
    auto* banner = new NativeLoginBanner(*accountStore, hub.services);
    (new QVBoxLayout(&window))->addWidget(banner);
    window.show();
    redraw();
    EXPECT_FALSE(banner->isVisible()) << "no event, no banner";

    // The first device name carries tags on purpose: the label must print them as characters, not
    // turn the name bold.
    accountStore->loginEvents.set({event(u"a1"_s, u"<b>Ноутбук</b>"_s), event(u"b2"_s, u"Телефон"_s)});
    redraw();
    ASSERT_TRUE(banner->isVisible());
    auto* text = banner->findChild<QLabel*>(u"loginBannerText"_s);
    EXPECT_EQ(text->text(), u"Новый вход в аккаунт · <b>Ноутбук</b>"_s);
    EXPECT_EQ(labelsNotPlain(*banner), QStringList());

    auto* read = banner->findChild<QPushButton*>(u"loginBannerRead"_s);
    auto* check = banner->findChild<QPushButton*>(u"loginBannerCheck"_s);
    // Busy is set by hand, with no request behind it. It must be false again before the click
    // below, as a disabled button ignores clicks.
    accountStore->busy.set(true);
    redraw();
    EXPECT_FALSE(read->isEnabled());
    EXPECT_TRUE(check->isEnabled()) << "checking the sign-ins is never disabled";
    accountStore->busy.set(false);
    redraw();

    // The portal can log the request before the store has handled the reply, so the wait needs
    // both conditions.
    read->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sent(A::readPath) == 1 && !accountStore->busy(); }, 5000));
    redraw();
    EXPECT_EQ(cabinet.bodies(A::readPath).value(0), (QJsonObject{{"id", "a1"}}));
    EXPECT_EQ(text->text(), u"Новый вход в аккаунт · Телефон"_s) << "the next event takes its place";

    read->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sent(A::readPath) == 2 && !accountStore->busy(); }, 5000));
    redraw();
    EXPECT_FALSE(banner->isVisible());
}

// From the home page, the banner's check opens the cabinet on its sessions, which loads them once.
TEST_F(LoginBannerTest, CheckingSignInsFromHomeOpensTheSessionsPageWithOneLoad) {
    portal.answerOverview();
    HubContent frame(*this, hub);
    VelmoraContent& content = *frame.content;
    model.isAuthenticated.set(true);
    model.selectedTab.set(0);
    content.resize(1080, 700);
    content.show();
    redraw();
    // The event goes into the store that the frame's own features hand out.
    auto* store = qobject_cast<NativeAccountStore*>(content.features().account());
    ASSERT_TRUE(store);
    store->loginEvents.set({event(u"a1"_s, u"Телефон"_s)});
    // The button is looked up anew on each poll, as the banner may not be there yet; the last one
    // found serves the rest of the test.
    QPushButton* check = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            check = content.findChild<QPushButton*>(u"loginBannerCheck"_s);
            return check && check->isVisible();
        },
        5000));
    // Requests made while the frame was opening are dropped here, so the counts below start from
    // zero.
    portal.server.clearLog();

    check->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sent(A::sessionsPath) == 1 && !store->busy(); }, 5000));
    redraw();
    EXPECT_EQ(model.selectedTab(), 1);
    auto* shown = qobject_cast<NativeAccountView*>(
        content.findChild<QStackedWidget*>(u"tabContent"_s)->currentWidget());
    ASSERT_TRUE(shown);
    EXPECT_EQ(store->section(), u"sessions"_s);
    // Counted again after the redraw: the wait above stops at the first load and would miss a
    // second one that showing the page might start.
    EXPECT_EQ(sent(A::sessionsPath), 1);
    EXPECT_EQ(sent(A::readPath), 0) << "the event stays unread";
    EXPECT_TRUE(check->isVisible());
}

} // namespace
