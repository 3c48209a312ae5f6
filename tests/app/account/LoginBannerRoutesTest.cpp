// The new-login banner as a value of the store's security events: which event it shows, its buttons and
// their busy state; then over the real store, the next event after one is marked read; and both
// presenters' texts in an English run.
#include "LoginBannerRoutes.h"

#include "AccountFrameRoutes.h"
#include "AccountStoreFixture.h"
#include "FrameRoutes.h"
#include "Translation.h"

using namespace Qt::StringLiterals;
using LoginBannerRoutes::Banner;
using LoginSession = NativeAccountStore::LoginSession;

namespace {

// Pairs an id with the raw JSON of an event, so a case can leave keys out or give them the wrong
// type.
LoginSession event(const QString& id, const QJsonObject& value) {
    return {id, value};
}

} // namespace

// Computes the banner from a plain list of events, with no store behind it, and compares whether
// one is shown, for which event, and which id its read action carries.
TEST(LoginBannerRoutes, ChoosesTheFirstEventNeitherCurrentNorSeen) {
    struct Case {
        const char* name;
        QList<LoginSession> events;
        QString shownID; // empty: no banner
    };
    // The last case shows that list order decides: a is skipped as seen, b and c both qualify, and
    // b wins because it comes first.
    const Case cases[] = {
        {"no events", {}, {}},
        {"no keys", {event(u"a"_s, {})}, u"a"_s},
        {"current", {event(u"a"_s, {{"current", true}})}, {}},
        {"seen", {event(u"a"_s, {{"seen", true}})}, {}},
        {"only current or seen", {event(u"a"_s, {{"current", true}}), event(u"b"_s, {{"seen", true}})}, {}},
        {"false flags", {event(u"a"_s, {{"current", false}, {"seen", false}})}, u"a"_s},
        // Only the boolean true counts.
        {"seen as the text true", {event(u"a"_s, {{"seen", u"true"_s}})}, u"a"_s},
        {"current as the number 1", {event(u"a"_s, {{"current", 1}})}, u"a"_s},
        {"seen null", {event(u"a"_s, {{"seen", QJsonValue::Null}})}, u"a"_s},
        {"the first qualifying",
         {event(u"a"_s, {{"seen", true}}), event(u"b"_s, {}), event(u"c"_s, {})},
         u"b"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Banner shown = LoginBannerRoutes::banner({c.events, false});
        EXPECT_EQ(shown.shown, !c.shownID.isEmpty());
        // Without a banner there is no event id or action to compare.
        if (!shown.shown)
            continue;
        EXPECT_EQ(shown.eventID, c.shownID);
        EXPECT_EQ(shown.read, AccountAction::of(AccountCall::ReadLoginEvent, c.shownID));
    }
}

TEST(LoginBannerRoutes, TextButtonsAndBusy) {
    // The order has a reason: showing the cabinet loads the section the model holds at that
    // moment, so the section has to be in place before the tab changes.
    const QList<AccountAction> check{
        AccountAction::ofShell(ShellAction::withText(ShellAction::AccountSection, u"sessions"_s)),
        AccountAction::ofShell(ShellAction::selectTab(FrameRoutes::accountTab))};
    struct Case {
        const char* name;
        QJsonObject value;
        bool busy;
        QString text;
    };
    // Markup and the ampersand in a device name come through unchanged. A missing device, or one
    // that is the number 5, leaves the text ending right after the separator.
    const Case cases[] = {
        {"idle",
         {{"device", u"iPhone <b>x</b> & y"_s}},
         false,
         u"Новый вход в аккаунт · iPhone <b>x</b> & y"_s},
        {"busy", {{"device", u"iPhone"_s}}, true, u"Новый вход в аккаунт · iPhone"_s},
        {"no device", {}, false, u"Новый вход в аккаунт · "_s},
        {"a device that is no text", {{"device", 5}}, false, u"Новый вход в аккаунт · "_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Banner shown = LoginBannerRoutes::banner({{event(u"a"_s, c.value)}, c.busy});
        ASSERT_TRUE(shown.shown);
        EXPECT_EQ(shown.text, c.text);
        EXPECT_EQ(shown.checkTitle, u"Проверить входы"_s);
        EXPECT_EQ(shown.check, check) << "the section first, then the cabinet's tab; never disabled";
        EXPECT_EQ(shown.readTitle, u"Понятно"_s);
        EXPECT_EQ(shown.readEnabled, !c.busy) << "only «Понятно» waits for the store";
    }
}

// Goes through the real store with two unread events: reading a brings up b, and reading b leaves
// no banner.
TEST_F(AccountStoreTest, TheNextEventShowsOnceTheFirstIsRead) {
    const QString eventA = QString(32, u'a');
    const QString eventB = QString(32, u'b');
    cabinet.answer(
        FakeCabinet::eventsPath,
        {{"events", FakeCabinet::array({FakeCabinet::eventRow(eventA), FakeCabinet::eventRow(eventB)})}});
    finish(accountStore->checkLoginEvents());
    // The banner is a value computed from the store at this moment and does not follow it, so it
    // is computed again after each read.
    Banner shown = LoginBannerRoutes::banner(LoginBannerRoutes::inputOf(*accountStore));
    ASSERT_TRUE(shown.shown);
    EXPECT_EQ(shown.eventID, eventA);
    EXPECT_EQ(shown.text, u"Новый вход в аккаунт · iPhone"_s);

    // The id is taken from the banner's own read action, not from eventA, so the test follows what
    // the button would send. The event's other values are left empty; the id alone has to be
    // enough.
    finish(accountStore->readLoginEvent(LoginSession{shown.read.text, {}}));
    shown = LoginBannerRoutes::banner(LoginBannerRoutes::inputOf(*accountStore));
    ASSERT_TRUE(shown.shown);
    EXPECT_EQ(shown.eventID, eventB);

    finish(accountStore->readLoginEvent(LoginSession{shown.read.text, {}}));
    // With both events read none qualifies, though the fake portal's prepared answer still lists
    // them.
    EXPECT_FALSE(LoginBannerRoutes::banner(LoginBannerRoutes::inputOf(*accountStore)).shown);
}

TEST(CabinetRoutesEnglish, FrameAndBannerTexts) {
    // The expected texts are English literals, so a run in another language skips the test instead
    // of failing it.
    if (!I18n::english())
        GTEST_SKIP() << "needs the English interface";
    const AccountFrameRoutes::Frame frame = AccountFrameRoutes::frame({u"account"_s, false, {}, u"Анна"_s});
    EXPECT_EQ(frame.title, u"Account"_s);
    EXPECT_EQ(frame.refreshTitle, u"Refresh"_s);
    EXPECT_EQ(frame.pickerName, u"Section"_s);
    EXPECT_EQ(frame.segments.last().title, u"Sign-ins"_s);
    EXPECT_EQ(frame.accountName, u"Анна"_s) << "the name stays as the model holds it";
    // The device is in Cyrillic to show that only the interface's own words are translated, not
    // what the portal sent.
    const Banner shown = LoginBannerRoutes::banner({{event(u"a"_s, {{"device", u"Телефон"_s}})}, false});
    EXPECT_EQ(shown.text, u"New sign-in to the account · Телефон"_s);
    EXPECT_EQ(shown.checkTitle, u"Check sign-ins"_s);
    EXPECT_EQ(shown.readTitle, u"Got it"_s);
}
