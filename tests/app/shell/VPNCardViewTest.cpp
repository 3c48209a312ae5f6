// The VPN card drawn over the real model: pictures of its states, the picker that follows the model,
// the repair confirmation and the server list's order button.
#include "VPNCardView.h"

#include "Look.h"
#include "ModelHarness.h"
#include "ModelKeys.h"
#include "NamedChild.h"
#include "ScreenshotCheck.h"
#include "ServerListView.h"
#include "Settle.h"
#include "ShellDispatcher.h"
#include "VPNConfig.h"
#include "VPNSamples.h"
#include "ViewRedraw.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using VPNSamples::node;
using VPNSamples::subscription;

// Puts the card over a real model whose outside world is replaced by the harness. A test sets
// model values, calls redraw() so that present() runs, and then reads the widgets. In the other
// direction a click makes the view emit chosen, and the handler below performs those actions on
// the model, which leads to the next redraw.
class VPNCard : public ::testing::Test {
protected:
    // Styling belongs to the application, so applying it once for the suite is enough; it needs
    // qApp to exist already.
    static void SetUpTestSuite() { Look::apply(*qApp); }

    VPNCard() {
        frame.setObjectName(u"vpnCard"_s);
        frame.setProperty("card", true);
        auto* layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(0, 0, 0, 0);
        // Adding the view to the frame's layout also makes it the frame's child, so the frame
        // deletes it.
        layout->addWidget(view);
        // As in the window: what the card hands on is performed, and it redraws once per turn.
        QObject::connect(view, &VPNCardView::chosen, view, [this](const QList<ShellAction>& actions) {
            // Actions are performed in the order in which the view lists them, straight away on
            // the emitting call.
            for (const ShellAction& action : actions)
                ShellDispatcher::performOnModel(h.model, action);
        });
        // The redraw is tied to changes of the model but comes on a later turn of the event loop,
        // so a check made right after set() would still see the old widgets.
        new ViewRedraw(*view, [this] { view->present(); }, {&h.model});
    }

    // Runs while the model and the card still exist, so work left unfinished by a test fails that
    // test instead of meeting destroyed members.
    void TearDown() override { EXPECT_TRUE(settle(h.model)); }

    // Signed in, registered, servers loaded, a server chosen, the VPN off.
    void ready() {
        // Ends are counted from the harness clock, the one the model lives by, not from the
        // system's.
        const qint64 now = h.clock.now().toSecsSinceEpoch();
        // The two ends use different units on purpose: the first is in seconds, the second in
        // milliseconds. Two days left also brings up the orange renewal block, and two
        // subscriptions bring up the picker.
        h.model.subscriptions.set({subscription(7, u"Дом"_s, now + 2 * 86400),
                                   subscription(8, u"Работа"_s, (now + 40 * 86400) * 1000)});
        h.model.selectedSubscriptionID.set(7);
        // The nodes serve particular tests: "r" has a reserve name, "h" sits on the home port, and
        // "m" has a coloured mark before its name.
        h.model.nodes.set({node(u"m"_s, u"🟢 Москва"_s), node(u"a"_s, u"Амстердам"_s),
                           node(u"d"_s, u"Выделенное-1"_s), node(u"r"_s, u"Резерв 2"_s),
                           node(u"h"_s, u"Как дома (EU)"_s, VPNConfig::homePort)});
        h.model.selectedNodeID.set(u"m"_s);
        h.model.activationConfirmed.set(true);
        h.model.activationStatus.set(u"Этот компьютер зарегистрирован в подписке"_s);
        h.model.vpnMessage.set(u"Готово к подключению"_s);
        h.model.selectiveSummary.set(u"Выбрано: YouTube, Telegram"_s);
        redraw();
    }

    // Several passes instead of one, because handling one event can queue another, such as a
    // redraw that follows a model change or a dialog opened on a later turn.
    void redraw() {
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
    }

    // Searches the frame again on each call. Server rows are rebuilt when the nodes change, so a
    // row found earlier must not be used after a redraw.
    template <typename T>
    T* find(const QString& name) const {
        return namedChild<T>(frame, name);
    }

    // The order of these members matters. The model must exist before the view is built from it,
    // and since members are destroyed in reverse, the frame deletes the view while the model is
    // still alive.
    ModelHarness h;
    QFrame frame;
    VPNCardView* view = new VPNCardView(h.model);
};

} // namespace

// Draws nine states at two widths, eighteen pictures, and checks each for cramped texts and for
// controls without a name.
TEST_F(VPNCard, PicturesOfItsStates) {
    struct Case {
        const char* name;
        void (*change)(ModelHarness&);
    };
    const Case cases[] = {
        {"off-ready", [](ModelHarness&) {}},
        {"busy", [](ModelHarness& h) { h.model.isBusy.set(true); }},
        {"on", [](ModelHarness& h) { h.model.vpnActive.set(true); }},
        {"not-registered",
         [](ModelHarness& h) {
             // Goes beyond the missing registration: without nodes and with a message about the
             // stopped service, one picture shows the activation button, the empty server line and
             // the repair button.
             h.model.activationConfirmed.set(false);
             h.model.activationStatus.set(u"Этот компьютер ещё не зарегистрирован"_s);
             h.model.nodes.set({});
             h.model.vpnMessage.set(u"Системная служба установлена, но не запущена."_s);
         }},
        {"no-subscription", [](ModelHarness& h) { h.model.subscriptions.set({}); }},
        {"maintenance",
         [](ModelHarness& h) {
             DesktopSettings settings;
             settings.maintenance = true;
             h.model.remoteSettings.set(settings);
         }},
        {"reserve", [](ModelHarness& h) { h.model.selectedNodeID.set(u"r"_s); }},
        {"home", [](ModelHarness& h) { h.model.selectedNodeID.set(u"h"_s); }},
        {"server-error",
         [](ModelHarness& h) {
             // Loading and an error at once, the mixed state in which the loading text stands
             // beside the warning sign.
             h.model.nodes.set({});
             h.model.isLoadingServers.set(true);
             h.model.serverError.set(u"HTTP 502 от сервера подписки"_s);
         }},
    };
    // The card's width beside the cloud card in a 1080 window, and alone in a 900 one.
    const std::pair<int, const char*> widths[] = {{470, "1080"}, {630, "900"}};
    for (const Case& c : cases) {
        for (const auto& [width, window] : widths) {
            SCOPED_TRACE(std::string(c.name) + "-" + window);
            ready();
            // ready() leaves these five values alone, so they are put back here. A new case that
            // changes another value ready() does not set needs a reset here too, or it will leak
            // into the pictures after it.
            h.model.isBusy.set(false);
            h.model.vpnActive.set(false);
            h.model.remoteSettings.set(std::nullopt);
            h.model.serverError.set(std::nullopt);
            h.model.isLoadingServers.set(false);
            c.change(h);
            redraw();
            // Measured after the redraw, because the height depends on the texts now shown. Taking
            // the larger of the two hints keeps the contents from being squeezed.
            frame.resize(width, std::max(frame.minimumSizeHint().height(), frame.sizeHint().height()));
            ASSERT_FALSE(ScreenshotCheck::save(frame, u"vpn-card-"_s + QString::fromLatin1(c.name) + u'-' +
                                                          QString::fromLatin1(window))
                             .isEmpty());
            // Comparing with an empty list rather than testing for emptiness makes a failure print
            // the offending texts or controls.
            EXPECT_EQ(ScreenshotCheck::tightTexts(frame), QStringList());
            EXPECT_EQ(ScreenshotCheck::unnamedControls(frame), QStringList());
        }
    }
}

// The two buttons are looked up once and used throughout, which relies on the card updating them
// in place and not building them anew.
TEST_F(VPNCard, WhatTheStatesShow) {
    ready();
    QToolButton* power = find<QToolButton>(u"powerButton"_s);
    QPushButton* connect = find<QPushButton>(u"connectVPN"_s);
    EXPECT_EQ(power->size(), QSize(136, 136));
    EXPECT_EQ(power->iconSize(), QSize(66, 66));
    EXPECT_EQ(power->toolTip(), u"Подключить VPN"_s);
    EXPECT_EQ(power->accessibleName(), u"Подключить VPN"_s);
    EXPECT_EQ(connect->height(), 46);
    EXPECT_TRUE(connect->isEnabled());

    h.model.isBusy.set(true);
    redraw();
    EXPECT_FALSE(power->isEnabled());
    EXPECT_FALSE(connect->isEnabled());
    // The frame is never shown in this test, so isVisible() would be false for everything;
    // isVisibleTo() asks whether the widget would show along with its parent.
    EXPECT_TRUE(find<QWidget>(u"connectBusy"_s)->isVisibleTo(connect));
    EXPECT_FALSE(find<QWidget>(u"connectSymbol"_s)->isVisibleTo(connect));

    // Registration is withdrawn while the VPN runs, the combination in which the off switch could
    // most easily be lost.
    h.model.isBusy.set(false);
    h.model.vpnActive.set(true);
    h.model.activationConfirmed.set(false);
    redraw();
    EXPECT_TRUE(connect->isEnabled()) << "a running VPN can always be stopped";
    EXPECT_EQ(power->toolTip(), u"Отключить VPN"_s);
    EXPECT_FALSE(find<QComboBox>(u"subscriptionPicker"_s)->isEnabled());
    EXPECT_FALSE(find<QComboBox>(u"routingPicker"_s)->isEnabled());
    EXPECT_TRUE(find<QPushButton>(u"pickServices"_s)->isEnabled());
    // Pings cannot be measured while the VPN runs, and a disabled button has to come with a
    // tooltip.
    QPushButton* measure = find<QPushButton>(u"measurePings"_s);
    EXPECT_FALSE(measure->isEnabled());
    EXPECT_FALSE(measure->toolTip().isEmpty());

    // Texts of the model stay plain.
    h.model.vpnMessage.set(u"<b>жирный</b>"_s);
    redraw();
    EXPECT_EQ(find<QLabel>(u"vpnMessage"_s)->textFormat(), Qt::PlainText);
}

// The combo box moves to the new entry by itself before the model is asked, so after a refusal the
// view has to put it back, or it would show a subscription that is not selected.
TEST_F(VPNCard, ARefusedSubscriptionChoiceSnapsBack) {
    ready();
    QComboBox* picker = find<QComboBox>(u"subscriptionPicker"_s);
    ASSERT_EQ(picker->count(), 2);
    EXPECT_EQ(picker->currentIndex(), 0);
    // Loading is what makes the model refuse the change. It also disables the picker on redraw,
    // hence the forced setEnabled() below.
    h.model.isLoadingServers.set(true);
    h.model.nodes.set({});
    redraw();
    picker->setEnabled(true); // as if the user got there first
    picker->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated, which Qt reserves for the user's own choice, so
    // the signal is sent by hand.
    emit picker->activated(1);
    EXPECT_EQ(h.model.selectedSubscriptionID(), 7) << "the model refused";
    // Checked without a redraw() in between: the picker must be back by the time the signal
    // returns.
    EXPECT_EQ(picker->currentIndex(), 0);
    EXPECT_TRUE(h.model.serverError().has_value());
}

// Follows the whole path: the click asks for a confirmation, the dialog opens on a later turn, its
// answer goes back to the model, and only the first button leads to a repair.
TEST_F(VPNCard, RepairConfirmation) {
    ready();
    struct Case {
        const char* what;
        int button;
        int repairs;
    };
    // "Восстановить", "Отмена", and a dismissal without a button.
    const Case cases[] = {{"repair", 0, 1}, {"cancel", 1, 0}, {"escape", -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log of operations grows across the cases, so each case counts from where the last
        // one ended.
        const qsizetype before = h.seams.vpn.operations().count(u"repair"_s);
        h.model.vpnMessage.set(u"Системная служба установлена, но не запущена."_s);
        redraw();
        QPushButton* repair = find<QPushButton>(u"repairService"_s);
        ASSERT_TRUE(repair->isVisibleTo(&frame));
        h.seams.dialogs.requests.clear();
        // The answer has to be in place before the click, because the dialog is answered as soon
        // as it opens.
        h.seams.dialogs.answers = {DialogAnswer{c.button, {}, {}}};
        repair->click();
        EXPECT_TRUE(h.seams.dialogs.requests.isEmpty()) << "the dialog opens on a later turn";
        redraw();
        ASSERT_EQ(h.seams.dialogs.requests.size(), 1);
        EXPECT_EQ(h.seams.dialogs.requests[0].message, u"Восстановить системную службу VelmoraHub?"_s);
        // The flag must be down again after any answer, dismissal included; the next case needs it
        // to open a new dialog.
        EXPECT_FALSE(h.model.showingRepairConfirmation());
        EXPECT_TRUE(settle(h.model));
        // A repair runs asynchronously. Counting before the model is idle could miss it, or let it
        // spill into the next case.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !h.model.isBusy(); }, 5000));
        redraw();
        EXPECT_EQ(h.seams.vpn.operations().count(u"repair"_s) - before, c.repairs);
        // The redraws since the answer must not have brought the dialog up a second time.
        EXPECT_EQ(h.seams.dialogs.requests.size(), 1) << "asked once";
    }
}

// Sets the starting order itself, so the result does not depend on the model's default.
TEST_F(VPNCard, OrderButtonFlipsAndPersists) {
    ready();
    h.model.pickByPing.set(false);
    redraw();
    QPushButton* order = find<QPushButton>(u"serverOrder"_s);
    EXPECT_EQ(order->text(), u"По алфавиту ⇅"_s);
    order->click();
    // Read right after the click without a redraw(), so the caption has to change within the click
    // itself.
    EXPECT_EQ(order->text(), u"По пингу ⇅"_s);
    EXPECT_EQ(h.defaults.boolValue(ModelKeys::pickByPing), true);
    // The row shows the name without the coloured mark that ready() put before it.
    EXPECT_EQ(find<QWidget>(u"serverRow0"_s)->findChild<QLabel*>(u"serverName"_s)->text(), u"Москва"_s);
}

TEST_F(VPNCard, KeyboardRunsPowerSectionsListConnect) {
    ready();
    // New rows would normally join the end of the focus chain, after the connect button; the card
    // has to move them back into place.
    h.model.nodes.set({node(u"x"_s, u"Рига"_s)}); // rows made anew after the card was built
    h.model.selectedNodeID.set(u"x"_s);
    redraw();
    QStringList order;
    QWidget* at = find<QWidget>(u"powerButton"_s);
    // The focus chain is a ring with no end, so the number of steps is capped. Names are recorded
    // on first sight, which keeps further laps from changing the order.
    for (int step = 0; step < 400 && at; ++step, at = at->nextInFocusChain())
        if (!at->objectName().isEmpty() && at->focusPolicy() & Qt::TabFocus &&
            !order.contains(at->objectName()))
            order.append(at->objectName());
    // A missing name gives -1. The checks start from 0 and demand a larger position each time, so
    // they also prove that the widgets are in the chain.
    const auto position = [&](const QString& name) { return order.indexOf(name); };
    EXPECT_EQ(position(u"powerButton"_s), 0);
    EXPECT_LT(position(u"powerButton"_s), position(u"subscriptionPicker"_s));
    EXPECT_LT(position(u"subscriptionPicker"_s), position(u"serverRow0"_s)) << order.join(u' ').toStdString();
    EXPECT_LT(position(u"serverRow0"_s), position(u"measurePings"_s));
    EXPECT_LT(position(u"measurePings"_s), position(u"connectVPN"_s)) << order.join(u' ').toStdString();
}

// The server list's groups as they always looked: each title above one rounded block in the section's
// colour, rows a divider apart that stops short of the block's edges, and space between the blocks.
TEST(ServerListPicture, GroupsStandInRoundedBlocksUnderTheirTitles) {
    // This test does not use the fixture above, so it has to apply the styling itself.
    Look::apply(*qApp);
    using ServerListRoutes::Row;
    const auto row = [](const QString& id, bool selected = false) {
        return Row{id,
                   u"Сервер "_s + id,
                   false,
                   u"42 мс"_s,
                   VPNCardRoutes::Tone::Green,
                   selected,
                   ShellAction{ShellAction::ChooseServer, {}, 0, id}};
    };
    ServerListRoutes::ServerList list;
    list.orderTitle = u"По пингу ⇅"_s;
    list.measureTitle = u"Проверить пинг"_s;
    // Row numbers run on through the groups: the first holds serverRow0 to serverRow2, and the
    // second starts with serverRow3.
    list.sections = {{u"ОСНОВНОЕ"_s, {row(u"a"_s), row(u"b"_s, true), row(u"c"_s)}},
                     {u"ВЫДЕЛЕННОЕ"_s, {row(u"d"_s)}}};
    QFrame frame; // on a card, where the blocks stand out
    frame.setProperty("card", true);
    auto* column = new QVBoxLayout(&frame);
    auto* view = new ServerListView;
    column->addWidget(view);
    frame.resize(420, 360);
    view->present(list);
    // Showing the frame and running the event loop settles the layout; before that the rows have
    // no final positions to compare.
    frame.show();
    QApplication::processEvents();
    // The colour checks below read this single picture at widget coordinates, which presumes one
    // image pixel per widget unit.
    const QImage picture = frame.grab().toImage();
    ASSERT_FALSE(ScreenshotCheck::save(frame, u"server-list-groups"_s).isEmpty());

    // Takes coordinates relative to the widget; a negative y reads above it, as the title check
    // does with -20.
    const auto at = [&](QWidget* widget, int x, int y) {
        return picture.pixelColor(widget->mapTo(&frame, QPoint(x, y)));
    };
    const auto rowOf = [&](int index) { return view->findChild<QWidget*>(u"serverRow%1"_s.arg(index)); };
    ASSERT_TRUE(rowOf(0) && rowOf(3));
    // Half the row's height keeps the sample away from the rounded corners, so this is the block's
    // plain colour.
    const QColor block = at(rowOf(0), 4, rowOf(0)->height() / 2);
    EXPECT_EQ(block, at(rowOf(3), 4, rowOf(3)->height() / 2)) << "every block in one colour";
    EXPECT_NE(block, at(rowOf(0), 4, -20)) << "the title stands outside the block";
    EXPECT_NE(at(rowOf(0), 0, 0), block) << "the block's corners are rounded";
    // The pixel row directly above row 1. If row 0 ends before y = 80 and row 1 starts at 81, this
    // is 80, the divider's only line.
    const int between = rowOf(1)->mapTo(&frame, QPoint()).y() - 1;
    EXPECT_EQ(
        rowOf(1)->mapTo(&frame, QPoint()).y() - rowOf(0)->mapTo(&frame, QPoint(0, rowOf(0)->height())).y(), 1)
        << "rows of a block are a divider apart";
    EXPECT_NE(picture.pixelColor(rowOf(1)->mapTo(&frame, QPoint(rowOf(1)->width() / 2, 0)).x(), between),
              block)
        << "the divider shows";
    // The same pixel row as above, but six pixels in from the left, where the block's colour must
    // still show.
    EXPECT_EQ(picture.pixelColor(rowOf(1)->mapTo(&frame, QPoint(6, 0)).x(), between), block)
        << "and stops short of the edge";
    QStringList titles;
    // The search also returns the labels inside the rows, so the titles are picked out by how they
    // begin.
    for (QLabel* label : view->findChildren<QLabel*>())
        if (label->isVisibleTo(view) &&
            label->text().startsWith(u"ОСН"_s) | label->text().startsWith(u"ВЫД"_s))
            titles << label->text();
    EXPECT_EQ(titles.size(), 2);
    // More than twenty pixels between the last row of one group and the first of the next leaves
    // room for a title, against one pixel within a group.
    EXPECT_GT(rowOf(3)->mapTo(&frame, QPoint()).y(),
              rowOf(2)->mapTo(&frame, QPoint(0, rowOf(2)->height())).y() + 20)
        << "the second group's title between the blocks";
}
