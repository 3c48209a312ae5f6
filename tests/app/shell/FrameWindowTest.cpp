// The main window with its frame over the real model, the feature cache with logging stores and the
// cloud summary: pictures, card arrangement, routing to native views, hooks and overlays.
#include "FrameWindowFixture.h"
#include "PlainTexts.h"
#include "Translation.h"
#include "VelmoraTheme.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using FrameRoutes::Detail;

// One window passes through all four cases, so the signed-out ones have to stand first: the
// sign-in happens once and lasts for the rest.
TEST_F(FrameWindow, PicturesAndCardsAtBothSizes) {
    struct Case {
        const char* name;
        bool signedIn;
        QSize size;
        bool sideBySide;
    };
    const Case cases[] = {
        {"main-signed-out-1080", false, {1080, 700}, true},
        {"main-signed-out-900", false, {900, 600}, false},
        {"main-signed-in-1080", true, {1080, 700}, true},
        {"main-signed-in-900", true, {900, 600}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.signedIn && !h.model.isAuthenticated())
            signIn();
        DesktopSettings settings;
        settings.notice = u"Плановые работы 12 мая с 02:00 до 04:00 — подключения могут прерываться."_s;
        h.model.remoteSettings.set(settings);
        redraw();
        // The sizes in the table are meant for the content. The window gets the difference in
        // height on top: if it stands 30 pixels taller than the content, the first case resizes it
        // to 1080 by 730.
        window.resize(c.size + QSize(0, window.height() - content->height()));
        ASSERT_FALSE(ScreenshotCheck::save(window, QString::fromLatin1(c.name)).isEmpty());
        EXPECT_EQ(ScreenshotCheck::tightTexts(window), QStringList());
        // The sidebar keeps the frame's width unless a translation's titles need more.
        const int sidebar = content->findChild<QWidget*>(u"sidebar"_s)->width();
        if (I18n::english())
            EXPECT_GE(sidebar, VelmoraTheme::sidebarWidth);
        else
            EXPECT_EQ(sidebar, VelmoraTheme::sidebarWidth);
        EXPECT_EQ(content->size().width(), c.size.width());
        const CardPair& cards = content->home().cards();
        // Visibility is asked relative to the content, so the answer does not depend on the window
        // being on screen.
        EXPECT_EQ(cards.isVisibleTo(content), c.signedIn);
        if (!c.signedIn)
            continue;
        const int upload = content->findChild<QWidget*>(u"uploadToCloud"_s)->width();
        // An odd width cannot be split evenly between two buttons, hence the tolerance of one
        // pixel.
        EXPECT_LE(qAbs(upload - content->findChild<QWidget*>(u"syncFolder"_s)->width()), 1)
            << "the cloud card's two buttons share its width equally";
        const QRect vpn = cards.vpnCard()->geometry(), cloudCard = cards.cloudCard()->geometry();
        // Side by side, the cloud card keeps a fixed 330 pixels and the other card takes what is
        // left, at least 380. At the narrower size they are stacked, and both fill the whole width
        // of the pair.
        if (c.sideBySide) {
            EXPECT_EQ(vpn.top(), cloudCard.top());
            EXPECT_LT(vpn.right(), cloudCard.left());
            EXPECT_EQ(cloudCard.width(), 330);
            EXPECT_GE(vpn.width(), 380);
        } else {
            EXPECT_LT(vpn.bottom(), cloudCard.top());
            EXPECT_EQ(vpn.width(), cloudCard.width());
            EXPECT_EQ(vpn.width(), cards.width());
        }
    }
}

TEST_F(FrameWindow, PictureAtTheMinimumSizeCutsNoText) {
    DesktopSettings settings;
    settings.notice = u"Плановые работы 12 мая с 02:00 до 04:00 — подключения могут прерываться."_s;
    h.model.remoteSettings.set(settings);
    signIn();
    // Being busy brings in the link to cancel, and the info line below adds a long text. Together
    // with the notice this fills the page about as far as the test can, which is what the minimum
    // size has to hold.
    h.model.accountBusy.set(true);
    h.model.accountInfo.set(u"Письмо с подтверждением отправлено на a@example.com"_s);
    redraw();
    content->home().findChild<QToolButton*>(u"mailGroupToggle"_s)->click();
    // Measured twice: here with the refresh from signIn() possibly still running, and again after
    // it has settled, since the answer can change what the page shows.
    EXPECT_EQ(ScreenshotCheck::tightAtMinimumSize(window), QStringList());
    ASSERT_TRUE(settle(h.model));
    // Without a session the home page would hold the sign-in card in place of the mail group, and
    // the checks below would have nothing to look at.
    ASSERT_TRUE(h.model.isAuthenticated());
    EXPECT_TRUE(content->findChild<QWidget*>(u"mailGroupBody"_s)->isVisible());
    EXPECT_TRUE(content->findChild<QWidget*>(u"cancelAccountLink"_s)->isVisible());
    EXPECT_EQ(ScreenshotCheck::tightAtMinimumSize(window), QStringList());
    // The group stands below the cards: scrolled into view for the picture.
    content->home().ensureWidgetVisible(content->findChild<QWidget*>(u"mailGroup"_s));
    ScreenshotCheck::save(window, u"main-minimum-mail-open"_s);
    h.model.accountBusy.set(false);
}

TEST_F(FrameWindow, PicturesOfThePanelsAt900By600) {
    const struct {
        const char* name;
        bool signedIn;
        qint64 tab;
    } cases[] = {
        {"panel-signin-page", false, 1},
        {"panel-devices-signed-out", false, 4},
        {"panel-promo-signed-out", false, 5},
        {"panel-devices", true, 4},
        {"panel-promo", true, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs for the first signed-in case only. The refresh has to settle before the sample data
        // is set, because an answer arriving later could replace it.
        if (c.signedIn && !h.model.isAuthenticated()) {
            signIn();
            ASSERT_TRUE(settle(h.model));
            VPNSubscription home;
            home.id = 7;
            home.email = u"home@example.com"_s;
            home.active = home.hasConnectionLink = true;
            h.model.subscriptions.set({home});
            // Must equal the id given to the subscription above, or the selection would point at
            // nothing.
            h.model.selectedSubscriptionID.set(7);
            h.model.deviceStatus.set(VPNDeviceStatus{true, 3, 1, 2});
            h.model.devices.set(
                {VPNDevice{1, u"MacBook Air"_s, u"macOS"_s, u"14.5"_s, 1700000000, 0, u"ab12"_s}});
            h.model.promoChoices.set({{u"new"_s, std::nullopt, u"Новая подписка на 30 дней"_s}});
            h.model.promoStatus.set(u"Код подходит: выберите, как его использовать."_s);
        }
        h.model.selectedTab.set(c.tab);
        redraw();
        window.resize(QSize(900, 600) + QSize(0, window.height() - content->height()));
        ASSERT_FALSE(ScreenshotCheck::save(window, QString::fromLatin1(c.name)).isEmpty());
        EXPECT_EQ(ScreenshotCheck::tightTexts(window), QStringList());
        EXPECT_EQ(ScreenshotCheck::unnamedControls(window), QStringList());
    }
}

TEST_F(FrameWindow, PicturesOfTheOverlays) {
    window.show();
    redraw();
    cloud.uploading.set(u"Загружено 1 из 3 · отчёт.pdf"_s);
    redraw();
    ASSERT_FALSE(ScreenshotCheck::save(window, u"main-upload-capsule"_s).isEmpty());
    EXPECT_EQ(ScreenshotCheck::tightTexts(window), QStringList());
    // The progress text is cleared before the drag state is set, so the second picture holds the
    // drop hint without the capsule.
    cloud.uploading.set(QString());
    cloud.dropping.set(true);
    redraw();
    ASSERT_FALSE(ScreenshotCheck::save(window, u"main-drop-hint"_s).isEmpty());
    EXPECT_EQ(ScreenshotCheck::tightTexts(window), QStringList());
    cloud.dropping.set(false);
}

TEST_F(FrameWindow, NativeTabsFollowTheCachesGeneration) {
    window.show();
    redraw();
    signIn();
    h.model.selectedTab.set(1);
    redraw();
    EXPECT_EQ(content->shownDetail(), Detail::Account);
    // The stores behind the view must belong to the generation of the sign-in that has just
    // happened, not to the one the cache was prepared for at appearance.
    EXPECT_EQ(content->features().ownerGeneration(), h.model.nativeAccountGeneration());
    QWidget* first = content->findChild<QStackedWidget*>(u"tabContent"_s)->currentWidget();
    // A QPointer turns null when its widget is destroyed. Comparing raw pointers would not do,
    // since a new view may be created at the old address.
    QPointer<QWidget> watch(first);
    // Another account: the view of the last one goes, a fresh one stands.
    signIn();
    redraw();
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(content->shownDetail(), Detail::Account);
}

TEST_F(FrameWindow, AppearanceTimersAndTabHooks) {
    QSignalSpy painted(content, &VelmoraContent::firstPainted);
    window.show();
    redraw();
    // Painting comes through the event loop, so the signal is awaited. The forced repaint after it
    // must not raise the signal a second time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return painted.size() == 1; }, 2000));
    content->repaint();
    redraw();
    EXPECT_EQ(painted.size(), 1) << "the slower start-up work follows the first paint only";
    // No sign-in has happened yet, so the generation is still 0; the cache is prepared for it all
    // the same.
    EXPECT_EQ(content->features().ownerGeneration(), 0) << "appearance prepares the cache";
    h.seams.scheduler.advance(0ms);
    EXPECT_EQ(diagnostics, 0);
    // The same 600 s interval as in the hooks test, now run through the real frame: nothing at the
    // start, one run after the full interval.
    h.seams.scheduler.advance(600s);
    EXPECT_EQ(diagnostics, 1);

    // Opening the chat tab wakes the chat store, which may be waiting to sign in again.
    for (const auto& [tab, visible, wakes] :
         {std::tuple{8, true, 1}, {3, false, 0}, {8, true, 1}, {0, false, 0}}) {
        // Empties the journal so that the count below covers this switch alone. Tab 8 appears
        // twice in the list because each return to the chat has to wake the store again.
        journal.take();
        h.model.selectedTab.set(tab);
        redraw();
        // The flag is reached without an object, so it is not reset with the window. The last row,
        // tab 0, leaves it false.
        EXPECT_EQ(BrowserCacheState::chatVisible, visible) << tab;
        EXPECT_EQ(journal.take().count(u"chat1 wake"_s), wakes) << tab;
    }
}

// The window's first refresh of the cloud figures runs before a sign-in that a login link starts at
// launch: the sign-in itself must bring the figures, and a sign-out must take them away.
TEST_F(FrameWindow, TheCloudFiguresFollowTheAccount) {
    FakeCloud cloudServer(h.portal.server);
    // The server asks for a session, so the refresh made at appearance cannot load any figures.
    cloudServer.requireSession("secret-session");
    // Three bytes in one file: the figures expected after the sign-in are files 1 and used 3.
    cloudServer.putFile(u"a.txt"_s, "abc");
    // True at once when no refresh is running. Each wait therefore follows a redraw(), which gives
    // the frame its chance to start one.
    const auto answered = [&] { return QTest::qWaitFor([&] { return cloud.refreshing() == 0; }, 5000); };
    window.show();
    redraw();
    ASSERT_TRUE(answered());
    EXPECT_FALSE(cloud.loaded());

    signIn();
    redraw();
    ASSERT_TRUE(answered());
    EXPECT_TRUE(cloud.loaded());
    EXPECT_EQ(cloud.files(), 1);
    EXPECT_EQ(cloud.used(), 3);
    redraw();
    EXPECT_TRUE(content->findChild<QWidget*>(u"cloudFigures"_s)->isVisibleTo(content));

    h.model.logout();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.model.isAuthenticated(); }, 5000));
    redraw();
    // Waits out a refresh that may still be running, so the figures are judged after the last
    // answer and a late one cannot bring them back unseen.
    ASSERT_TRUE(answered());
    EXPECT_FALSE(cloud.loaded());
}

TEST_F(FrameWindow, AChatNotificationOfThisAccountOpensTheChat) {
    window.show();
    signIn();
    redraw();
    // Drops what the sign-in logged, leaving only the entries caused by the notification.
    journal.take();
    const qint64 generation = h.model.nativeAccountGeneration();
    // The notification of the previous generation goes first. It must leave the tab at 0,
    // otherwise the switch checked afterwards would prove nothing.
    emit h.seams.notices.vvpnOpenChat(
        {{u"scope"_s, ExpiryNotice::chatScope(generation - 1)}, {u"chat"_s, qint64(42)}});
    redraw();
    EXPECT_EQ(h.model.selectedTab(), 0);
    emit h.seams.notices.vvpnOpenChat(
        {{u"scope"_s, ExpiryNotice::chatScope(generation)}, {u"chat"_s, qint64(42)}});
    // Checked before redraw() on purpose: the tab changes inside the signal, while the chat itself
    // is looked for in the journal only after the event turns have run.
    EXPECT_EQ(h.model.selectedTab(), 8) << "the switch comes at once";
    redraw();
    EXPECT_TRUE(journal.log.contains(u"chat2 open 42"_s)) << journal.log.join(u", "_s).toStdString();
    EXPECT_EQ(content->shownDetail(), Detail::Chat);
}

TEST_F(FrameWindow, TheDropTargetFollowsTheDrag) {
    window.show();
    redraw();
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(u"/tmp/a.txt"_s)});
    // The event keeps only a pointer to the mime data. As it is sent three times, the data has to
    // live until the end of the test.
    QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(content, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(cloud.dropping());
    redraw();
    EXPECT_TRUE(content->findChild<DropHint*>()->isVisible());
    QDragLeaveEvent leave;
    QApplication::sendEvent(content, &leave);
    EXPECT_FALSE(cloud.dropping());
    // The leave above ended the drag, so a new enter is needed for the drop to start from a shown
    // hint.
    QApplication::sendEvent(content, &enter);
    QSignalSpy uploads(content, &VelmoraContent::filesDropped);
    QMimeData text;
    text.setText(u"no files"_s);
    // The drop carries text although the enter announced a file. It is still accepted and ends the
    // drag state, but with no local file in it no upload is signalled.
    QDropEvent drop(QPointF(400, 300), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(content, &drop);
    EXPECT_TRUE(drop.isAccepted()) << "a drop is always taken";
    EXPECT_FALSE(cloud.dropping());
    EXPECT_EQ(uploads.size(), 0) << "no file, no upload";
    redraw();
    EXPECT_FALSE(content->findChild<DropHint*>()->isVisible());

    QMimeData three;
    const QList<QUrl> dropped{QUrl::fromLocalFile(u"/tmp/b.txt"_s), QUrl::fromLocalFile(u"/tmp/a"_s)};
    // The web link sits between the two files. One signal must carry both files together, without
    // the link and in the order of the drop.
    three.setUrls({dropped[0], QUrl(u"https://example.invalid/page"_s), dropped[1]});
    QApplication::sendEvent(content, &enter);
    QDropEvent dropThree(QPointF(400, 300), Qt::CopyAction, &three, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(content, &dropThree);
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(uploads[0][0].value<QList<QUrl>>(), dropped);
    EXPECT_FALSE(cloud.dropping());
}

TEST_F(FrameWindow, TheCloudAppsUpdateRequestAsksTheUpdater) {
    // Raised directly on the content, without a control being pressed, to test the connection to
    // the updater alone.
    content->checkUpdatesRequested();
    EXPECT_EQ(updater.checks, 1);
}

TEST_F(FrameWindow, EveryControlIsNamedAndPortalTextStaysPlain) {
    signIn();
    DesktopSettings settings;
    // The tags are there to reach a label: portal text has to be shown literally, so no label may
    // interpret them.
    settings.notice = u"<b>жирный</b>"_s;
    h.model.remoteSettings.set(settings);
    h.model.accountBusy.set(true);
    redraw();
    // Opens the mail group, so that the controls in its body and the link shown while busy are
    // among those examined.
    content->home().findChild<QToolButton*>(u"mailGroupToggle"_s)->click();
    window.show();
    redraw();
    EXPECT_EQ(ScreenshotCheck::unnamedControls(window), QStringList());
    EXPECT_EQ(labelsNotPlain(*content), QStringList());
    h.model.accountBusy.set(false);
}

TEST_F(FrameWindow, AClickOnTheUploadCapsuleHidesIt) {
    window.show();
    cloud.uploading.set(u"Загружено 1 из 3 · отчёт.pdf"_s);
    redraw();
    auto* capsule = content->findChild<UploadCapsule*>();
    ASSERT_TRUE(capsule->isVisible());
    EXPECT_EQ(capsule->text(), u"Загружено 1 из 3 · отчёт.pdf"_s);
    QTest::mouseClick(capsule, Qt::LeftButton);
    // The click clears the text in the cloud summary at once; the widget follows at the next
    // redraw. The capsule keeps no dismissed state of its own, so any new text shows it again.
    EXPECT_EQ(cloud.uploading(), QString());
    redraw();
    EXPECT_FALSE(capsule->isVisible());
    cloud.uploading.set(u"Загружено 2 из 3"_s);
    redraw();
    EXPECT_TRUE(capsule->isVisible()) << "the next progress text shows it again";
}

TEST_F(FrameWindow, ClosingHidesWithATrayAndQuitsWithout) {
    window.show();
    redraw();
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(performed.isEmpty());
    window.bringForward();
    EXPECT_TRUE(window.isVisible());
    // The same window is asked again, which shows that the tray is looked up at each close and not
    // remembered from the start. The quit arrives as a chosen action and is only recorded, so the
    // test process goes on.
    trayAvailable = false;
    window.close();
    EXPECT_EQ(performed, (QList<ShellAction>{ShellAction{ShellAction::Quit, {}}}));
}

TEST_F(FrameWindow, TheMenuBarQuitsAndOpensTheLegalPages) {
    auto* quit = window.findChild<QMenu*>(u"applicationMenu"_s)->findChild<QAction*>(u"quit"_s);
    ASSERT_TRUE(quit);
    EXPECT_EQ(quit->text(), u"Завершить VelmoraHub"_s);
    EXPECT_EQ(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->trigger();
    EXPECT_EQ(performed, (QList<ShellAction>{ShellAction{ShellAction::Quit, {}}}));
    const QList<QAction*> help = window.findChild<QMenu*>(u"helpMenu"_s)->actions();
    // Stops the test on a wrong count, because the first entry is taken by index below.
    ASSERT_EQ(help.size(), 6);
    help[0]->trigger();
    EXPECT_EQ(h.seams.urls.opened.size(), 1);
    // value(0) gives an empty URL when nothing was opened, so a failed count above does not lead
    // to a read outside the list.
    EXPECT_EQ(h.seams.urls.opened.value(0).path(), u"/privacy"_s);
}
