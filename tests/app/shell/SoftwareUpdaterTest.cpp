// The updater over the settings document: newer versions reported once each, and the window of a check
// the user asked for.
#include "SoftwareUpdater.h"

#include "Look.h"
#include "ModelHarness.h"
#include "ScreenshotCheck.h"
#include "UpdateCheckWindow.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Runs the updater against a fake portal that announces a chosen latest version, then looks at the
// notices it posts and at the check window. The fixture's load() puts a new document in place, has
// the model fetch it and waits for the outcome line, after which notices() lists what has been
// reported so far. Versions are reported only once start() has been called, and one already known
// by then is reported at that moment. A check asked for by the user goes through
// checkForUpdates(), whose window is replaced here by a counter.
QJsonObject document(const QString& latest) {
    return {{"ok", true}, {"latest_version", latest}};
}

// The harness is a base class, so its model, defaults and seams exist before the members below
// that refer to them, and are destroyed after those.
class Updater : public ::testing::Test, public ModelHarness {
protected:
    static void SetUpTestSuite() { Look::apply(*qApp); }

    // Loads the settings document and waits for its outcome line.
    void load(const QJsonObject& config) {
        portal.answerConfig(config);
        // The wait below ends on any text that is not empty, so a line left from an earlier load
        // would end it before the new document arrived.
        model.updateCheckStatus.set({});
        model.loadRemoteSettings(true);
        // A fatal assertion leaves only this function. The calling test goes on with its own
        // checks and fails there as well.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.updateCheckStatus().isEmpty(); }, 5000));
        // One more turn of the event loop, so that work queued by the outcome is done before the
        // caller looks.
        QCoreApplication::processEvents();
    }

    // Identifiers of all notices since the test began, in order. Nothing clears them, so the
    // expected lists grow.
    QStringList notices() const {
        QStringList ids;
        for (const LocalNotification& n : seams.notificationCenter.added)
            ids << n.identifier;
        return ids;
    }

    // The order matters: updater refers to delegate and its callback changes windowShown, so both
    // must be built before it.
    UpdateNoticeDelegate delegate{defaults, seams.notices};
    int windowShown = 0;
    SettingsUpdater updater{model, delegate, [this] { ++windowShown; }};
};

} // namespace

TEST_F(Updater, ANewerVersionIsReportedOncePerVersion) {
    updater.start();
    load(document(u"1.2.2"_s));
    EXPECT_EQ(notices(), QStringList()) << "the installed version is no update";
    load(document(u"1.3.0"_s));
    EXPECT_EQ(notices(), QStringList{u"update-1.3.0"_s});
    // The same version a second time must leave the list as it was. The next newer one adds its
    // own entry.
    load(document(u"1.3.0"_s));
    EXPECT_EQ(notices(), QStringList{u"update-1.3.0"_s});
    load(document(u"1.4.0"_s));
    EXPECT_EQ(notices(), (QStringList{u"update-1.3.0"_s, u"update-1.4.0"_s}));
}

TEST_F(Updater, NothingIsReportedBeforeTheStart) {
    load(document(u"1.3.0"_s));
    EXPECT_EQ(notices(), QStringList());
    updater.start();
    // No events are processed between start() and this check, so the version already known is
    // reported within the call itself.
    EXPECT_EQ(notices(), QStringList{u"update-1.3.0"_s}) << "what is known at the start counts";
}

TEST_F(Updater, AUserCheckShowsItsOwnOutcome) {
    // An outcome from an earlier check. It must be gone as soon as the new check starts, and the
    // wait further down depends on that too.
    model.updateCheckStatus.set(u"Установлена актуальная версия."_s);
    portal.answerConfig(document(u"1.3.0"_s));
    updater.checkForUpdates();
    EXPECT_EQ(windowShown, 1);
    EXPECT_EQ(updateCheckView(model.updateCheckStatus(), model.updateNotice(), false, {}).status,
              u"Проверяем обновления…"_s)
        << "the last outcome does not stand for this check";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.updateCheckStatus().isEmpty(); }, 5000));
    EXPECT_EQ(model.updateCheckStatus(), u"Доступна версия 1.3.0"_s);
}

TEST_F(Updater, PicturesOfTheCheckWindowOfferTheDownloadOnlyForANewerVersion) {
    struct Case {
        const char* picture; // none: no picture
        QString config;      // the announced version
        bool updating;
        QString error;
        bool download, progress;
    };
    const Case cases[] = {
        {nullptr, u"1.2.2"_s, false, {}, false, false},
        {"update-check-newer", u"1.3.0"_s, false, {}, true, false},
        {nullptr, u"1.3.0"_s, true, {}, true, true},
        {"update-check-error", u"1.3.0"_s, false, u"Не удалось скачать обновление по защищённому адресу."_s,
         true, false},
    };
    QList<ShellAction> performed;
    // One window serves all cases and is not told to redraw: it has to follow the model by itself
    // once events are processed.
    UpdateCheckWindow window(model);
    QObject::connect(&window, &UpdateCheckWindow::chosen, &window,
                     [&](const QList<ShellAction>& actions) { performed << actions; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config.toStdString() + (c.updating ? " updating " : " ") + c.error.toStdString());
        load(document(c.config));
        // Set after load(), so the fetched version is already in the model when the download state
        // is laid over it.
        model.isUpdating.set(c.updating);
        model.updateError.set(c.error);
        QCoreApplication::processEvents();
        auto* download = window.findChild<QPushButton*>(u"downloadUpdate"_s);
        if (c.picture) {
            ASSERT_FALSE(ScreenshotCheck::save(window, QString::fromLatin1(c.picture)).isEmpty());
        }
        // isVisible() on the children needs the window on screen, and the cases without a picture
        // do not pass through save().
        window.show();
        EXPECT_EQ(download->isVisible(), c.download);
        EXPECT_EQ(download->isEnabled(), !c.updating);
        EXPECT_EQ(window.findChild<QProgressBar*>(u"updateProgress"_s)->isVisible(), c.progress);
        auto* error = window.findChild<QLabel*>(u"updateError"_s);
        EXPECT_EQ(error->isVisible(), !c.error.isEmpty());
        EXPECT_EQ(error->text(), c.error);
        EXPECT_EQ(window.findChild<QLabel*>(u"updateCheckStatus"_s)->text(), model.updateCheckStatus());
        EXPECT_EQ(ScreenshotCheck::tightAtMinimumSize(window), QStringList());
        EXPECT_EQ(ScreenshotCheck::unnamedControls(window), QStringList());
        if (c.download && !c.updating) {
            download->click();
        }
    }
    // Of the four cases, only the newer version and the failed download offer an enabled button,
    // which makes two clicks and two actions.
    EXPECT_EQ(performed, (QList<ShellAction>(2, ShellAction{ShellAction::DownloadUpdate, {}})));
    model.isUpdating.set(false);
}
