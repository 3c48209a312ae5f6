// A view's dialog: when it opens, how often, and what becomes of its answer once the view is gone.
#include "ViewDialog.h"

#include "DesktopDialogs.h"
#include "FakeDialogs.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

DialogRequest question() {
    DialogRequest request;
    request.message = u"Удалить?"_s;
    request.buttons = {u"Отмена"_s, u"Удалить"_s};
    request.roles = {DialogRequest::Role::Cancel, DialogRequest::Role::Destructive};
    return request;
}

// A view with its dialog. What it builds and what it is answered go to lists outside it, so a call
// after it has gone shows there.
class View : public QWidget {
public:
    View(Dialogs& dialogs, int& built, QList<int>& answered)
        : dialog(*this, dialogs)
        , built_(built)
        , answered_(answered) {}

    void open() {
        dialog.open(
            [this, &built = built_]() -> std::optional<DialogRequest> {
                ++built;
                return asks ? std::optional(question()) : std::nullopt;
            },
            [&answered = answered_](const DialogAnswer& answer) { answered.append(answer.button); });
    }

    ViewDialog dialog;
    bool asks = true;

private:
    int& built_;
    QList<int>& answered_;
};

TEST(ViewDialogTest, OpensOnALaterTurnOnceAtATime) {
    FakeDialogs dialogs;
    dialogs.held = true;
    int built = 0;
    QList<int> answered;
    View view(dialogs, built, answered);
    view.open();
    view.open();
    EXPECT_TRUE(dialogs.requests.isEmpty()) << "never inside the caller's turn, a redraw";
    dialogs.whileOpen = [&] {
        EXPECT_EQ(dialogs.open, 1);
        view.open(); // a redraw while it is open asks nothing more
        QCoreApplication::processEvents();
        EXPECT_EQ(dialogs.requests.size(), 1);
        EXPECT_TRUE(view.dialog.isAsking());
        dialogs.answer(DialogAnswer{1, {}, {}});
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answered.isEmpty(); }, 2000));
    EXPECT_EQ(answered, QList<int>{1});
    EXPECT_EQ(built, 1);
    EXPECT_EQ(dialogs.requests[0].roles,
              (QList<DialogRequest::Role>{DialogRequest::Role::Cancel, DialogRequest::Role::Destructive}));
    EXPECT_FALSE(view.dialog.isAsking());

    // Answered, it may ask again; a question no longer wanted opens nothing and lets a later one ask.
    view.asks = false;
    view.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return built == 2; }, 2000));
    EXPECT_FALSE(view.dialog.isAsking());
    EXPECT_EQ(dialogs.requests.size(), 1);
    dialogs.held = false;
    view.asks = true;
    view.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered.size() == 2; }, 2000));
    EXPECT_EQ(answered, (QList<int>{1, -1}));
}

// The view goes before its dialog's turn, or while the dialog is open, on the fake and on the desktop's
// own dialogs: nothing more is built or called, and no dialog is left open.
TEST(ViewDialogTest, AViewThatGoesCallsNothing) {
    for (const bool desktop : {false, true}) {
        for (const bool whileOpen : {false, true}) {
            const std::string how =
                std::string(desktop ? "desktop" : "fake") + (whileOpen ? ", open" : ", queued");
            FakeDialogs fake;
            fake.held = true;
            DesktopDialogs real;
            Dialogs& dialogs = desktop ? static_cast<Dialogs&>(real) : fake;
            int built = 0;
            QList<int> answered;
            auto view = std::make_unique<View>(dialogs, built, answered);
            view->open();
            if (!whileOpen) {
                view.reset();
            } else if (desktop) {
                QTimer::singleShot(20, [&] {
                    EXPECT_TRUE(QApplication::activeModalWidget()) << how;
                    view.reset();
                });
            } else {
                fake.whileOpen = [&] { view.reset(); };
            }
            ASSERT_TRUE(QTest::qWaitFor([&] { return !view; }, 2000)) << how;
            QTest::qWait(20);
            EXPECT_EQ(built, whileOpen ? 1 : 0) << how;
            EXPECT_TRUE(answered.isEmpty()) << how;
            EXPECT_FALSE(QApplication::activeModalWidget()) << how;
            EXPECT_EQ(fake.open, 0) << how;
            EXPECT_EQ(fake.closedByOwner, !desktop && whileOpen ? 1 : 0) << how;
        }
    }
}

} // namespace
