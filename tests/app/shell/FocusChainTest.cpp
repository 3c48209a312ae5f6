// A part of the window made after the window is shown keeps the Tab order it would have had if made with
// it: before the parts that follow it on screen, its list rows after the controls above them. A control
// disabled while it holds the focus keeps it nearby.
#include "FocusChain.h"

#include "FramePieces.h"
#include "RowListView.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

QPushButton* button(const QString& name, QWidget* parent = nullptr) {
    auto* made = new QPushButton(name, parent);
    made->setObjectName(name);
    return made;
}

QWidget* group(const QString& name, const QStringList& buttons) {
    auto* holder = new QWidget;
    holder->setObjectName(name);
    auto* rows = new QVBoxLayout(holder);
    for (const QString& b : buttons)
        rows->addWidget(button(b));
    return holder;
}

// A card as the VPN card is made: buttons, a combo box, a scroll area whose viewport's focus goes to it,
// and a list of rows that chains its rows after itself.
QWidget* card() {
    auto* holder = new QWidget;
    holder->setObjectName(u"card"_s);
    auto* rows = new QVBoxLayout(holder);
    rows->addWidget(button(u"power"_s));
    auto* picker = new QComboBox;
    picker->setObjectName(u"picker"_s);
    picker->addItems({u"Дом"_s, u"Работа"_s});
    rows->addWidget(picker);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(u"scroll"_s);
    scroll->setWidget(group(u"scrolled"_s, {u"inside"_s}));
    rows->addWidget(scroll);
    auto* list = new RowListView(RowListView::Natural);
    list->setObjectName(u"servers"_s);
    list->setRows<QString>({
        .key = [](const QString& name) { return name; },
        .make = [] { return new QPushButton; },
        .update =
            [](QWidget& row, const QString& name) {
                row.setObjectName(name);
                static_cast<QPushButton&>(row).setText(name);
            },
        .name = [](const QString& name) { return name; },
    });
    rows->addWidget(list);
    rows->addWidget(button(u"connect"_s));
    return holder;
}

QStringList tabOrder(QWidget& window) {
    QStringList order;
    QWidget* widget = &window;
    do {
        if (widget->focusPolicy() & Qt::TabFocus)
            order << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != &window);
    return order;
}

void settle() {
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
}

struct Window {
    QWidget window;
    QWidget* before;
    QWidget* slot;
    QWidget* after;
    // Made in the order they stand; a part given here is made with the window.
    explicit Window(bool withCard) {
        before = group(u"before"_s, {u"b1"_s, u"b2"_s});
        slot = new QWidget;
        new QVBoxLayout(slot);
        if (withCard)
            add(card());
        after = group(u"after"_s, {u"a1"_s, u"a2"_s});
        auto* rows = new QVBoxLayout(&window);
        rows->addWidget(before);
        rows->addWidget(slot);
        rows->addWidget(after);
    }
    QWidget* add(QWidget* part) {
        slot->layout()->addWidget(part);
        return part;
    }
    void show() {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void presentServers() {
        window.findChild<RowListView*>(u"servers"_s)->present(QStringList{u"row1"_s, u"row2"_s});
        settle();
    }
};

} // namespace

TEST(FocusChain, APartMadeLaterTabsWhereItWouldHaveWithTheWindow) {
    Window withWindow(true);
    withWindow.show();
    withWindow.presentServers();
    const QStringList expected = tabOrder(withWindow.window);
    ASSERT_EQ(expected, (QStringList{u"b1"_s, u"b2"_s, u"power"_s, u"picker"_s, u"scroll"_s, u"inside"_s,
                                     u"row1"_s, u"row2"_s, u"connect"_s, u"a1"_s, u"a2"_s}))
        << "the order Qt gives a window made at once";

    Window later(false);
    later.show();
    QWidget* part = later.add(card());
    settle();
    FocusChain::placeAfter(*later.before, *part);
    later.presentServers();
    EXPECT_EQ(tabOrder(later.window), expected);
}

TEST(FocusChain, WithoutPlacingAPartMadeLaterTabsLast) {
    Window later(false);
    later.show();
    later.add(card());
    settle();
    later.presentServers();
    const QStringList order = tabOrder(later.window);
    EXPECT_GT(order.indexOf(u"power"_s), order.indexOf(u"a2"_s)) << "what placing the part mends";
}

// A control disabled while it holds the focus (a send button while its message goes, a chat row while the
// chat loads) leaves the focus with its parent, where a key does nothing, not with the next control of the
// window, where Space would press it; enabled again, it takes the focus back, unless the user moved on.
TEST(FocusChain, AControlDisabledWhileFocusedTakesTheFocusBackWhenEnabled) {
    const struct {
        const char* what;
        bool inList; // a row of a list, whose viewport hands its focus to the list
        bool movedOn;
    } cases[] = {
        {"a button in a panel", false, false},
        {"a button in a panel, the user gone elsewhere", false, true},
        {"a row of a list", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        auto* rows = new QVBoxLayout(&window);
        QPushButton* home = button(u"home"_s);
        rows->addWidget(home);
        auto* panel = new QWidget;
        auto* line = new QVBoxLayout(panel);
        QPushButton* send = button(u"send"_s);
        QWidget* waits = panel;
        if (c.inList) {
            auto* list = new QScrollArea;
            list->setWidget(send);
            line->addWidget(list);
            waits = list;
        } else {
            line->addWidget(send);
        }
        rows->addWidget(panel);
        rows->addWidget(button(u"after"_s));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

        send->setFocus();
        FramePieces::setEnabled(*send, false);
        EXPECT_EQ(QApplication::focusWidget(), waits);
        if (c.movedOn)
            home->setFocus(Qt::MouseFocusReason);
        FramePieces::setEnabled(*send, true);
        EXPECT_EQ(QApplication::focusWidget(), c.movedOn ? home : send);
    }
}
