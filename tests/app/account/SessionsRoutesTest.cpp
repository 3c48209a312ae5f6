// The sign-in sessions page as a value of the store's sessions: which card may end its session and when,
// the last activity in the user's time zone and the address line; then over the real store, the button
// asks about that session and waits while the store is busy.
#include "SessionsRoutes.h"

#include "AccountCalls.h"
#include "AccountStoreFixture.h"
#include "CabinetSamples.h"
#include "SubscriptionEnd.h"
#include "Translation.h"

using namespace Qt::StringLiterals;
using SessionsRoutes::Card;

namespace {

// Ten hours east of UTC, so a moment told in UTC shows the wrong hour.
const QTimeZone zone(10 * 3600);

Card onlyCard(const QJsonObject& value, bool busy = false) {
    const SessionsRoutes::Page page = SessionsRoutes::page({{{u"a07c5e19d3b2f846"_s, value}}, busy, zone});
    return page.cards.value(0);
}

} // namespace

TEST(SessionsRoutes, OnlyOtherSessionsEndAndNotWhileBusy) {
    const QJsonValue missing = QJsonValue::Undefined;
    struct Case {
        const char* name;
        QJsonValue current;
        bool isCurrent;
    };
    const Case cases[] = {
        {"current", true, true},
        {"not current", false, false},
        {"missing", missing, false},
        {"null", QJsonValue::Null, false},
        // Only the boolean true counts.
        {"the text true", u"true"_s, false},
        {"the number 1", 1, false},
    };
    for (const Case& c : cases) {
        for (const bool busy : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (busy ? ", busy" : ", idle"));
            const Card card = onlyCard({{"device", "iPhone"}, {"current", c.current}}, busy);
            EXPECT_EQ(card.id, u"a07c5e19d3b2f846"_s);
            EXPECT_EQ(card.currentLine, c.isCurrent ? u"Это устройство"_s : QString());
            EXPECT_EQ(card.endShown, !c.isCurrent);
            if (c.isCurrent)
                continue;
            EXPECT_EQ(card.endTitle, u"Завершить сеанс"_s);
            EXPECT_EQ(card.end, AccountAction::of(AccountCall::AskEndSession, u"a07c5e19d3b2f846"_s));
            EXPECT_EQ(card.endEnabled, !busy);
        }
    }
}

TEST(SessionsRoutes, DeviceActivityAndAddress) {
    const QJsonValue missing = QJsonValue::Undefined;
    struct Case {
        const char* name;
        QJsonObject value;
        QString device;
        QStringList activity; // parts the line holds, in the test's zone
        QString ip;
    };
    const Case cases[] = {
        {"everything",
         CabinetSamples::sessionRow(u"x"_s, u"<b>x</b>"_s, false, 1'765'871'400, u"178.66.204.12"_s),
         u"<b>x</b>"_s,
         {u"2025"_s, u"17:50"_s},
         u"178.66.204.12"_s},
        // The first moment of 1970 in the user's zone, not in UTC.
        {"no last use",
         {{"device", "iPhone"}, {"last_used", missing}},
         u"iPhone"_s,
         {u"1970"_s, u"10:00"_s},
         {}},
        {"last use of no number", {{"last_used", "1765871400"}}, {}, {u"1970"_s, u"10:00"_s}, {}},
        {"empty ip", {{"ip", ""}}, {}, {u"1970"_s}, {}},
        {"ip of no text", {{"ip", 17}}, {}, {u"1970"_s}, {}},
        {"device of no text", {{"device", 5}, {"ip", " "}}, {}, {u"1970"_s}, u" "_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Card card = onlyCard(c.value);
        EXPECT_EQ(card.device, c.device);
        EXPECT_TRUE(card.lastActive.startsWith(u"Последняя активность: "_s)) << card.lastActive.toStdString();
        for (const QString& part : c.activity)
            EXPECT_TRUE(card.lastActive.contains(part)) << card.lastActive.toStdString();
        EXPECT_EQ(card.ip, c.ip) << "no address line when empty";
    }
    EXPECT_EQ(onlyCard({}).lastActive, u"Последняя активность: "_s + SubscriptionEnd::shortDateTime(0, zone));
    // Seconds always: a time in milliseconds is not read back as one.
    EXPECT_FALSE(onlyCard({{"last_used", qint64(1'700'000'000'000)}}).lastActive.contains(u"2023"_s));
}

TEST(SessionsRoutes, TitleNoteAndCardsInOrder) {
    const SessionsRoutes::Page empty = SessionsRoutes::page({{}, false, zone});
    EXPECT_EQ(empty.title, u"Устройства с входом"_s);
    EXPECT_EQ(empty.note,
              u"Завершите сеанс на потерянном или незнакомом устройстве. VPN-подписка и файлы сохранятся."_s);
    EXPECT_TRUE(empty.cards.isEmpty());

    QList<NativeAccountStore::LoginSession> sessions;
    for (const QJsonValue& row : CabinetSamples::sessionRows())
        sessions.append({row[u"id"].toString(), row.toObject()});
    const SessionsRoutes::Page page = SessionsRoutes::page({sessions, false, zone});
    QStringList ids;
    for (const Card& card : page.cards) {
        EXPECT_EQ(card.index, ids.size());
        ids << card.id;
    }
    EXPECT_EQ(ids, (QStringList{u"3f9a1c07b2e4d8a6"_s, u"a07c5e19d3b2f846"_s, u"c4e8b1a92f7d0356"_s}));
}

// Over the real store: the button of another device asks about that very session; while a load runs
// every button waits, and this device's card never has one.
TEST_F(AccountStoreTest, SessionButtonsAskAboutTheirSession) {
    cabinet.answer(FakeCabinet::sessionsPath, CabinetSamples::sessionsReply());
    accountStore->section.set(u"sessions"_s);
    finish(accountStore->load());
    QList<Card> cards = SessionsRoutes::page(SessionsRoutes::inputOf(*accountStore, zone)).cards;
    ASSERT_EQ(cards.size(), 3);
    EXPECT_FALSE(cards[0].endShown) << "this device";
    EXPECT_TRUE(cards[1].endEnabled && cards[2].endEnabled);

    AccountCalls::perform(*accountStore, model, cards[2].end);
    ASSERT_TRUE(accountStore->ending());
    EXPECT_EQ(accountStore->ending()->id, u"c4e8b1a92f7d0356"_s);
    EXPECT_EQ(accountStore->ending()->value[u"device"], u"Windows · Chrome 131"_s);
    EXPECT_EQ(sent(FakeCabinet::endPath), 0) << "asking ends nothing";
    accountStore->ending.set(std::nullopt);

    QCoro::Task<> load = startHeld(FakeCabinet::sessionsPath, [&] { return accountStore->load(); });
    cards = SessionsRoutes::page(SessionsRoutes::inputOf(*accountStore, zone)).cards;
    EXPECT_FALSE(cards[0].endShown);
    EXPECT_FALSE(cards[1].endEnabled);
    EXPECT_FALSE(cards[2].endEnabled);
    releaseAndFinish(FakeCabinet::sessionsPath, std::move(load));
    EXPECT_TRUE(SessionsRoutes::page(SessionsRoutes::inputOf(*accountStore, zone)).cards[1].endEnabled);
}

TEST(CabinetRowsEnglish, SessionTexts) {
    if (!I18n::english())
        GTEST_SKIP() << "needs the English interface";
    const SessionsRoutes::Page page =
        SessionsRoutes::page({{{u"a"_s, {{"current", true}}}, {u"b"_s, {}}}, false, zone});
    EXPECT_EQ(page.title, u"Signed-in devices"_s);
    EXPECT_EQ(page.note, u"End the session on a lost or unfamiliar device. Your VPN subscription and files "
                         u"stay."_s);
    ASSERT_EQ(page.cards.size(), 2);
    EXPECT_EQ(page.cards[0].currentLine, u"This device"_s);
    EXPECT_TRUE(page.cards[1].lastActive.startsWith(u"Last active: "_s));
    EXPECT_EQ(page.cards[1].endTitle, u"End session"_s);
}
