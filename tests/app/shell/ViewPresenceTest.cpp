// When a view counts as shown, inside the main window as the frame holds its tabs: a stack of pages in a
// window that hides to the tray; and the timers that run only while it is shown.
#include "ViewPresence.h"

#include "FakeScheduler.h"
#include "FakeUrlOpener.h"
#include "MainWindow.h"

#include <QApplication>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A hub view as the frame shows it: inside its tab's page, its presence its last member.
class ProbeView final : public QWidget {
public:
    // The lambdas have no receiver object, so these connections last until presence itself is
    // destroyed. Whatever log refers to must therefore outlive the view, or a signal sent during
    // its destruction would write to a dead string.
    explicit ProbeView(QString& log) {
        QObject::connect(&presence, &ViewPresence::appeared, [&log] { log += u'+'; });
        QObject::connect(&presence, &ViewPresence::disappeared, [&log] { log += u'-'; });
    }
    // As a member it is destroyed before the QWidget base, so its destructor still runs against a
    // live widget.
    ViewPresence presence{*this};
};

// One action of the user or the application each, so that a test case can list its actions as
// plain data and PresenceFrame::run carries them out.
enum class Step {
    ShowWindow,
    HideView,
    ShowView,
    TabAway,
    TabBack,
    HideToTray,
    BringForward,
    Minimise,
    Restore,
    DestroyView,
    DestroyPage,
};

// The main window over a stack of two pages, as the frame holds its tabs; the view on the first.
struct PresenceFrame {
    // The stack makes the first widget added its current one, so adding page before otherPage is
    // what puts the view on the open tab. The layout and the stack also become the parents:
    // deleting page deletes the view with it.
    PresenceFrame() {
        auto* column = new QVBoxLayout(page);
        column->addWidget(view);
        tabs->addWidget(page);
        tabs->addWidget(otherPage);
        window.setContent(tabs);
    }

    // Carries out one step and then processes events, so that what the step queued has landed
    // before the next step starts or the log is read.
    void run(Step step) {
        switch (step) {
        case Step::ShowWindow:
            window.show();
            break;
        case Step::HideView:
            view->hide();
            break;
        case Step::ShowView:
            view->show();
            break;
        case Step::TabAway:
            // The stack hides the page it leaves. The view inside is hidden along with it,
            // although nobody called hide() on the view itself.
            tabs->setCurrentWidget(otherPage);
            break;
        case Step::TabBack:
            tabs->setCurrentWidget(page);
            break;
        case Step::HideToTray:
            // The window is a member of the frame, so closing it leaves the object alive for a
            // later BringForward.
            window.close();
            break;
        case Step::BringForward:
            window.bringForward();
            break;
        case Step::Minimise:
            window.showMinimized();
            break;
        case Step::Restore:
            window.showNormal();
            break;
        case Step::DestroyView:
            // The QPointer becomes null here, which the tests rely on to tell whether there is
            // still a view to ask.
            delete view.data();
            break;
        case Step::DestroyPage:
            // Takes the view along as a child of the page, so both QPointers are null afterwards.
            delete page.data();
            break;
        }
        QCoreApplication::processEvents();
    }

    QString log; // outlives the window, whose closing at the end hides the view
    FakeUrlOpener urls;
    MainWindow window{urls, [] { return true; }};
    QStackedWidget* tabs = new QStackedWidget;
    QPointer<QWidget> page = new QWidget;
    QWidget* otherPage = new QWidget;
    // Its initialiser uses log, so it has to stay declared after it.
    QPointer<ProbeView> view = new ProbeView(log);
};

} // namespace

// Runs each list of steps on a frame of its own and compares the whole log, so a signal too many
// fails a case just as a missing one does.
TEST(ViewPresence, AppearsOnTheApplicationsShowsAndDisappearsOnItsHides) {
    // For example, "its tab left while minimised": the show writes +, minimising writes nothing,
    // leaving the tab writes -, and restoring writes nothing because the other page is current,
    // which gives "+-".
    const struct {
        const char* what;
        QList<Step> steps;
        QString log; // + appeared, - disappeared
    } cases[] = {
        {"the window shown", {Step::ShowWindow}, u"+"_s},
        {"the view hidden", {Step::ShowWindow, Step::HideView}, u"+-"_s},
        {"the view hidden and shown", {Step::ShowWindow, Step::HideView, Step::ShowView}, u"+-+"_s},
        {"its tab left and chosen again", {Step::ShowWindow, Step::TabAway, Step::TabBack}, u"+-+"_s},
        {"the window hidden to the tray and brought back",
         {Step::ShowWindow, Step::HideToTray, Step::BringForward},
         u"+-+"_s},
        {"the window minimised and restored", {Step::ShowWindow, Step::Minimise, Step::Restore}, u"+"_s},
        {"the window minimised and brought back by the tray",
         {Step::ShowWindow, Step::Minimise, Step::BringForward},
         u"+"_s},
        {"its tab left while minimised",
         {Step::ShowWindow, Step::Minimise, Step::TabAway, Step::Restore},
         u"+-"_s},
        {"the view destroyed while shown", {Step::ShowWindow, Step::DestroyView}, u"+-"_s},
        {"its page destroyed while shown", {Step::ShowWindow, Step::DestroyPage}, u"+-"_s},
        {"the view destroyed after its tab was left",
         {Step::ShowWindow, Step::TabAway, Step::DestroyView},
         u"+-"_s},
        {"the window opened on another tab", {Step::TabAway, Step::ShowWindow, Step::TabBack}, u"+"_s},
        {"hidden to the tray on another tab",
         {Step::ShowWindow, Step::TabAway, Step::HideToTray, Step::BringForward},
         u"+-"_s},
        {"never shown, destroyed", {Step::DestroyView}, u""_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PresenceFrame frame;
        for (const Step step : c.steps)
            frame.run(step);
        EXPECT_EQ(frame.log, c.log);
        // Null after DestroyView or DestroyPage; then the log alone is checked.
        if (frame.view) {
            // The last signal gives the expected state: "+-+" means shown and "+-" means not. The
            // context must agree with it, existing only while the view is shown.
            const bool shown = frame.log.endsWith(u'+');
            EXPECT_EQ(frame.view->presence.shown(), shown);
            EXPECT_EQ(frame.view->presence.context() != nullptr, shown);
        }
    }
}

// Starts a repeating timer at each appearance and never stops one by hand, so the counts show
// whether the end of the context ends the timer.
TEST(ViewPresence, TimersOnItsContextRunOnlyWhileShown) {
    FakeClock clock;
    FakeScheduler scheduler(clock);
    PresenceFrame frame;
    int ticks = 0;
    // Connected before the window is first shown, or the first appearance would pass without a
    // timer. The context is fetched anew inside the lambda because each appearance needs the one
    // valid at that moment.
    QObject::connect(&frame.view->presence, &ViewPresence::appeared,
                     [&] { scheduler.every(15s, frame.view->presence.context(), [&ticks] { ++ticks; }); });
    frame.run(Step::ShowWindow);
    // A 15 s timer fires three times in 45 s.
    scheduler.advance(45s);
    EXPECT_EQ(ticks, 3);

    frame.run(Step::TabAway);
    scheduler.advance(45s);
    EXPECT_EQ(ticks, 3) << "no tick while its tab is left";
    // The timer is gone from the scheduler, not just silent.
    EXPECT_EQ(scheduler.repeatingCount(), 0);

    frame.run(Step::TabBack);
    frame.run(Step::Minimise);
    // One more period after the return to the tab brings the count from 3 to 4. A timer left over
    // from the first appearance would add a tick of its own.
    scheduler.advance(15s);
    EXPECT_EQ(ticks, 4) << "a minimised window goes on";
    EXPECT_EQ(scheduler.repeatingCount(), 1) << "one timer after a second appearance";

    // The window is minimised but the view still counts as shown, so this destroys it with a timer
    // running.
    frame.run(Step::DestroyView);
    scheduler.advance(45s);
    EXPECT_EQ(ticks, 4);
    EXPECT_EQ(scheduler.repeatingCount(), 0);
}
