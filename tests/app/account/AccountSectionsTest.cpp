// What each cabinet section asks the portal and which fields its replies replace.
#include "AccountStoreFixture.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {

using A = FakeCabinet;

// Writes each request as its method, a space and the address without scheme and host, so the
// expected lists need not know where the fake portal listens. Any query stays in the text, fully
// encoded, and an unexpected parameter therefore breaks the comparison.
QStringList paths(const QList<FakeRequest>& requests) {
    QStringList list;
    for (const FakeRequest& r : requests)
        list.append(QString::fromUtf8(r.method) + u' ' +
                    r.url.toString(QUrl::FullyEncoded | QUrl::RemoveScheme | QUrl::RemoveAuthority));
    return list;
}

} // namespace

TEST_F(AccountStoreTest, EachSectionAsksForItsOwnData) {
    struct Case {
        QString section;
        QStringList requests;
    };
    // Three names lead to the same pair of requests, among them "Account" with a capital letter,
    // which still gets the overview and the plans. The order inside a list counts: the overview is
    // asked for before the plans.
    const Case cases[] = {
        {u"account"_s, {u"GET "_s + A::overviewPath, u"GET "_s + A::plansPath}},
        {u"Account"_s, {u"GET "_s + A::overviewPath, u"GET "_s + A::plansPath}},
        {u"vpn"_s, {u"GET "_s + A::overviewPath, u"GET "_s + A::plansPath}},
        {u"protect"_s, {u"GET "_s + A::protectPath}},
        {u"traffic"_s, {u"GET "_s + A::trafficPath}},
        {u"sessions"_s, {u"GET "_s + A::sessionsPath}},
        {u"support"_s, {u"GET "_s + A::ticketsPath}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section.toStdString());
        // Cleared in each round, so the comparison sees the requests of this section alone.
        portal.server.clearLog();
        accountStore->section.set(c.section);
        finish(accountStore->load());
        // Comparing the whole list also catches a request too many or one sent twice.
        EXPECT_EQ(paths(portal.server.requests()), c.requests);
    }
    // Checked after the last section on purpose: what an earlier section read must still be there
    // once the later ones have loaded.
    EXPECT_EQ(ids(accountStore->subscriptions()), QList<qint64>{7});
    EXPECT_EQ(ids(accountStore->payments()), QList<qint64>{501});
    EXPECT_EQ(ids(accountStore->offers()), (QList<qint64>{30, 90})) << "an offer is known by its days";
    EXPECT_EQ(ids(accountStore->protection()), QList<qint64>{7});
    EXPECT_EQ(NativeAccountStore::n(accountStore->prices(), u"security"_s), 149);
    EXPECT_EQ(ids(accountStore->traffic()), QList<qint64>{7});
    // Sessions are known by text ids, unlike the numeric ids of the other lists.
    EXPECT_EQ(ids(accountStore->sessions()), (QStringList{u"0123456789abcdef"_s, u"fedcba9876543210"_s}));
    EXPECT_EQ(ids(accountStore->supportTickets()), QList<qint64>{5});
    EXPECT_EQ(accountStore->note(), QString());
}

TEST_F(AccountStoreTest, ListsAreReplacedWhole) {
    // The seeded ids do not occur in the replies below, so a row that was merged instead of
    // replaced would show up.
    accountStore->subscriptions.set({Item{1, {}}, Item{2, {}}});
    accountStore->payments.set({Item{3, {}}});
    accountStore->offers.set({Item{365, {}}});
    // Plans: one without days, two of the same term; a payments key of the wrong kind empties the list.
    cabinet.answer(
        A::overviewPath,
        {{"ok", true}, {"subscriptions", A::array({A::subscriptionRow(8, u"Работа"_s)})}, {"payments", 5}});
    cabinet.answer(A::plansPath, {{"plans", A::array({A::planRow(30, 299), QJsonObject{{"name", "без срока"}},
                                                      A::planRow(30, 349)})}});
    finish(accountStore->load());
    EXPECT_EQ(ids(accountStore->subscriptions()), QList<qint64>{8});
    EXPECT_TRUE(accountStore->payments().isEmpty());
    // The plan without days counts as 0 and the repeated term is kept, so the three plans give 30,
    // 0, 30 in the portal's order.
    EXPECT_EQ(ids(accountStore->offers()), (QList<qint64>{30, 0, 30}));
    EXPECT_EQ(accountStore->subscriptions()[0].value, A::subscriptionRow(8, u"Работа"_s))
        << "rows kept whole";

    // The plans fail: the overview just read stays, the offers keep what they had.
    cabinet.answer(A::overviewPath, {{"subscriptions", A::array({A::subscriptionRow(9, u"Дача"_s)})},
                                     {"payments", A::array({A::paymentRow(600, 99)})}});
    // The overview is read first and succeeds even without an "ok" key. The failure therefore
    // falls between the two halves of one load.
    cabinet.answer(A::plansPath, FakeResponse::text("", 500));
    finish(accountStore->load());
    EXPECT_EQ(ids(accountStore->subscriptions()), QList<qint64>{9});
    EXPECT_EQ(ids(accountStore->payments()), QList<qint64>{600});
    // A failed reply must not empty the offers. They keep the list from the load before, while the
    // note reports the failure.
    EXPECT_EQ(ids(accountStore->offers()), (QList<qint64>{30, 0, 30}));
    EXPECT_EQ(accountStore->note(), generic);
}

TEST_F(AccountStoreTest, OnlySixteenLowercaseHexDigitsMakeASession) {
    const QString good = u"0123456789abcdef"_s;
    accountStore->section.set(u"sessions"_s);
    // Two of the eight rows pass, the first and the last. The others each break one condition:
    // capitals, a line break at the end, 15 digits, 17 digits, a number instead of text, a space
    // in front. The line break matters because a pattern ending in $ can match just before it.
    cabinet.answer(
        A::sessionsPath,
        {{"sessions", A::array({A::sessionRow(good), A::sessionRow(good.toUpper()),
                                A::sessionRow(QString(good + u'\n')), A::sessionRow(good.left(15)),
                                A::sessionRow(QString(good + u'0')), A::sessionRow(qint64(1234567890123456)),
                                A::sessionRow(u" "_s + good), A::sessionRow(u"aaaaaaaaaaaaaaaa"_s)})}});
    finish(accountStore->load());
    EXPECT_EQ(ids(accountStore->sessions()), (QStringList{good, u"aaaaaaaaaaaaaaaa"_s}));

    // The id inside is valid, but the list has the wrong kind. The two sessions from the first
    // load must go, not stay as leftovers.
    cabinet.answer(A::sessionsPath, {{"sessions", QJsonObject{{"id", good}}}});
    finish(accountStore->load());
    EXPECT_TRUE(accountStore->sessions().isEmpty()) << "sessions as an object";
}

TEST_F(AccountStoreTest, PricesOtherThanAnObjectAreEmpty) {
    accountStore->section.set(u"protect"_s);
    // Seeded so that the empty result below shows the old prices being replaced and not merely
    // absent.
    accountStore->prices.set({{"adblock", 99}});
    cabinet.answer(A::protectPath,
                   {{"subscriptions", A::array({A::protectionRow(7), A::protectionRow(8, 1)})},
                    {"prices", QJsonArray{99, 149}}});
    finish(accountStore->load());
    EXPECT_EQ(accountStore->prices(), QJsonObject());
    // Prices of the wrong kind do not spoil the rest of the reply: both protection rows are still
    // taken.
    EXPECT_EQ(ids(accountStore->protection()), (QList<qint64>{7, 8}));
}
