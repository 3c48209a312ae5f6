// Ending sign-in sessions, the security-events poll and marking events read.
#include "AccountStoreFixture.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {

using A = FakeCabinet;

// Thirty-two lowercase hex digits, the form an event id must have. The letter makes the two easy
// to tell apart in a failure.
const QString eventA = QString(32, u'a');
const QString eventB = QString(32, u'b');

} // namespace

TEST_F(AccountStoreTest, TheCurrentSessionIsNeverEnded) {
    const QString other = u"fedcba9876543210"_s;
    struct Case {
        const char* what;
        QJsonObject row;
        bool ended;
    };
    // The boolean true alone protects a session here. False, a missing key and the text "true" all
    // let it be ended, so the flag is not converted from text.
    const Case cases[] = {
        {"current", A::sessionRow(other, true), false},
        {"current false", A::sessionRow(other, false), true},
        {"no current", {{"id", other}}, true},
        {"current as text", {{"id", other}, {"current", "true"}}, true},
    };
    // The reload lists every text id, also those the section load would hide.
    cabinet.answer(A::sessionsPath,
                   {{"sessions", A::array({A::sessionRow(u"0123456789abcdef"_s, true),
                                           A::sessionRow(u"ABCDEF"_s), A::sessionRow(qint64(7))})}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        portal.server.clearLog();
        // A known note beforehand shows whether the call did anything: it must survive when the
        // session is refused.
        accountStore->note.set(before);
        // The session is built from the case's own row, so the decision rests on what is passed in
        // and not on the store's list.
        finish(accountStore->endSession(LoginSession{other, c.row}));
        EXPECT_EQ(sent(A::endPath), c.ended ? 1 : 0);
        EXPECT_EQ(accountStore->note(), c.ended ? u"Сеанс завершён."_s : before);
        if (c.ended) {
            EXPECT_EQ(cabinet.bodies(A::endPath), (QList<QJsonObject>{{{"id", other}}}));
            // Ending a session is followed by reading the list again. Of its three rows the number
            // 7 drops out, while "ABCDEF" stays although it is not sixteen lowercase hex digits.
            EXPECT_EQ(ids(accountStore->sessions()), (QStringList{u"0123456789abcdef"_s, u"ABCDEF"_s}));
        }
    }
}

TEST_F(AccountStoreTest, AFailedEndKeepsTheList) {
    // Seeded to show that the row is not removed ahead of the portal's answer.
    accountStore->sessions.set({LoginSession{u"fedcba9876543210"_s, {}}});
    cabinet.answer(A::endPath, FakeResponse::json({{"ok", false}}));
    finish(accountStore->endSession(LoginSession{u"fedcba9876543210"_s, {}}));
    EXPECT_EQ(accountStore->note(), generic);
    // A refused end stops there: the list is not asked for again.
    EXPECT_EQ(sent(A::sessionsPath), 0);

    // Now the end succeeds and the reload after it is refused. The note tells of the reload's
    // failure, and the list keeps the row of the session just ended because no new list arrived.
    cabinet.answer(A::endPath, FakeResponse::json({{"ok", true}}));
    cabinet.answer(A::sessionsPath, FakeResponse::text("", 401));
    finish(accountStore->endSession(LoginSession{u"fedcba9876543210"_s, {}}));
    EXPECT_EQ(accountStore->note(), u"Войдите в аккаунт ещё раз."_s);
    EXPECT_EQ(ids(accountStore->sessions()), QStringList{u"fedcba9876543210"_s});
}

TEST_F(AccountStoreTest, OnlyThirtyTwoLowercaseHexDigitsMakeAnEvent) {
    // Seven rows, two of them valid. The rest fail by length (31 and 33), by capitals, by a line
    // break at the end or by being a number.
    cabinet.answer(A::eventsPath,
                   {{"events", A::array({A::eventRow(eventA), A::eventRow(QString(31, u'c')),
                                         A::eventRow(QString(33, u'c')), A::eventRow(QString(32, u'C')),
                                         A::eventRow(QString(eventB + u'\n')), A::eventRow(qint64(12)),
                                         A::eventRow(eventB)})}});
    finish(accountStore->checkLoginEvents());
    EXPECT_EQ(ids(accountStore->loginEvents()), (QStringList{eventA, eventB}));

    // A shorter list follows the longer one, so eventA would remain if the poll only added what is
    // new.
    cabinet.answer(A::eventsPath, {{"events", A::array({A::eventRow(eventB)})}});
    finish(accountStore->checkLoginEvents());
    EXPECT_EQ(ids(accountStore->loginEvents()), QStringList{eventB}) << "replaced as a whole";
}

TEST_F(AccountStoreTest, APollThatFailsTouchesNothing) {
    accountStore->loginEvents.set({LoginSession{eventA, {}}});
    accountStore->note.set(before);
    // An error status, a refusal with status 200, a known error code and a redirect. In a section
    // load the quote_changed code would put its own text in the note; the poll has to stay silent
    // about it.
    const FakeResponse failures[] = {FakeResponse::text("", 500), FakeResponse::json({{"ok", false}}),
                                     FakeResponse::json({{"error", "quote_changed"}}, 401),
                                     FakeResponse::redirect("/login")};
    for (const FakeResponse& reply : failures) {
        cabinet.answer(A::eventsPath, reply);
        finish(accountStore->checkLoginEvents());
        EXPECT_EQ(ids(accountStore->loginEvents()), QStringList{eventA});
        EXPECT_EQ(accountStore->note(), before);
        // The poll leaves the store free after a failure too, so the next action is not dropped.
        EXPECT_FALSE(accountStore->busy());
    }
    // Signed out, the poll must end before it sends anything, and the event already listed stays.
    model.isAuthenticated.set(false);
    portal.server.clearLog();
    finish(accountStore->checkLoginEvents());
    EXPECT_TRUE(portal.server.requests().isEmpty()) << "signed out: nothing sent";
    EXPECT_EQ(ids(accountStore->loginEvents()), QStringList{eventA});
    EXPECT_EQ(accountStore->note(), before);
    model.isAuthenticated.set(true);
}

TEST_F(AccountStoreTest, ThePollRunsWhileAnActionHoldsBusy) {
    accountStore->section.set(u"traffic"_s);
    QCoro::Task<> load = startHeld(A::trafficPath, [&] { return accountStore->load(); });
    // This poll runs to its end while the load's reply is still held, so it does not wait for the
    // store to be free.
    finish(accountStore->checkLoginEvents());
    EXPECT_EQ(ids(accountStore->loginEvents()), QStringList{eventA});
    EXPECT_TRUE(accountStore->busy()) << "the poll leaves busy alone";

    // Marking read waits for the action: nothing is sent, the event stays.
    finish(accountStore->readLoginEvent(LoginSession{eventA, {}}));
    // The attempt was dropped and not queued: nothing goes out for it, and the event is there for
    // a later try.
    EXPECT_EQ(sent(A::readPath), 0);
    EXPECT_EQ(ids(accountStore->loginEvents()), QStringList{eventA});
    releaseAndFinish(A::trafficPath, std::move(load));
}

TEST_F(AccountStoreTest, AReadRemovesItsEventFromTheListAsItStandsThen) {
    cabinet.answer(A::eventsPath, {{"events", A::array({A::eventRow(eventA), A::eventRow(eventB)})}});
    finish(accountStore->checkLoginEvents());
    // eventA is first in the list when the read starts, and second once the poll below has come
    // in. The removal therefore has to go by id: taking out index 0 would lose eventC.
    QCoro::Task<> read =
        startHeld(A::readPath, [&] { return accountStore->readLoginEvent(accountStore->loginEvents()[0]); });
    // A poll meanwhile brings a new event and the same one again.
    const QString eventC = QString(32, u'c');
    cabinet.answer(A::eventsPath, {{"events", A::array({A::eventRow(eventC), A::eventRow(eventA)})}});
    finish(accountStore->checkLoginEvents());
    releaseAndFinish(A::readPath, std::move(read));
    // The poll brought eventA back while the read was on its way. The read still removes it, and
    // the newcomer stays.
    EXPECT_EQ(ids(accountStore->loginEvents()), QStringList{eventC});
    EXPECT_EQ(cabinet.bodies(A::readPath), (QList<QJsonObject>{{{"id", eventA}}}));
    EXPECT_EQ(accountStore->note(), QString());

    // The event is removed after the portal confirms, so a failed read leaves it listed and sets a
    // note, unlike a failed poll.
    cabinet.answer(A::readPath, FakeResponse::text("", 500));
    finish(accountStore->readLoginEvent(LoginSession{eventC, {}}));
    EXPECT_EQ(ids(accountStore->loginEvents()), QStringList{eventC}) << "a failed read keeps the event";
    EXPECT_EQ(accountStore->note(), generic);
}
