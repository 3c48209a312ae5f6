// The keyed list view: which widgets a redraw keeps, how few a long list makes, rows made only as drawn,
// both heights and how often they are measured, the keyboard wherever the list stands, sections, the live
// rows around the list, the menu, the bottom and the place kept, and the grid.
#include "RowListView.h"

#include "EventTurns.h"
#include "Look.h"
#include "RowGrid.h"
#include "ScreenshotCheck.h"
#include "ServiceCards.h"
#include "VelmoraTheme.h"
#include "WholeInView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The key says which row an item is, and the other fields say what it shows. Equality covers them
// together, so a change in any of them draws the row again in the widget of its key. Many
// positions below are computed from the default height: row i starts at i * 30.
struct Item {
    QString key;
    QString text;
    int height = 30;
    QString section = {};

    friend bool operator==(const Item&, const Item&) = default;
};

// One way of a picker, as the promo panel offers them.
struct Choice {
    QString title;
    bool chosen;
    friend bool operator==(const Choice&, const Choice&) = default;
};

// A row of a text and a button, as tall as its item says.
class TestRow final : public QFrame {
public:
    // The layout makes the label and the button children of the row, which then owns them. It has
    // no margin above or below, so the item's height is the height of the whole row.
    TestRow() {
        setObjectName(u"testRow"_s);
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(8, 0, 8, 0);
        text = new QLabel;
        text->setObjectName(u"rowText"_s);
        button = new QPushButton(u"…"_s);
        button->setObjectName(u"rowButton"_s);
        line->addWidget(text, 1);
        line->addWidget(button);
    }
    // A fixed height makes the item the one source of the row's height, whatever the label and the
    // button would need.
    void draw(const Item& item) {
        text->setText(item.text);
        setFixedHeight(item.height);
    }
    // Each time a layout measures the row.
    QSize sizeHint() const override {
        // The hint itself is not changed. The counter lies outside the row, so a const method can
        // raise it and the rows of one rig add to the same number; a row without a counter is just
        // measured.
        if (measures)
            ++*measures;
        return QFrame::sizeHint();
    }
    QLabel* text;
    QPushButton* button;
    int* measures = nullptr;
};

// Keys follow `from`, so two calls with separate ranges share no key: numbered(5, 1000) makes
// k1000 to k1004, which are new rows to a list that holds k0 to k299.
QList<Item> numbered(int count, int from = 0, int height = 30) {
    QList<Item> items;
    for (int i = from; i < from + count; ++i)
        items << Item{u"k"_s + QString::number(i), u"Строка "_s + QString::number(i), height};
    return items;
}

// A list over `Item` that counts the widgets it makes and the updates it draws.
struct Rig {
    // Without `sections`, no row is made to find its section.
    explicit Rig(RowListView::Mode mode, bool sections = true)
        : list(mode) {
        // `made` rises for a new widget and `updates` for a drawing, so a test can tell a reused
        // widget from a new one and a kept row from one drawn again. The callbacks hold `this`, so
        // the rig has to stay where it was built.
        RowListView::Rows<Item> rows{
            .key = [](const Item& item) { return item.key; },
            .make =
                [this] {
                    ++made;
                    auto* row = new TestRow;
                    row->measures = &measures;
                    return row;
                },
            .update =
                [this](QWidget& row, const Item& item) {
                    ++updates;
                    static_cast<TestRow&>(row).draw(item);
                },
            .name = [](const Item& item) { return item.text; },
        };
        if (sections)
            rows.section = [](const Item& item) { return item.section; };
        list.setRows(std::move(rows));
    }

    // Null for a row that has no widget at the moment, which tests use to see that a row is not
    // made. The cast holds because `make` returns nothing but TestRow.
    TestRow* row(qsizetype index) const { return static_cast<TestRow*>(list.rowWidget(index)); }

    // The rows whose widgets stand in the viewport, in order.
    QList<qsizetype> inView() const {
        QList<qsizetype> rows;
        // A widget alone does not mean that the row is seen. It may be hidden, or kept outside the
        // viewport because it holds the focus, so visibility and geometry are checked as well.
        for (qsizetype i = 0; i < list.count(); ++i)
            if (QWidget* w = list.rowWidget(i);
                w && w->isVisible() && w->geometry().intersects(list.viewport()->rect()))
                rows << i;
        return rows;
    }

    // The events are run so that the rows have been laid out when the caller reads their
    // positions.
    void show(QSize size = {300, 400}) {
        list.resize(size);
        list.show();
        QApplication::processEvents();
    }

    RowListView list;
    int made = 0;
    int updates = 0;
    int measures = 0;
};

// The list under a title in a page's scroll column, as a page holds it, shown at 320 × 300; the column.
QWidget* showInPage(QScrollArea& page, RowListView& list) {
    page.setWidgetResizable(true);
    auto* column = new QWidget;
    column->setObjectName(u"column"_s);
    auto* rows = new QVBoxLayout(column);
    auto* title = new QLabel(u"Заголовок"_s);
    title->setObjectName(u"title"_s);
    rows->addWidget(title);
    // This makes the column the list's parent, although the list is a member of the caller's Rig.
    // A caller that deletes the column has to take the list out with setParent(nullptr) first, or
    // the column would delete it too.
    rows->addWidget(&list);
    // The stretch takes the height left over on a tall page, so a short list keeps its own height.
    rows->addStretch(1);
    page.setWidget(column);
    page.resize(320, 300);
    page.show();
    return column;
}

class RowListViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Look::apply(*qApp); }
};

} // namespace

// Rows are matched by key, and equal keys by their order: the first "a" with the first "a" before,
// the second with the second. After {a1, a2, b} becomes {a2, b}, the widget of a1 shows a2, which
// is one drawing, and b keeps its widget undrawn.
TEST_F(RowListViewTest, KeyedRowsKeepTheirWidgetsAndTellEqualKeysApartByOrder) {
    const Item a1{u"a"_s, u"первая a"_s}, a2{u"a"_s, u"вторая a"_s}, b{u"b"_s, u"b"_s}, c{u"c"_s, u"c"_s};
    Item b2 = b;
    b2.text = u"b изменена"_s;
    const struct {
        const char* what;
        QList<Item> before, after;
        QList<std::pair<int, int>> kept; // old row → new row showing the same widget
        int updates;                     // rows drawn again by the second present
    } cases[] = {
        {"unchanged", {a1, b, c}, {a1, b, c}, {{0, 0}, {1, 1}, {2, 2}}, 0},
        {"one value changed", {a1, b, c}, {a1, b2, c}, {{0, 0}, {1, 1}, {2, 2}}, 1},
        {"moved by key", {a1, b, c}, {c, a1, b}, {{0, 1}, {1, 2}, {2, 0}}, 0},
        {"inserted above", {b, c}, {a1, b, c}, {{0, 1}, {1, 2}}, 1},
        {"equal keys after a new row", {a1, a2}, {b, a1, a2}, {{0, 1}, {1, 2}}, 1},
        {"first of equals removed", {a1, a2, b}, {a2, b}, {{0, 0}, {2, 1}}, 1},
    };
    for (const auto& c : cases) {
        // A natural list this short makes each row a widget even before it is shown, so
        // rowWidget() has an answer for each index.
        Rig rig(RowListView::Natural);
        rig.list.present(c.before);
        QList<QWidget*> widgets;
        for (qsizetype i = 0; i < c.before.size(); ++i)
            widgets << rig.list.rowWidget(i);
        // Reset after the first present, so the number compared below belongs to the second one
        // alone.
        rig.updates = 0;
        rig.list.present(c.after);
        for (const auto& [from, to] : c.kept)
            EXPECT_EQ(rig.list.rowWidget(to), widgets[from]) << c.what << ": " << from << " → " << to;
        EXPECT_EQ(rig.updates, c.updates) << c.what;
        for (qsizetype i = 0; i < c.after.size(); ++i) {
            EXPECT_EQ(rig.row(i)->text->text(), c.after[i].text) << c.what << " row " << i;
            EXPECT_EQ(rig.row(i)->accessibleName(), c.after[i].text) << c.what << " row " << i;
        }
    }
}

TEST_F(RowListViewTest, ARefreshKeepsTheFocusedRowAndTheScrollPlace) {
    Rig rig(RowListView::Scrolling);
    QList<Item> items = numbered(300);
    rig.list.present(items);
    rig.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.list));
    // Rows are 30 high, so 3000 puts row 100 at the top and the row focused below is number 103.
    rig.list.verticalScrollBar()->setValue(3000);
    const qsizetype focused = rig.inView().at(3);
    QPushButton* button = rig.row(focused)->button;
    button->setFocus();
    ASSERT_TRUE(button->hasFocus());
    const int y = rig.row(focused)->y();

    // Five rows arrive above, the neighbour changes and a row far below goes.
    QList<Item> refreshed = numbered(5, 1000) + items;
    // Indices count the five new rows: 5 + focused + 1 is the focused row's neighbour. The removal
    // comes second and lies further down, so it shifts neither of the two rows checked below.
    refreshed[5 + focused + 1].text = u"новый текст"_s;
    refreshed.removeAt(5 + 250);
    rig.list.present(refreshed);
    EXPECT_EQ(rig.row(focused + 5)->button, button);
    EXPECT_TRUE(button->hasFocus());
    EXPECT_EQ(rig.row(focused + 5)->y(), y) << "the row stays where the user saw it";
    EXPECT_EQ(rig.row(focused + 6)->text->text(), u"новый текст"_s);

    // Scrolled far away, the focused row keeps its widget; back again, it is the same one.
    rig.list.verticalScrollBar()->setValue(0);
    EXPECT_TRUE(button->hasFocus());
    // The five rows added above take 5 * 30 = 150 pixels, so 3150 shows the same rows in the same
    // places as 3000 did before.
    rig.list.verticalScrollBar()->setValue(3000 + 5 * 30);
    EXPECT_EQ(rig.row(focused + 5)->button, button);
    EXPECT_EQ(rig.row(focused + 5)->y(), y);
}

TEST_F(RowListViewTest, OneRowUpdatedInPlace) {
    Rig rig(RowListView::Scrolling);
    rig.list.present(numbered(300));
    rig.show();
    TestRow* second = rig.row(1);
    TestRow* third = rig.row(2);
    const int updates = rig.updates;
    // Row 1 grows from 30 to 50, so the row below it is expected 20 lower.
    const int below = third->y();

    // Taller and with a new text: drawn at once in its own widget, the rows below moved down.
    rig.list.updateRow(1, Item{u"k1"_s, u"новое"_s, 50});
    EXPECT_EQ(rig.updates, updates + 1) << "only that row is drawn again";
    EXPECT_EQ(rig.row(1), second);
    EXPECT_EQ(second->text->text(), u"новое"_s);
    EXPECT_EQ(rig.list.value<Item>(1).text, u"новое"_s);
    EXPECT_EQ(rig.row(2), third);
    EXPECT_EQ(third->y(), below + 20);

    // The same value again draws nothing; a row out of view keeps its value for when it comes.
    rig.list.updateRow(1, Item{u"k1"_s, u"новое"_s, 50});
    EXPECT_EQ(rig.updates, updates + 1);
    rig.list.updateRow(250, Item{u"k250"_s, u"дальняя"_s});
    EXPECT_FALSE(rig.row(250));
    // Row 250 now starts at 7520, as row 1 is 20 taller, and it is within the view from 7500. It
    // has no widget until then, and its new text comes from the value that was kept.
    rig.list.verticalScrollBar()->setValue(250 * 30);
    ASSERT_TRUE(rig.row(250));
    EXPECT_EQ(rig.row(250)->text->text(), u"дальняя"_s);
}

namespace {

// Lives outside the function because the lambdas below capture nothing. The test sets it to zero
// before it counts.
int itemsMade = 0;

// Rows made from `texts` as the list asks for them, each counted.
LazyRows<Item> madeFrom(const QStringList& texts) {
    // The key comes from the index alone and is not counted, so rows can be matched without making
    // their items. Only the last function makes an item and raises the counter.
    return LazyRows<Item>(
        texts, texts.size(),
        [](const QStringList&, qsizetype index) { return u"k"_s + QString::number(index); },
        [](const QStringList& list, qsizetype index) {
            ++itemsMade;
            return Item{u"k"_s + QString::number(index), list.at(index)};
        });
}

} // namespace

TEST_F(RowListViewTest, RowsMadeAsDrawnAreMadeForTheViewAndDrawnAgainWhereTheirDataChanged) {
    QStringList texts;
    for (int i = 0; i < 10'000; ++i)
        texts << u"Строка "_s + QString::number(i);
    Rig rig(RowListView::Scrolling, false);
    // Shown before the rows arrive, so they are made for the final viewport and not for an earlier
    // size.
    rig.show();
    itemsMade = 0;
    rig.list.present(madeFrom(texts));
    const QList<qsizetype> shown = rig.inView();
    ASSERT_GE(shown.size(), 5);
    EXPECT_EQ(rig.row(shown.at(3))->text->text(), u"Строка "_s + QString::number(shown.at(3)));
    // Counts the row widgets that exist in the viewport, including any just outside the visible
    // part; that number bounds the items the list may make.
    const int widgets = int(rig.list.viewport()->findChildren<QFrame*>(u"testRow"_s).size());
    EXPECT_LE(itemsMade, widgets) << "only the rows that are widgets";

    // The same data again: nothing made, nothing drawn.
    const int made = itemsMade;
    const int updates = rig.updates;
    // A new LazyRows over equal texts. No item is made for the comparison, so the list must see
    // that the data are the same before it asks for rows.
    rig.list.present(madeFrom(texts));
    EXPECT_EQ(itemsMade, made);
    EXPECT_EQ(rig.updates, updates);

    // Data with a row in view and one far below changed: the rows in view are made again, the changed
    // one alone is drawn, and the far one shows its new text once scrolled to.
    QStringList changed = texts;
    changed[shown.at(2)] = u"новая"_s;
    changed[9'000] = u"дальняя"_s;
    rig.list.present(madeFrom(changed));
    EXPECT_LE(itemsMade - made, widgets);
    // Making an item is not drawing it: the rows in view are made anew and compared with what they
    // show, and one of them differs.
    EXPECT_EQ(rig.updates, updates + 1);
    EXPECT_EQ(rig.row(shown.at(2))->text->text(), u"новая"_s);
    EXPECT_EQ(rig.row(shown.at(2))->accessibleName(), u"новая"_s);
    rig.list.verticalScrollBar()->setValue(9'000 * 30);
    ASSERT_TRUE(rig.row(9'000));
    EXPECT_EQ(rig.row(9'000)->text->text(), u"дальняя"_s);
    EXPECT_EQ(rig.list.value<Item>(9'001).text, u"Строка 9001"_s);
}

TEST_F(RowListViewTest, EveryRowReplacedWhileOneHoldsTheFocus) {
    // Hiding the focused row passes the focus to a neighbour, which would scroll it into view while the
    // rows are being exchanged.
    Rig rig(RowListView::Scrolling);
    rig.list.present(numbered(300));
    rig.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.list));
    rig.list.verticalScrollBar()->setValue(3000);
    rig.row(rig.inView().at(3))->button->setFocus();
    // The new keys start at k5000, so no row can keep its widget by key, not even the focused one.
    rig.list.present(numbered(300, 5000));
    // Steps of 200 are shorter than the view, so no row is passed over on the way down.
    for (int top = 0; top <= rig.list.verticalScrollBar()->maximum(); top += 200) {
        rig.list.verticalScrollBar()->setValue(top);
        // Qt holds back deleteLater() until control returns to the event loop. Sending these
        // events here makes retired widgets go before they could be counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A set holds a widget once, so two rows that share one make it smaller than the number of
        // rows in view.
        QSet<QWidget*> widgets;
        for (qsizetype row : rig.inView())
            widgets.insert(rig.row(row));
        ASSERT_EQ(widgets.size(), rig.inView().size()) << "one widget for two rows at " << top;
        for (qsizetype row : rig.inView())
            ASSERT_EQ(rig.row(row)->text->text(), u"Строка "_s + QString::number(5000 + row));
    }
}

TEST_F(RowListViewTest, TenThousandRowsMakeAtMostTheVisibleRowsAndOneViewportMore) {
    Rig rig(RowListView::Scrolling);
    rig.show(); // first, so every widget is made for the viewport measured below
    rig.list.present(numbered(10'000));
    if (QWidget* focus = QApplication::focusWidget()) // a focused row is kept wherever it is; none here
        focus->clearFocus();
    const int view = rig.list.viewport()->height();
    // In a viewport 400 high, rows 0 to 13 are in view at the top, which is 14. One more viewport
    // adds 400 / 30 = 13, so at most 27 widgets may be made.
    const int bound = int(rig.inView().size()) + view / 30;
    QScrollBar* bar = rig.list.verticalScrollBar();
    EXPECT_EQ(bar->maximum(), 10'000 * 30 - view);
    int widest = 0;
    // 997 is no multiple of 30, so the view starts at different points within a row. At 997 the
    // first row is 997 / 30 = 33, and it stands at 990 - 997 = -7.
    for (int value = 0; value <= bar->maximum(); value += 997) {
        bar->setValue(value);
        const QList<qsizetype> rows = rig.inView();
        ASSERT_FALSE(rows.isEmpty());
        EXPECT_EQ(rows.first(), value / 30) << value;
        for (qsizetype row : rows)
            ASSERT_EQ(rig.row(row)->y(), row * 30 - value) << "row " << row << " at " << value;
        widest = std::max<int>(widest, int(rig.list.viewport()->findChildren<QFrame*>(u"testRow"_s).size()));
    }
    bar->setValue(bar->maximum());
    EXPECT_EQ(rig.inView().last(), 9'999);
    // Two limits: `made` counts the widgets created during the whole scroll, `widest` the most
    // that stood at once. The first holds only if widgets are used again for other rows.
    EXPECT_LE(rig.made, bound);
    EXPECT_LE(widest, bound);
}

TEST_F(RowListViewTest, TheNaturalHeightInAScrollColumnShowsOneScrollBarOnly) {
    QScrollArea page;
    Rig rig(RowListView::Natural);
    QList<qsizetype> shown;
    // Connected before the rows are presented, so the first rows to come into view are recorded
    // too.
    QObject::connect(&rig.list, &RowListView::rowShown, [&](qsizetype row) { shown << row; });
    rig.list.present(numbered(40));
    showInPage(page, rig.list);
    QApplication::processEvents();

    EXPECT_FALSE(rig.list.verticalScrollBar()->isVisible());
    EXPECT_GT(page.verticalScrollBar()->maximum(), 0) << "the page scrolls instead";
    EXPECT_EQ(rig.made, 40) << "every row is a widget";
    EXPECT_EQ(rig.list.height(), 40 * 30);
    for (qsizetype i = 0; i < 40; ++i)
        EXPECT_EQ(rig.row(i)->geometry(), QRect(0, int(i) * 30, rig.list.width(), 30)) << i;

    // Only what the page shows came into view; scrolling the page brings the rest.
    const int seen = (page.viewport()->height() - rig.list.y()) / 30 + 1;
    ASSERT_EQ(shown.size(), seen);
    EXPECT_EQ(shown.last(), seen - 1);
    page.verticalScrollBar()->setValue(page.verticalScrollBar()->maximum());
    EXPECT_EQ(shown.last(), 39);
    EXPECT_LT(shown.size(), 40) << "the rows the jump passed over were never seen";
    EXPECT_EQ(QSet<qsizetype>(shown.begin(), shown.end()).size(), shown.size()) << "each once";

    // The wheel over the list is left to the page: the list has nothing to scroll.
    const QPoint at(5, 5);
    // An angle of -120 is one notch down. An event left unaccepted is passed on to the parent,
    // which is how the page gets to scroll.
    QWheelEvent wheel(at, rig.list.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(rig.list.viewport(), &wheel);
    EXPECT_FALSE(wheel.isAccepted());
    page.takeWidget();
    rig.list.setParent(nullptr);
}

// A wheel's notch scrolls a few lines, as in a text view, however tall a row of the list: one long
// answer among short rows must not make it a page.
TEST_F(RowListViewTest, AWheelNotchScrollsAFewLinesPastATallRow) {
    Rig rig(RowListView::Scrolling);
    // The tall row starts 30 pixels down and fills the rest of the view, so a scroll step taken
    // from a row's height would go far past the limit below.
    rig.list.present(QList<Item>{{u"a"_s, u"Вопрос"_s}, {u"b"_s, u"Ответ"_s, 5000}, {u"c"_s, u"Ещё"_s}});
    rig.show();
    const QPoint at(5, 5);
    QWheelEvent wheel(at, rig.list.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(rig.list.viewport(), &wheel);
    const int moved = rig.list.verticalScrollBar()->value();
    EXPECT_GT(moved, 0);
    EXPECT_LE(moved, 3 * 2 * rig.list.fontMetrics().lineSpacing()) << "three steps of two lines at most";
}

// Up and Left go back, Down and Right go on, and both ends hold. In a grid, Down moves by a whole
// line: with three columns, tile 1 leads to 1 + 3 = 4.
TEST_F(RowListViewTest, ArrowsMoveTheChoiceAcrossRowsAndTiles) {
    const struct {
        const char* what;
        int columns;
        qsizetype start;
        QList<Qt::Key> keys;
        qsizetype chosen;
    } cases[] = {
        {"down", 1, 0, {Qt::Key_Down}, 1},
        {"down twice, then up", 1, 0, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}, 1},
        {"right moves on too", 1, 2, {Qt::Key_Right}, 3},
        {"up at the first", 1, 0, {Qt::Key_Up}, 0},
        {"down at the last", 1, 5, {Qt::Key_Down}, 5},
        {"down a line of three tiles", 3, 1, {Qt::Key_Down}, 4},
        {"left along the line", 3, 4, {Qt::Key_Left}, 3},
    };
    for (const auto& c : cases) {
        RowListView list(RowListView::Natural);
        list.setExclusive(true);
        if (c.columns > 1)
            list.setGrid(90, 0);
        list.setRows<Choice>({
            .key = [](const Choice& choice) { return choice.title; },
            .make =
                [] {
                    auto* option = new QRadioButton;
                    option->setObjectName(u"choice"_s);
                    // Radio buttons under one parent otherwise uncheck each other. Here the check
                    // mark has to come from the presented value alone.
                    option->setAutoExclusive(false);
                    return option;
                },
            .update =
                [](QWidget& row, const Choice& choice) {
                    auto& option = static_cast<QRadioButton&>(row);
                    option.setText(choice.title);
                    option.setChecked(choice.chosen);
                },
            .name = [](const Choice& choice) { return choice.title; },
        });
        qsizetype selection = c.start;
        // Presents six choices, of which the selected one is marked. A move changes two values,
        // the old choice and the new one, while the titles used as keys stay the same.
        const auto draw = [&] {
            QList<Choice> choices;
            for (int i = 0; i < 6; ++i)
                choices << Choice{u"Вариант %1"_s.arg(i), i == selection};
            list.present(choices);
        };
        // The list reports the choice and the test presents the result from inside the signal, so
        // the list has to stand a new present() while it is still handling the key.
        QObject::connect(&list, &RowListView::rowChosen, [&](qsizetype row) {
            selection = row;
            draw();
        });
        draw();
        // Tiles are at least 90 wide without spacing, so 270 gives three columns and 90 gives one.
        list.resize(c.columns * 90, 200);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
        ASSERT_EQ(list.columnCount(), c.columns) << c.what;
        list.rowWidget(c.start)->setFocus();
        // Each key goes to the widget that has the focus now, so a sequence continues from the row
        // that the last key reached.
        for (Qt::Key key : c.keys)
            QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_EQ(selection, c.chosen) << c.what;
        EXPECT_TRUE(list.rowWidget(c.chosen)->hasFocus()) << c.what;
        for (qsizetype i = 0; i < 6; ++i)
            EXPECT_EQ(static_cast<QRadioButton*>(list.rowWidget(i))->isChecked(), i == c.chosen)
                << c.what << i;
    }
}

// The section is read from each item, and neighbours with the same one share a block. Geometry is
// checked first, then the colours of single pixels in the saved picture.
TEST_F(RowListViewTest, SectionsStandInOneRoundedBlockEach) {
    QFrame card;
    card.setObjectName(u"card"_s);
    card.setStyleSheet(u"QFrame#card { background: white; }"_s);
    auto* box = new QVBoxLayout(&card);
    box->setContentsMargins(20, 20, 20, 20);
    Rig rig(RowListView::Natural);
    box->addWidget(&rig.list);
    box->addStretch(1);
    QList<Item> items;
    const QStringList names{u"🟢 Москва"_s, u"Амстердам"_s, u"Берлин"_s, u"Выделенный 1"_s,
                            u"Выделенный 2"_s};
    for (qsizetype i = 0; i < names.size(); ++i)
        items << Item{names[i], names[i], 36, i < 3 ? u"Серверы"_s : u"Выделенные"_s};
    rig.list.present(items);
    const QString picture = ScreenshotCheck::save(card, u"row-list-sections"_s, {400, 330});
    ASSERT_FALSE(picture.isEmpty());
    EXPECT_EQ(ScreenshotCheck::unnamedControls(card), QStringList());

    const QList<QLabel*> headers = rig.list.viewport()->findChildren<QLabel*>(u"rowSection"_s);
    ASSERT_EQ(headers.size(), 2);
    EXPECT_EQ(headers[0]->text(), u"Серверы"_s);
    EXPECT_EQ(headers[1]->text(), u"Выделенные"_s);
    // QRect::bottom() is the last pixel inside the rectangle, so + 1 is the place right below it
    // and + 2 leaves one pixel free for the divider.
    EXPECT_EQ(rig.row(0)->y(), headers[0]->geometry().bottom() + 1) << "the block stands under its header";
    EXPECT_EQ(rig.row(1)->y(), rig.row(0)->geometry().bottom() + 2) << "a divider's line apart";
    EXPECT_EQ(headers[1]->y(), rig.row(2)->geometry().bottom() + 1);

    const QImage image(picture);
    const QPoint origin = rig.list.mapTo(&card, QPoint());
    // Takes a point in the list's coordinates and adds the list's place in the card, since the
    // picture shows the whole card.
    const auto at = [&](int x, int y) { return image.pixelColor(origin + QPoint(x, y)); };
    const int middle = rig.row(0)->y() + 18;
    // One pixel above row 1 is the free line between the rows, taken at half the width so that it
    // is clear of the corners.
    const QColor surface = VelmoraTheme::surface, line = at(rig.list.width() / 2, rig.row(1)->y() - 1);
    // Black at alpha 20 leaves 255 - 20 = 235 parts of the colour below: a channel of 255 becomes
    // 235. The comparison allows a difference of 1 for rounding.
    const auto darkened = [](int channel) { return channel * 235 / 255; }; // black at 20 of 255
    EXPECT_NEAR(line.red(), darkened(surface.red()), 1) << "the divider over the block's colour";
    EXPECT_NEAR(line.blue(), darkened(surface.blue()), 1);
    EXPECT_EQ(at(4, rig.row(1)->y() - 1).rgb(), VelmoraTheme::surface.rgb())
        << "the divider keeps off the edges";
    // The card is white, so white at the block's corner means that the block does not paint there.
    // The same column half way down the row has the block's colour.
    EXPECT_EQ(at(0, rig.row(0)->y()), Qt::white) << "a rounded corner";
    EXPECT_EQ(at(0, middle).rgb(), VelmoraTheme::surface.rgb());
    EXPECT_EQ(at(rig.list.width() / 2, headers[1]->y() + 2), Qt::white) << "blocks stand apart";
}

TEST_F(RowListViewTest, ThePlaceholderStandsInForAnEmptyList) {
    for (const auto mode : {RowListView::Scrolling, RowListView::Natural}) {
        Rig rig(mode);
        auto* lead = new QLabel(u"Сверху"_s);
        lead->setObjectName(u"lead"_s);
        rig.list.setLeading(lead);
        auto* empty = new QLabel(u"Пока ничего нет"_s);
        empty->setObjectName(u"empty"_s);
        rig.list.setPlaceholder(empty);
        rig.list.present(QList<Item>{});
        rig.show();
        EXPECT_TRUE(empty->isVisible()) << mode;
        // The placeholder takes the place of the first row, right below the leading widget, which
        // stays in both states.
        EXPECT_EQ(empty->y(), lead->height()) << mode;
        rig.list.present(numbered(3));
        EXPECT_FALSE(empty->isVisible()) << mode;
        EXPECT_EQ(rig.row(0)->y(), lead->height()) << mode;
        // Going back to no rows shows the same placeholder widget again, so it has to outlive the
        // time when there were rows.
        rig.list.present(QList<Item>{});
        EXPECT_TRUE(empty->isVisible()) << mode;
    }
}

TEST_F(RowListViewTest, LeadingAndTrailingRowsStayLiveAroundTheRows) {
    for (const auto mode : {RowListView::Scrolling, RowListView::Natural}) {
        Rig rig(mode);
        rig.list.setSpacing(6);
        auto* header = new QLabel(u"Заголовок"_s);
        header->setObjectName(u"header"_s);
        rig.list.setLeading(header);
        auto* more = new QPushButton(u"Загрузить ещё"_s);
        more->setObjectName(u"loadMore"_s);
        int pressed = 0;
        QObject::connect(more, &QPushButton::clicked, [&] { ++pressed; });
        rig.list.setTrailing(more);
        rig.list.present(numbered(4));
        rig.show({300, 600});
        const int below = header->height() + 6;
        EXPECT_EQ(header->y(), 0) << mode;
        EXPECT_EQ(rig.row(0)->y(), below) << mode;
        // Four rows, the three gaps between them and one gap before the button: 120 + 18 + 6 = 144
        // below the first row's top.
        EXPECT_EQ(more->y(), below + 4 * 30 + 3 * 6 + 6) << mode;

        // Rows k2 and k3 go and k10 to k12 come, so the rows around the button change while it has
        // to stay.
        rig.list.present(numbered(2, 0) + numbered(3, 10));
        EXPECT_EQ(rig.list.viewport()->findChild<QPushButton*>(u"loadMore"_s), more) << "never rebuilt";
        EXPECT_EQ(more->y(), below + 5 * 30 + 4 * 6 + 6) << mode;
        // The connection was made before the rows changed, and it still works because the button
        // is the same object.
        more->click();
        EXPECT_EQ(pressed, 1);

        more->hide(); // no more to load: the list closes up
        QApplication::processEvents();
        // A hidden trailing widget takes neither its height nor the gap before it, so the content
        // ends at the last row: 150 + 24 = 174 below the first row's top.
        EXPECT_EQ(rig.row(4)->geometry().bottom() + 1, below + 5 * 30 + 4 * 6) << mode;
        if (mode == RowListView::Natural) {
            EXPECT_EQ(rig.list.heightForWidth(300), below + 5 * 30 + 4 * 6);
        }
    }
}

TEST_F(RowListViewTest, TheMenuOpensByRightClickMenuKeyAndShiftF10) {
    const struct {
        const char* what;
        int input; // 0 right click, 1 the Menu key as the desktop sends it, 2 Shift+F10
    } cases[] = {{"right click", 0}, {"Menu key", 1}, {"Shift+F10", 2}};
    for (const auto& c : cases) {
        Rig rig(RowListView::Scrolling);
        auto* header = new QPushButton(u"Шапка"_s);
        header->setObjectName(u"header"_s);
        rig.list.setLeading(header);
        rig.list.present(numbered(20));
        rig.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.list));
        QList<qsizetype> asked;
        QObject::connect(&rig.list, &RowListView::menuRequested,
                         [&](qsizetype row, const QPoint&) { asked << row; });
        TestRow* row = rig.row(3);
        switch (c.input) {
        case 0: {
            // The event is sent to the label inside the row, so the list has to find the row from
            // a child widget.
            QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5),
                                    row->text->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(row->text, &click);
            // Beside the rows nothing is asked.
            QContextMenuEvent beside(QContextMenuEvent::Mouse, QPoint(5, 5),
                                     header->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(header, &beside);
            break;
        }
        case 1: {
            row->button->setFocus();
            // The platform sends both a menu event and the key itself; one menu must open.
            QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(), row->button->mapToGlobal(QPoint()));
            QApplication::sendEvent(row->button, &key);
            QTest::keyClick(row->button, Qt::Key_Menu);
            break;
        }
        case 2:
            row->button->setFocus();
            QTest::keyClick(row->button, Qt::Key_F10, Qt::ShiftModifier);
            QTest::keyClick(row->button, Qt::Key_F10); // F10 alone is not the menu
            break;
        }
        // One entry is expected, so both a menu that did not open and one that opened twice would
        // fail.
        EXPECT_EQ(asked, QList<qsizetype>{3}) << c.what;
    }
}

TEST_F(RowListViewTest, TheBottomIsShownAfterLayoutAndRowsAddedAboveKeepThePlace) {
    Rig rig(RowListView::Scrolling);
    QList<Item> messages;
    for (int i = 0; i < 60; ++i) // uneven heights: what the estimate guessed is corrected on the way
        messages << Item{u"m"_s + QString::number(i), u"Сообщение %1"_s.arg(i), 24 + (i * 17) % 50};
    rig.list.present(messages);
    // Asked for before the list is shown and has its final size, so the wish has to be kept until
    // the layout is done.
    rig.list.scrollToBottom();
    rig.show();
    QScrollBar* bar = rig.list.verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    ASSERT_NE(rig.row(59), nullptr);
    EXPECT_EQ(rig.row(59)->geometry().bottom() + 1, rig.list.viewport()->height())
        << "the last row ends the view";

    // A new message while at the bottom: still at the bottom.
    messages << Item{u"m60"_s, u"Новое"_s, 40};
    rig.list.present(messages);
    ASSERT_NE(rig.row(60), nullptr);
    EXPECT_EQ(rig.row(60)->geometry().bottom() + 1, rig.list.viewport()->height());

    // Scrolled up, older messages arrive above: what the user reads stays put.
    bar->setValue(bar->value() - 500);
    // The second row in view is taken, since the first may be cut by the upper edge.
    const qsizetype reading = rig.inView().at(1);
    const int y = rig.row(reading)->y();
    QList<Item> older;
    for (int i = 0; i < 30; ++i)
        older << Item{u"o"_s + QString::number(i), u"Старое %1"_s.arg(i), 30 + (i * 7) % 40};
    rig.list.present(older + messages);
    ASSERT_NE(rig.row(reading + 30), nullptr);
    // The 30 older messages move the row's index by 30 but not its place on the screen. The view
    // must not jump to the bottom either, which the next line checks.
    EXPECT_EQ(rig.row(reading + 30)->y(), y);
    EXPECT_LT(bar->value(), bar->maximum());
}

// The count is (width + spacing) / (minimum + spacing), rounded down and at least 1. With 420 and
// 14, a width of 854 gives 868 / 434 = 2, while 853 falls one pixel short. A width of 0 gives 10 /
// 160 = 0 and is raised to 1.
TEST_F(RowListViewTest, GridColumnsFollowOneFormula) {
    const struct {
        int width, minimum, spacing, columns;
    } cases[] = {
        {470, 150, 10, 3}, {852, 150, 10, 5}, {320, 150, 10, 2}, {150, 150, 10, 1}, {100, 150, 10, 1},
        {0, 150, 10, 1},   {853, 420, 14, 1}, {854, 420, 14, 2}, {340, 170, 0, 2},  {339, 170, 0, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RowGrid::columns(c.width, c.minimum, c.spacing), c.columns) << c.width << " " << c.minimum;
        // Cases with the service cards' own measures are put to ServiceCards as well, so the two
        // calculations cannot drift apart.
        if (c.minimum == ServiceCards::minimumTileWidth && c.spacing == ServiceCards::spacing) {
            EXPECT_EQ(ServiceCards::columns(c.width), c.columns) << c.width;
        }
    }

    // Tiles share the width equally; a line is as tall as its tallest tile, which sets where the rest stand.
    for (const bool centred : {false, true}) {
        Rig rig(RowListView::Natural);
        rig.list.setGrid(150, 10, centred);
        rig.list.setSpacing(10);
        QList<Item> tiles = numbered(5);
        // One taller tile in the first line shows what its neighbours and the next line do about
        // it.
        tiles[1].height = 70;
        rig.list.present(tiles);
        rig.show({470, 300});
        ASSERT_EQ(rig.list.columnCount(), 3);
        // Two gaps of 10 leave 450 for three tiles, so each is 150 wide.
        const int width = (470 - 2 * 10) / 3;
        for (qsizetype i = 0; i < 5; ++i) {
            const int column = int(i % 3), line = int(i / 3);
            const int top = line == 0 ? 0 : 70 + 10;
            // Centred, tiles 0 and 2 move down by (70 - 30) / 2 = 20 in the line of 70. Tile 1
            // fills that line, and the second line has equal heights, so nothing moves there.
            const int offset = centred && line == 0 && i != 1 ? (70 - 30) / 2 : 0;
            EXPECT_EQ(rig.row(i)->geometry(),
                      QRect(column * (width + 10), top + offset, width, tiles[i].height))
                << "tile " << i << (centred ? " centred" : "");
        }
        EXPECT_EQ(rig.list.heightForWidth(470), 70 + 10 + 30);
    }
}

TEST_F(RowListViewTest, TabWalksRowControlsInReadingOrderAndRowsComeIntoView) {
    Rig rig(RowListView::Scrolling);
    QList<qsizetype> shown;
    QObject::connect(&rig.list, &RowListView::rowShown, [&](qsizetype row) { shown << row; });
    QList<Item> items = numbered(200);
    rig.list.present(items);
    rig.show({300, 300});
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.list));
    EXPECT_EQ(shown, rig.inView()) << "the rows seen first, each once";

    // Rows in view reversed: the widgets are the same but the reading order is new.
    std::reverse(items.begin() + 1, items.begin() + 12);
    rig.list.present(items);
    ASSERT_EQ(rig.list.verticalScrollBar()->value(), 0);
    // From here on the list records just the rows that come into view through the Tab walk.
    shown.clear();
    rig.row(0)->button->setFocus();
    for (qsizetype expected = 1; expected < 30; ++expected) {
        // A row has one control that Tab stops at, its button, so each press moves on by exactly
        // one row.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(rig.list.rowOf(QApplication::focusWidget()), expected) << "Tab from row " << expected - 1;
        EXPECT_TRUE(rig.inView().contains(expected)) << "the focused row is brought into view";
    }
    EXPECT_FALSE(shown.isEmpty());
    // Rising indices mean that each new row came in from below and that the view did not jump back
    // and forth.
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()))
        << "rows below came into view as Tab reached them";
    EXPECT_EQ(shown.last(), 29);
}

TEST_F(RowListViewTest, ALongNaturalListMakesOnlyTheRowsThePageShowsAndScrollsToTheLast) {
    QScrollArea page;
    Rig rig(RowListView::Natural);
    QList<qsizetype> shown;
    QObject::connect(&rig.list, &RowListView::rowShown, [&](qsizetype row) { shown << row; });
    constexpr int count = 100'000;
    rig.list.present(numbered(count));
    QWidget* column = showInPage(page, rig.list);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    // Lets the posted layout work run, so the list's height and its made rows are settled before
    // they are checked.
    runEventTurns();
    EXPECT_EQ(rig.list.height(), count * 30) << "rows not made stand in at the measured height";

    QScrollBar* bar = page.verticalScrollBar();
    const int view = page.viewport()->height();
    // A view of 300 gives 2 * 10 + 4 = 24 widgets: the rows shown, about as many again, and a few
    // for rows cut by the edges.
    const qsizetype bound = 2 * (view / 30) + 4;
    // The rows the page shows, each made and where its place puts it; at most one more view of them.
    const auto check = [&](const char* what) {
        // The page's view in the list's coordinates: the scroll value less the list's place in the
        // column. With the list at 40 and the bar at 1000 it starts at 960, so the first row seen
        // is 960 / 30 = 32.
        const QRect seen(-rig.list.mapTo(column, QPoint()) + QPoint(0, bar->value()),
                         page.viewport()->size());
        const qsizetype first = std::max(0, seen.top() / 30);
        const qsizetype last = std::min<qsizetype>(count - 1, seen.bottom() / 30);
        QList<qsizetype> wrong;
        for (qsizetype row = first; row <= last; ++row)
            if (const TestRow* widget = rig.row(row);
                !widget || !widget->isVisible() ||
                widget->geometry() != QRect(0, int(row) * 30, rig.list.width(), 30) ||
                widget->accessibleName() != u"Строка "_s + QString::number(row))
                wrong << row;
        EXPECT_EQ(wrong, QList<qsizetype>()) << what << ": rows not made, or not in their places";
        EXPECT_LE(rig.list.viewport()->findChildren<QFrame*>(u"testRow"_s).size(), bound) << what;
        // The last row seen goes back to the caller, which uses it to check the end and to start
        // the Tab walk.
        return last;
    };
    check("the top");
    EXPECT_LE(rig.made, bound);
    bar->setValue(count * 30 / 2);
    check("the middle");
    bar->setValue(bar->maximum());
    EXPECT_EQ(check("the end"), count - 1) << "the last row is shown";
    EXPECT_EQ(shown.last(), count - 1);

    // Tab walks on from the last row in view into the rows below it, each made as the page brings it in.
    bar->setValue(count * 30 / 4);
    // One row before the last one seen, as the last may be cut by the lower edge.
    const qsizetype from = check("a quarter") - 1;
    rig.row(from)->button->setFocus();
    // Goes on for about three views, far past the rows that were made when the walk began, so the
    // list must make new ones while the focus moves.
    for (qsizetype expected = from + 1; expected < from + 3 * view / 30; ++expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(rig.list.rowOf(QApplication::focusWidget()), expected) << "Tab from row " << expected - 1;
        check("walking by Tab");
    }
    // The column is deleted at the end of the scope, before the rig. The list therefore leaves it
    // first, or it would be destroyed twice.
    const std::unique_ptr<QWidget> taken(page.takeWidget());
    rig.list.setParent(nullptr);
}

TEST_F(RowListViewTest, ANaturalListMakesEveryRowUpToItsBoundAndPastItOnlyThoseThePageShows) {
    // The two counts lie on either side of the bound: at `everyRowUpTo` each row is a widget, and
    // one row more is enough to change to the rows near the view.
    const struct {
        qsizetype count;
        bool everyRow;
    } cases[] = {{RowListView::everyRowUpTo, true}, {RowListView::everyRowUpTo + 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        QScrollArea page;
        Rig rig(RowListView::Natural);
        rig.list.present(numbered(int(c.count)));
        showInPage(page, rig.list);
        runEventTurns();
        qsizetype made = 0;
        for (qsizetype row = 0; row < c.count; ++row)
            made += rig.row(row) != nullptr;
        if (c.everyRow)
            EXPECT_EQ(made, c.count) << "each row a widget, in the focus chain and a screen reader's reach";
        else
            EXPECT_LE(made, 2 * (page.viewport()->height() / 30) + 4) << "only the rows near the page's view";
        // The height is the same on both sides of the bound, so rows without a widget still take
        // up their place.
        EXPECT_EQ(rig.list.height(), c.count * 30);
        const std::unique_ptr<QWidget> column(page.takeWidget());
        rig.list.setParent(nullptr);
    }
}

TEST_F(RowListViewTest, ALongNaturalListIsMeasuredOncePerChangeHoweverOftenItsHeightIsAsked) {
    QScrollArea page;
    Rig rig(RowListView::Natural);
    QList<Item> items = numbered(10'000);
    rig.list.present(items);
    showInPage(page, rig.list);
    runEventTurns();
    const int width = rig.list.width();
    ASSERT_EQ(rig.list.heightForWidth(width), 10'000 * 30);

    // A page's layouts ask for the height at a few widths, again and again. The first asks measure.
    rig.measures = 0;
    // A width that was not asked for before has to be measured. This shows that the counter works,
    // so the low number below means something.
    rig.list.heightForWidth(width - 40);
    ASSERT_GT(rig.measures, 0) << "rows are measured where this counts";
    rig.measures = 0;
    // 150 asks at three widths. Measuring on each ask would go far beyond the limit of one pass
    // over the made rows per width.
    for (int ask = 0; ask < 50; ++ask)
        for (const int at : {width, width - 40, width + 40})
            rig.list.heightForWidth(at);
    const qsizetype made = rig.list.viewport()->findChildren<QFrame*>(u"testRow"_s).size();
    EXPECT_LE(rig.measures, 3 * made) << "the made rows measured once for each width, not on every ask";

    // A change is measured afresh.
    items[0].height = 50;
    rig.list.present(items);
    // Row 0 grew from 30 to 50, which adds 20. Row 1 then grows from 30 to 70 through updateRow(),
    // for 60 in total.
    EXPECT_EQ(rig.list.heightForWidth(width), 10'000 * 30 + 20);
    items[1].height = 70;
    rig.list.updateRow(1, items[1]);
    // Asked at a width whose height was already known, so updateRow() has to drop the heights kept
    // for other widths too, not just the current one.
    EXPECT_EQ(rig.list.heightForWidth(width - 40), 10'000 * 30 + 60);
    const std::unique_ptr<QWidget> column(page.takeWidget());
    rig.list.setParent(nullptr);
}

// A natural list in a page's scroll column, in the part another list leads with, and as a grid: Tab, and
// the arrows, walk from its first row to its last, each row made and brought into the window in turn.
TEST_F(RowListViewTest, EveryRowOfALongNaturalListIsReachedByTabAndArrowsWhereverItStands) {
    enum Stand { PageColumn, LeadingPart, GridInPage };
    const struct {
        const char* what;
        Stand stand;
        Qt::Key key;
    } cases[] = {
        {"Tab in a page's column", PageColumn, Qt::Key_Tab},
        {"Down in a page's column", PageColumn, Qt::Key_Down},
        {"Tab in another list's leading part", LeadingPart, Qt::Key_Tab},
        {"Down in another list's leading part", LeadingPart, Qt::Key_Down},
        {"Tab in a grid", GridInPage, Qt::Key_Tab},
        {"Right in a grid", GridInPage, Qt::Key_Right},
    };
    constexpr int count = 300;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QScrollArea page;
        Rig outer(RowListView::Scrolling);
        Rig rig(RowListView::Natural);
        rig.list.present(numbered(count));
        // The area that has to scroll to bring a row into view: the page, or the outer list when
        // the natural list stands in its leading part.
        QAbstractScrollArea* scroller = &page;
        if (c.stand == LeadingPart) {
            auto* column = new QWidget;
            auto* rows = new QVBoxLayout(column);
            rows->addWidget(new QLabel(u"Заголовок"_s));
            rows->addWidget(&rig.list);
            outer.list.setLeading(column);
            outer.list.present(numbered(5, 1000));
            outer.show({320, 300});
            scroller = &outer.list;
        } else {
            if (c.stand == GridInPage)
                rig.list.setGrid(90, 4);
            showInPage(page, rig.list);
        }
        ASSERT_TRUE(QTest::qWaitForWindowActive(scroller->window()));
        runEventTurns();
        // The walk proves something only if rows are still missing when it starts.
        ASSERT_LT(rig.made, count) << "the list makes only the rows near the view";

        rig.row(0)->button->setFocus();
        // Each press reaches the next row, made and brought into the window, up to the last; and back.
        const Qt::Key back = c.key == Qt::Key_Tab    ? Qt::Key_Backtab
                             : c.key == Qt::Key_Down ? Qt::Key_Up
                                                     : Qt::Key_Left;
        for (qsizetype press = 1; press < 2 * count - 1; ++press) {
            // Forward to the last row and back again. With 300 rows, press 299 reaches row 299,
            // press 300 gives 598 - 300 = 298, and the last press, 598, ends at row 0.
            const qsizetype row = press < count ? press : 2 * count - 2 - press;
            QTest::keyClick(QApplication::focusWidget(), press < count ? c.key : back);
            ASSERT_EQ(rig.list.rowOf(QApplication::focusWidget()), row);
            // Having the focus is not enough: the whole row must lie inside the area that scrolls.
            ASSERT_TRUE(wholeInView(*rig.row(row), *scroller->viewport()))
                << "row " << row << " brought into the window";
        }
        // In the leading-part case the page was given no widget, so this is null and nothing is
        // deleted. Otherwise the column goes at the end of the round, after the list has left it.
        const std::unique_ptr<QWidget> column(page.takeWidget());
        rig.list.setParent(nullptr);
    }
}

// Qt's complaints of a tab order it was asked for and refused, while this stands.
class RefusedTabOrders {
public:
    // Qt takes a plain function as its message handler, so the counter and the handler before it
    // are static. That allows one object at a time: a second one would keep note() as its own
    // predecessor and call itself without end.
    RefusedTabOrders() { previous = qInstallMessageHandler(&RefusedTabOrders::note); }
    // Puts the earlier handler back when the test leaves the scope, also after a failed ASSERT.
    ~RefusedTabOrders() { qInstallMessageHandler(previous); }
    static inline int count = 0;

private:
    static void note(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (text.contains(u"setTabOrder"_s))
            ++count;
        // Each message goes on to the earlier handler, so counting hides nothing from the test's
        // output.
        previous(type, context, text);
    }
    static inline QtMessageHandler previous = nullptr;
};

// A picker in the part a list leads with owns its popup list, a window of its own: the rows' tab chain
// goes from the picker on to the rows and never asks for the popup.
TEST_F(RowListViewTest, APickersPopupStaysOutOfTheRowsTabChain) {
    // The counter is static and would keep the number from an earlier run in the same process.
    RefusedTabOrders::count = 0;
    // In place before the list is built, so complaints from the first setting of the tab order
    // count as well.
    const RefusedTabOrders refused;
    Rig outer(RowListView::Scrolling);
    auto* column = new QWidget;
    auto* rows = new QVBoxLayout(column);
    auto* earlier = new QPushButton(u"Раньше"_s);
    rows->addWidget(earlier);
    auto* picker = new QComboBox;
    picker->addItems({u"Один"_s, u"Два"_s});
    // view() makes the combo box create its popup now. Without it the popup would not exist while
    // the list sets its tab order, and the test would prove nothing.
    ASSERT_TRUE(picker->view()->window() != picker->window()) << "the popup exists from here on";
    rows->addWidget(picker);
    outer.list.setLeading(column);
    outer.list.present(numbered(3));
    outer.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&outer.list));

    earlier->setFocus();
    // From the button before it, Tab must reach the picker and then the first row's button, with
    // no stop in between. The casts give the list one element type.
    for (QWidget* expected : {static_cast<QWidget*>(picker), static_cast<QWidget*>(outer.row(0)->button)}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), expected) << expected->metaObject()->className();
    }
    EXPECT_EQ(RefusedTabOrders::count, 0);
}
