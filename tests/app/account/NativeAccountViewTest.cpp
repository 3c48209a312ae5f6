// The cabinet's frame over the real store and model against the fake portal: which showings and section
// changes load, what busy disables, and the two confirmations.
#include "NativeAccountView.h"

#include "AccountStoreFixture.h"
#include "HubViewHarness.h"
#include "PlainTexts.h"
#include "SectionPicker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

using A = FakeCabinet;

// Puts the cabinet's view over the fixture's store in a real window, since loading hangs on show
// and hide events. Tests set the model or store first and then call show(), or make() when the
// view should exist without being shown.
class AccountViewTest : public AccountStoreTest {
protected:
    AccountViewTest() { window.resize(1000, 700); }

    // The cabinet over the test's store in a window of its own, as a tab of the main window.
    NativeAccountView& make(bool autoLoad = true) {
        // The layout hands the view to the window, which then owns it. Call this once per test:
        // the window takes only one layout, and a second would be refused.
        view = new NativeAccountView(*accountStore, hub.services, autoLoad);
        (new QVBoxLayout(&window))->addWidget(view);
        return *view;
    }
    // Returns after the loading set off by the showing has ended, so a test can count requests
    // straight away.
    NativeAccountView& show(bool autoLoad = true) {
        make(autoLoad);
        window.show();
        settle();
        return *view;
    }

    // The store's change goes out on the next turn, the redraw it asks for on the one after.
    static void redraw() {
        // One change needs two turns; the others take in changes that a redraw itself sets off.
        for (int turn = 0; turn < 4; ++turn)
            QCoreApplication::processEvents();
    }

    // Until the store rests and the redraws it asked for have run.
    void settle() {
        // One wait is not enough, because a redraw can start another request and make the store
        // busy again.
        for (int turn = 0; turn < 3; ++turn) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !accountStore->busy(); }, 5000));
            redraw();
        }
    }

    template <typename Widget = QPushButton>
    Widget* child(const QString& name) const {
        // ASSERT_TRUE needs a function returning void, so a missing widget is recorded as a
        // failure and null is returned.
        Widget* found = view->findChild<Widget*>(name);
        EXPECT_TRUE(found) << name.toStdString();
        return found;
    }
    QAbstractButton* segment(const QString& key) const {
        // A segment's object name is this prefix and the section's key, as in
        // "accountSection.sessions".
        return child<QAbstractButton>(u"accountSection."_s + key);
    }

    HubViewHarness hub{*this};
    FakeDialogs& dialogs = seams.dialogs;
    // Declared after the hub, so it is destroyed first and takes the view with it while the hub's
    // services still exist.
    QWidget window;
    // Null until a test builds the view; the window owns it.
    NativeAccountView* view = nullptr;
};

TEST_F(AccountViewTest, EachShowingLoadsTheSectionTheWindowAskedForOnce) {
    // Set in the model alone: the store has to take the section over when the view is shown.
    model.nativeAccountSection.set(u"sessions"_s);
    show();
    EXPECT_EQ(accountStore->section(), u"sessions"_s);
    EXPECT_EQ(sent(A::sessionsPath), 1) << "the section's own change loads nothing more";
    EXPECT_TRUE(segment(u"sessions"_s)->isChecked());

    // Leaving the tab and coming back, and hiding the window to the tray and bringing it back.
    view->hide();
    // A showing adds exactly one request, so the count goes from 1 to 2 here and to 3 once the
    // window has been closed and shown again.
    view->show();
    settle();
    EXPECT_EQ(sent(A::sessionsPath), 2);
    window.close();
    window.show();
    settle();
    EXPECT_EQ(sent(A::sessionsPath), 3);
    // Minimising is the window system's: the cabinet stays on screen for the application.
    window.showMinimized();
    settle();
    window.showNormal();
    settle();
    EXPECT_EQ(sent(A::sessionsPath), 3);
}

// A cabinet of its own makes its store when first shown and keeps it while it lives.
TEST_F(AccountViewTest, ACabinetOfItsOwnMakesItsStoreOnFirstShowing) {
    model.nativeAccountSection.set(u"traffic"_s);
    // This constructor gets no store, so the fixture's accountStore plays no part in this test.
    view = new NativeAccountView(hub.services);
    (new QVBoxLayout(&window))->addWidget(view);
    EXPECT_FALSE(view->hasStore());
    window.show();
    // No events are processed after show(), so the store has to be made during the call itself.
    ASSERT_TRUE(view->hasStore());
    NativeAccountStore* const own = &view->store();
    // settle() watches the fixture's store, so this waits on the view's own. The count is part of
    // the condition because a store that has not started yet is not busy either.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sent(A::trafficPath) == 1 && !own->busy(); }, 5000));
    view->hide();
    view->show();
    EXPECT_EQ(&view->store(), own);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sent(A::trafficPath) == 2 && !own->busy(); }, 5000));
}

TEST_F(AccountViewTest, WithoutAutomaticLoadingShowingSendsNothing) {
    // Store and model hold different sections on purpose, so a takeover by the showing would be
    // noticed.
    accountStore->section.set(u"traffic"_s);
    model.nativeAccountSection.set(u"sessions"_s);
    show(false);
    EXPECT_TRUE(portal.server.requests().isEmpty());
    EXPECT_EQ(accountStore->section(), u"traffic"_s);

    segment(u"protect"_s)->click();
    settle();
    EXPECT_EQ(sent(A::protectPath), 1) << "a section the user picks loads all the same";
}

TEST_F(AccountViewTest, ASectionChangeWhileShownLoadsAndThePickerLeavesTheWindowsSection) {
    model.nativeAccountSection.set(u"account"_s);
    show();
    // Forgets the first load, so the counts below start from zero.
    portal.server.clearLog();

    model.nativeAccountSection.set(u"traffic"_s);
    settle();
    EXPECT_EQ(accountStore->section(), u"traffic"_s);
    EXPECT_EQ(sent(A::trafficPath), 1);

    segment(u"protect"_s)->click();
    settle();
    EXPECT_EQ(accountStore->section(), u"protect"_s);
    EXPECT_EQ(model.nativeAccountSection(), u"traffic"_s) << "the picker writes only the store";
    EXPECT_EQ(sent(A::protectPath), 1);

    // Hidden, nothing loads; the next showing starts from the window's section again.
    view->hide();
    // At this point the store holds protect and the model support. Nothing is sent while hidden,
    // and the next showing moves the store to support, dropping the user's pick.
    model.nativeAccountSection.set(u"support"_s);
    settle();
    EXPECT_EQ(sent(A::ticketsPath), 0);
    view->show();
    settle();
    EXPECT_EQ(accountStore->section(), u"support"_s);
    EXPECT_EQ(sent(A::ticketsPath), 1);
}

// Tab goes from the header to the picker's chosen segment, then into the page.
TEST_F(AccountViewTest, TheKeyboardGoesFromTheHeaderToThePickerToThePage) {
    model.nativeAccountSection.set(u"sessions"_s);
    show();
    // Qt gives keyboard focus to a widget in the active window only, and focusWidget() would
    // otherwise return null.
    window.activateWindow();
    QWidget* refresh = child(u"accountRefresh"_s);
    refresh->setFocus();
    // Sends Tab to the widget that has the focus and returns the one that has it afterwards.
    const auto next = [] {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        return QApplication::focusWidget();
    };
    QWidget* segment = next();
    ASSERT_TRUE(segment);
    // A single Tab reaches the chosen segment, so the segments before it in the row are no stops
    // of their own.
    EXPECT_EQ(segment->objectName(), u"accountSection.sessions"_s);
    QWidget* inPage = next();
    ASSERT_TRUE(inPage);
    EXPECT_TRUE(child<QWidget>(u"accountScroll"_s)->isAncestorOf(inPage))
        << inPage->objectName().toStdString();
}

TEST_F(AccountViewTest, ASectionOutsideTheTableShowsNoSegmentChosen) {
    // An empty key, a known one with the wrong capital and an unknown one: the match is exact.
    for (const QString& key : {u""_s, u"Account"_s, u"x"_s}) {
        SCOPED_TRACE(key.toStdString());
        accountStore->section.set(key);
        // The first key is in the store before the view is built, the later ones change under a
        // finished view, so both ways are covered.
        if (!view)
            make(false);
        QCoreApplication::processEvents();
        EXPECT_EQ(view->findChild<SectionPicker*>()->key(), QString());
    }
}

TEST_F(AccountViewTest, BusyDisablesThePickerAndRefreshButNotTheConfirmations) {
    show(false);
    // Set by hand with no request behind it, so it stays until the test clears it. That is why
    // redraw() is used here: settle() would wait for the store to rest and fail after its time
    // limit.
    accountStore->busy.set(true);
    // The markup lets labelsNotPlain() catch a label that would read the note as rich text.
    accountStore->note.set(u"<b>Заметка</b>"_s);
    accountStore->ending.set(LoginSession{u"fedcba9876543210"_s, {}});
    redraw();
    EXPECT_FALSE(view->findChild<SectionPicker*>()->isEnabled());
    EXPECT_FALSE(child(u"accountRefresh"_s)->isEnabled());
    EXPECT_TRUE(child<QWidget>(u"accountProgress"_s)->isVisible());
    // The dialog comes on a later turn than the redraw, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialogs.requests.size() == 1; }, 2000)) << "the dialog asks";
    EXPECT_TRUE(child<QLabel>(u"accountNote"_s)->isVisible());
    EXPECT_EQ(labelsNotPlain(*view), QStringList());

    accountStore->busy.set(false);
    accountStore->note.set({});
    redraw();
    EXPECT_TRUE(view->findChild<SectionPicker*>()->isEnabled());
    EXPECT_FALSE(child<QLabel>(u"accountNote"_s)->isVisible()) << "no note row when the note is empty";
    EXPECT_FALSE(child<QWidget>(u"accountProgress"_s)->isVisible());
}

TEST_F(AccountViewTest, EndingASessionSendsOnceAndOnlyWhenConfirmed) {
    struct Case {
        const char* what;
        int button; // -1: Escape or closing
        qsizetype ends;
    };
    // The button is an index into the dialog's buttons: 0 is the destructive one that ends the
    // session, 1 is Cancel.
    const Case cases[] = {{"confirmed", 0, 1}, {"cancelled", 1, 0}, {"Escape or closed", -1, 0}};
    show(false);
    finish(accountStore->load());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        portal.server.clearLog();
        // A held dialog stays open until answer() is called, which whileOpen does with the case's
        // button.
        dialogs.held = true;
        std::optional<LoginSession> whileSending;
        dialogs.whileOpen = [&] { dialogs.answer(DialogAnswer{c.button, {}, {}}); };
        accountStore->ending.set(LoginSession{u"fedcba9876543210"_s, {}});
        // A session left in place could be asked about or sent again, so it has to be gone after a
        // refusal as well.
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialogs.open == 0 && !accountStore->ending(); }, 5000))
            << "every answer clears the session at once";
        settle();
        EXPECT_EQ(sent(A::endPath), c.ends);
    }
    const DialogRequest& asked = dialogs.requests.first();
    EXPECT_EQ(asked.message, u"Завершить сеанс на этом устройстве?"_s);
    EXPECT_EQ(asked.roles,
              (QList<DialogRequest::Role>{DialogRequest::Role::Destructive, DialogRequest::Role::Cancel}));
}

TEST_F(AccountViewTest, PaymentOpensOncePerConfirmationAndNeverForAReplacedPurchase) {
    show(false);
    accountStore->selectedSubscription.set(7);
    accountStore->days.set(90);
    // Button 0 is the paying one, prepared before quote() because the dialog opens as soon as a
    // purchase is there.
    dialogs.answers = {DialogAnswer{0, {}, {}}};
    finish(accountStore->quote());
    EXPECT_TRUE(QTest::qWaitFor([&] { return seams.urls.opened.size() == 1; }, 5000));
    settle();
    EXPECT_EQ(seams.urls.opened, QList<QUrl>{QUrl(u"https://pay.example.com/checkout/7001"_s)});
    EXPECT_EQ(accountStore->purchase(), std::nullopt);
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests.first().buttons.first(), u"Оплатить 900 ₽"_s);

    // Another order takes the place of the one the user is looking at: confirming pays neither.
    dialogs.held = true;
    // Swaps the purchase while its dialog is open and then confirms. The new one has its own
    // QUuid, so the answer belongs to an order that is no longer current, and no page opens for
    // it.
    dialogs.whileOpen = [&] {
        accountStore->purchase.set(Purchase{QUuid::createUuid(), 7, 30, 300, u"30 дней"_s, false, 3, {}});
        dialogs.answer(DialogAnswer{0, {}, {}});
    };
    finish(accountStore->quote());
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialogs.requests.size() >= 2 && dialogs.open == 0; }, 5000));
    // A dialog for the order that took its place is answered with button 1, so it pays nothing
    // either.
    dialogs.whileOpen = [&] { dialogs.answer(DialogAnswer{1, {}, {}}); };
    settle();
    // Both counts still stand at 1, left by the first, genuine confirmation.
    EXPECT_EQ(seams.urls.opened.size(), 1);
    EXPECT_EQ(cabinet.count(A::extendPath(7)), 1);
}

TEST_F(AccountViewTest, ASignOutWhileADialogIsOpenClosesItAndCallsNothing) {
    show(false);
    dialogs.held = true;
    // Deleting the view from within its open dialog plays the sign-out. The store belongs to the
    // fixture and lives on, so settle() can still watch it.
    dialogs.whileOpen = [&] { delete view; };
    accountStore->ending.set(LoginSession{u"fedcba9876543210"_s, {}});
    // The dialog is closed by its owner and not by an answer, so the session must not be ended.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialogs.closedByOwner == 1; }, 5000));
    settle();
    EXPECT_EQ(sent(A::endPath), 0);
}

} // namespace
