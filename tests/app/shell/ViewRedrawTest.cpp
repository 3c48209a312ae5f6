// The views' redraw: once per turn of the event loop, whichever models changed, and never for a view that
// is gone.
#include "ViewRedraw.h"

#include "ObservableModel.h"

#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Processes events several times over, so that a redraw which queued another one would be caught
// as a second present.
void turn() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

// All cases share one view and one ViewRedraw, so a redraw left pending by one case would show up
// in the count of the next.
TEST(ViewRedraw, OncePerTurnWhateverChanged) {
    ObservableModel model, store;
    QWidget view;
    int presents = 0;
    auto* redraw = new ViewRedraw(view, [&] { ++presents; }, {&model, &store});
    // The first case changes nothing and expects 0, which also proves that creating the ViewRedraw
    // queues no redraw.
    const struct {
        const char* what;
        std::function<void()> change;
        int presents;
    } cases[] = {
        {"nothing", [] {}, 0},
        {"the model, often",
         [&] {
             for (int i = 0; i < 3; ++i)
                 model.markChanged();
         },
         1},
        {"both models",
         [&] {
             model.markChanged();
             store.markChanged();
         },
         1},
        {"the store and an explicit request",
         [&] {
             // A model's change and a direct schedule() must fall into the same pending redraw,
             // hence 1 and not 2.
             store.markChanged();
             redraw->schedule();
         },
         1},
        {"requests alone",
         [&] {
             redraw->schedule();
             redraw->schedule();
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset before the change, so that the check right after it catches a redraw made
        // synchronously.
        presents = 0;
        c.change();
        EXPECT_EQ(presents, 0) << "never inside the turn that changed";
        turn();
        EXPECT_EQ(presents, c.presents);
    }
    ObservableModel later;
    // This model was not in the constructor's list; following it must work the same way.
    redraw->follow(later);
    presents = 0;
    later.markChanged();
    turn();
    EXPECT_EQ(presents, 1) << "a model followed later";
}

// Covers two separate ways to reach a dead view: a redraw already queued when the view goes, and a
// change of the model afterwards. The model and the counter outlive the view, so a stray call
// would be counted.
TEST(ViewRedraw, NothingReachesAViewThatIsGone) {
    ObservableModel model;
    int presents = 0;
    auto view = std::make_unique<QWidget>();
    new ViewRedraw(*view, [&] { ++presents; }, {&model});
    model.markChanged();
    view.reset(); // between the change and its redraw
    turn();
    EXPECT_EQ(presents, 0);
    model.markChanged();
    turn();
    EXPECT_EQ(presents, 0) << "no longer followed";
}
