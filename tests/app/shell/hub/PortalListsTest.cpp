// Lists whose rows come from the portal, long, in the views that show them: each makes widgets only for the
// rows near what the window shows, scrolled to its end shows the last row, and the keyboard reaches every
// row. The pickers of subscriptions fill in one go however many there are, and bound a long title.
#include "AccountPage.h"
#include "DevicePanel.h"
#include "EventTurns.h"
#include "FakeDialogs.h"
#include "HubViewHarness.h"
#include "Look.h"
#include "NativeAIMediaView.h"
#include "NativeAccountView.h"
#include "NativeCloudView.h"
#include "OutsidePicker.h"
#include "OutsideText.h"
#include "RowListView.h"
#include "VPNCardView.h"
#include "WholeInView.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int rowCount = 2'000;
// A tenth of the 2,000 rows: far above what a 700-pixel window has room to show, yet a list that
// made every row would miss the bound by 1,800.
constexpr int rowsMadeAtMost = 200;

// Items are numbered from 1 and `row` gets the same number, so the ids are distinct even where the
// callback returns the same object for each row, as the payments do.
QList<NativeAccountStore::Item> rows(const std::function<QJsonObject(int)>& row) {
    QList<NativeAccountStore::Item> list;
    for (int i = 1; i <= rowCount; ++i)
        list.append({i, row(i)});
    return list;
}

// Both values grow with the number, so no two offers are alike: the first is {10, 100}, the second
// {20, 101}, and the 2,000th {20000, 2099}. The caller names the two fields, because storage plans
// and AI packs use different ones.
QJsonArray offers(const QString& first, const QString& second, int count = rowCount) {
    QJsonArray list;
    for (int i = 1; i <= count; ++i)
        list.append(QJsonObject{{first, 10 * i}, {second, 99 + i}});
    return list;
}

// A view over a store of its own, shown; `arrive` hands it the rows, `list` finds the list showing them.
struct Shown {
    // Stands for a view with no load to wait out: qWaitFor then returns at once. The makers whose
    // store reports busy put their own check here.
    std::function<bool()> idle = [] { return true; };
    // Sets the store's data directly, with no reply from a server. It reads the fixture's store
    // when called, not when made, so use a Shown before the next maker replaces that store.
    std::function<void()> arrive;
    std::unique_ptr<QWidget> view;
    // Searches the widget tree anew at each call, so it is asked only after the rows have arrived
    // and the event turns have run.
    std::function<RowListView*()> list;
};

class PortalListsTest : public ::testing::Test, public ModelHarness {
protected:
    // Once for the suite is enough, as the look is applied to the application object that all the
    // tests share.
    static void SetUpTestSuite() { Look::apply(*qApp); }
    // Each test starts signed in, by a session cookie in the jar and the flag set by hand, with no
    // sign-in run.
    PortalListsTest() {
        store(sessionCookie());
        model.isAuthenticated.set(true);
    }

public:
    // The makers are public because the case tables call them through a PortalListsTest&. A test
    // body is a class derived from the fixture, and C++ lets it reach protected members only
    // through its own type.
    Shown cabinet(bool payments) {
        account = std::make_unique<NativeAccountStore>(model);
        // Set before the view is built, so that the view opens on this section from its first
        // showing.
        account->section.set(u"account"_s);
        Shown shown;
        shown.view = std::make_unique<NativeAccountView>(*account, views.services, false);
        // `payments` is captured by value: the lambda runs long after this method has returned.
        shown.arrive = [this, payments] {
            if (payments)
                account->payments.set(rows([](int) {
                    return QJsonObject{
                        {"amount", 199}, {"tariff", u"VPN на 30 дней"_s}, {"status", "approved"}};
                }));
            else
                account->subscriptions.set(rows([](int i) {
                    return QJsonObject{{"title", u"Подписка %1"_s.arg(i)}, {"active", true}};
                }));
        };
        // The lambda keeps the widget's own address, not that of `shown`, which is a local. Moving
        // the unique_ptr out to the caller leaves the widget where it is, so the pointer holds for
        // as long as the view does.
        QWidget* view = shown.view.get();
        shown.list = [view, payments] {
            return view->findChild<RowListView*>(payments ? u"paymentRows"_s : u"subscriptionCards"_s);
        };
        return shown;
    }
    Shown storagePlans() {
        views.cloud.section.set(u"storage"_s);
        cloud = std::make_unique<NativeCloudStore>(model, views.cloudStore);
        Shown shown;
        shown.view = std::make_unique<NativeCloudView>(*cloud, views.services);
        shown.idle = [this] { return !cloud->busy(); };
        shown.arrive = [this] { cloud->info.set({{"used", 7}, {"plans", offers(u"gb"_s, u"price"_s)}}); };
        QWidget* view = shown.view.get();
        shown.list = [view] {
            // This list is found by its type, so the search is first narrowed to the storage part;
            // a RowListView elsewhere in the view cannot be taken for it.
            return view->findChild<QWidget*>(u"cloudStorage"_s)->findChild<RowListView*>();
        };
        return shown;
    }
    // The keyboard test passes a smaller count, since it presses a key for each pack.
    Shown aiPacks(int count = rowCount) {
        media = std::make_unique<NativeAIMediaStore>(model, u"images"_s, views.services.ai);
        Shown shown;
        shown.view = std::make_unique<NativeAIMediaView>(*media, views.services);
        shown.idle = [this] { return !media->busy(); };
        shown.arrive = [this, count] {
            media->data.set({{"packs", offers(u"count"_s, u"amount"_s, count)}});
        };
        QWidget* view = shown.view.get();
        shown.list = [view] { return view->findChild<RowListView*>(u"aiMediaPacks"_s); };
        return shown;
    }

    // A picker of the portal's subscriptions in its view: `arrive` hands over subscriptions of these titles,
    // `redraw` draws the view again with nothing changed.
    struct Picker {
        // Owns the view; in each maker the two lambdas keep a plain pointer to it or go through
        // the fixture's store, so they may be called only while this Picker lives.
        std::unique_ptr<QWidget> view;
        std::function<void(const QStringList&)> arrive;
        std::function<void()> redraw;
        QString name;
        qsizetype first = 0; // the entry of the first subscription
    };
    // The title goes into the e-mail field, which is what these two pickers show as an entry. Ids
    // start at 1, so the selection below names the first title, the long one in the test.
    void vpnSubscriptions(const QStringList& titles) {
        QList<VPNSubscription> list;
        list.reserve(titles.size());
        for (qsizetype i = 0; i < titles.size(); ++i) {
            VPNSubscription subscription;
            subscription.id = i + 1;
            subscription.email = titles.at(i);
            subscription.active = subscription.hasConnectionLink = true;
            list << subscription;
        }
        // The list goes in before the selection, so the selected id already names a listed
        // subscription when it is set.
        model.subscriptions.set(list);
        model.selectedSubscriptionID.set(1);
    }
    Picker vpnCard() {
        model.subscriptions.set({}); // those an earlier picker got
        auto* card = new VPNCardView(model);
        return {std::unique_ptr<QWidget>(card),
                [this, card](const QStringList& titles) {
                    vpnSubscriptions(titles);
                    // The card is told to present by hand once the model holds the list; the
                    // cabinet form below needs no such call, as its view takes up the store's
                    // change in the event turns that follow.
                    card->present();
                },
                [card] { card->present(); }, u"subscriptionPicker"_s};
    }
    Picker devicePanel() {
        model.subscriptions.set({});
        auto* panel = new DevicePanel(model, dialogs);
        return {std::unique_ptr<QWidget>(panel),
                [this, panel](const QStringList& titles) {
                    vpnSubscriptions(titles);
                    panel->present();
                },
                [panel] { panel->present(); }, u"subscriptionPicker"_s};
    }
    // This picker has one entry ahead of the subscriptions, hence the 1 at the end: with 100,000
    // titles it holds 100,001 entries, and the first title is entry 1 rather than 0.
    Picker cabinetForm() {
        account = std::make_unique<NativeAccountStore>(model);
        account->section.set(u"account"_s);
        auto* view = new NativeAccountView(*account, views.services, false);
        return {std::unique_ptr<QWidget>(view),
                [this](const QStringList& titles) {
                    QList<NativeAccountStore::Item> list;
                    list.reserve(titles.size());
                    for (qsizetype i = 0; i < titles.size(); ++i)
                        list.append({i + 1, QJsonObject{{"title", titles.at(i)}, {"active", true}}});
                    account->subscriptions.set(list);
                },
                [view] { view->findChild<AccountPage*>(u"accountPage"_s)->present(); }, u"formSubscription"_s,
                1};
    }

protected:
    // Declared before the stores, because the cloud and media stores are built on its services.
    // Members are destroyed in reverse order, so the stores go first and the harness after them.
    HubViewHarness views{*this};
    FakeDialogs dialogs;
    std::unique_ptr<NativeAccountStore> account;
    std::unique_ptr<NativeCloudStore> cloud;
    std::unique_ptr<NativeAIMediaStore> media;
};

// Rests on rowWidget answering null for a row that has no widget, so that counting does not itself
// make rows. Each comparison adds 0 or 1.
qsizetype rowsMade(const RowListView& list) {
    qsizetype made = 0;
    for (qsizetype row = 0; row < list.count(); ++row)
        made += list.rowWidget(row) != nullptr;
    return made;
}

// The list itself, or the scroll area around it, that has somewhere to scroll.
QScrollBar* scrolling(RowListView& list) {
    // Starts at the list and climbs through its parents. An area whose maximum is 0 has nothing to
    // scroll and is passed over, as when a list stands at full height inside a scrolled page. If
    // none scrolls, the result is null, which the caller asserts against.
    for (QWidget* widget = &list; widget; widget = widget->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget);
            area && area->verticalScrollBar()->maximum())
            return area->verticalScrollBar();
    return nullptr;
}

} // namespace

TEST_F(PortalListsTest, LongListsMakeOnlyTheRowsInViewAndScrollToTheLast) {
    const struct {
        const char* what;
        std::function<Shown(PortalListsTest&)> make;
    } cases[] = {
        {"cabinet subscriptions", [](PortalListsTest& t) { return t.cabinet(false); }},
        {"cabinet payments", [](PortalListsTest& t) { return t.cabinet(true); }},
        {"cloud storage plans", [](PortalListsTest& t) { return t.storagePlans(); }},
        {"AI packs", [](PortalListsTest& t) { return t.aiPacks(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Lives inside the loop body, so the view is destroyed before the next case's maker
        // replaces a store in the fixture.
        Shown shown = c.make(*this);
        shown.view->resize(1080, 700);
        shown.view->show();
        ASSERT_TRUE(QTest::qWaitFor(shown.idle, 5000)); // the load of its showing has failed and gone
        // The rows go in only after the view's own load has ended, so a late failure of that load
        // cannot touch the store once they are there.
        shown.arrive();
        runEventTurns();
        RowListView* list = shown.list();
        ASSERT_TRUE(list);
        ASSERT_EQ(list->count(), rowCount);
        EXPECT_LE(rowsMade(*list), rowsMadeAtMost) << "at the top";

        QScrollBar* bar = scrolling(*list);
        ASSERT_TRUE(bar);
        bar->setValue(bar->maximum());
        runEventTurns();
        // The same bound after a jump over the whole length: rows kept from the top count here
        // too, so widgets may not pile up with scrolling.
        EXPECT_LE(rowsMade(*list), rowsMadeAtMost) << "at the end";
        // Rows count from 0, so this is row 1,999, which shows the item numbered 2,000.
        QWidget* last = list->rowWidget(rowCount - 1);
        ASSERT_TRUE(last) << "the last row is made at the end";
        EXPECT_TRUE(last->isVisible());
        // isVisible stays true for a widget scrolled out of sight, so the row's rectangle is also
        // mapped into the view and compared. Touching the window is enough here; standing whole in
        // it is asked only by the keyboard test.
        const QRect window = shown.view->rect();
        EXPECT_TRUE(window.intersects(QRect(last->mapTo(shown.view.get(), QPoint()), last->size())))
            << "and stands in the window";
    }
}

TEST_F(PortalListsTest, APickerOfSubscriptionsFillsInOneGoAndBoundsALongTitle) {
    // Entries added one at a time would send about this many rowsInserted signals where the test
    // allows one.
    constexpr int count = 100'000;
    const QString huge = u"Подписка с очень длинным именем "_s.repeated(160'000); // about 5 MB
    QStringList titles{huge};
    // Starts at 2 because the long title is number 1, which puts "Подписка 2" right after it.
    for (int i = 2; i <= count; ++i)
        titles << u"Подписка %1"_s.arg(i);
    const struct {
        const char* what;
        std::function<Picker(PortalListsTest&)> make;
    } cases[] = {
        {"the VPN card's", [](PortalListsTest& t) { return t.vpnCard(); }},
        {"the device panel's", [](PortalListsTest& t) { return t.devicePanel(); }},
        {"the cabinet form's", [](PortalListsTest& t) { return t.cabinetForm(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Picker shown = c.make(*this);
        shown.view->resize(1080, 700);
        shown.view->show();
        runEventTurns();
        auto* picker = shown.view->findChild<QComboBox*>(shown.name);
        ASSERT_TRUE(picker);
        int inserted = 0, otherwise = 0;
        // The signals are connected after the empty view has settled, so building it is not
        // counted. They hang on the model the picker has now: if the arrival gave it another
        // model, `inserted` would stay 0 and the test would fail.
        QAbstractItemModel* entries = picker->model();
        QObject::connect(entries, &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
        QObject::connect(entries, &QAbstractItemModel::rowsRemoved, [&] { ++otherwise; });
        QObject::connect(entries, &QAbstractItemModel::modelReset, [&] { ++otherwise; });
        QObject::connect(entries, &QAbstractItemModel::dataChanged, [&] { ++otherwise; });

        shown.arrive(titles);
        runEventTurns();
        ASSERT_EQ(picker->count(), shown.first + count);
        EXPECT_EQ(inserted, 1) << "the entries arrive in one go";
        const QString title = picker->itemText(int(shown.first));
        // Plain letters and spaces: the cut falls at the bound itself.
        EXPECT_TRUE(title == huge.left(OutsideText::shownCharacters) + OutsideText::ellipsis)
            << "a long title shows bounded";
        EXPECT_EQ(picker->itemText(int(shown.first) + 1), u"Подписка 2"_s);
        // The bound is counted in average characters of the picker's own font, so it holds
        // whatever font the look sets.
        EXPECT_LE(picker->minimumSizeHint().width(),
                  picker->fontMetrics().averageCharWidth() * OutsidePicker::widest)
            << "neither a long title nor many entries widen the page";

        // Only the redraw is counted from here on. Clearing and refilling the picker would leave
        // the same number of entries, so the count alone could not show it; the signals do.
        inserted = otherwise = 0;
        shown.redraw();
        runEventTurns();
        EXPECT_EQ(inserted + otherwise, 0) << "a redraw of the same entries leaves the picker alone";
        EXPECT_EQ(picker->count(), shown.first + count);
    }
}

TEST_F(PortalListsTest, TabAndArrowsReachEveryAIPack) {
    constexpr int count = 500;
    const struct {
        const char* what;
        Qt::Key key;
    } cases[] = {{"Tab", Qt::Key_Tab}, {"Right", Qt::Key_Right}, {"Down", Qt::Key_Down}};
    for (const auto& [what, key] : cases) {
        SCOPED_TRACE(what);
        Shown shown = aiPacks(count);
        shown.view->resize(1080, 700);
        shown.view->show();
        // Without an active window QApplication::focusWidget() can be null, and the key presses
        // below would have no widget to go to.
        ASSERT_TRUE(QTest::qWaitForWindowActive(shown.view.get()));
        ASSERT_TRUE(QTest::qWaitFor(shown.idle, 5000));
        shown.arrive();
        runEventTurns();
        RowListView* packs = shown.list();
        ASSERT_EQ(packs->count(), count);
        // With all the packs made from the start, the walk would prove little. Fewer widgets than
        // packs means that the keys must also get rows made that did not exist at the first press.
        ASSERT_LT(rowsMade(*packs), count);
        // The packs are checked against the viewport of the grid, the part of the page that shows
        // through, and not against the whole view.
        QWidget* window = shown.view->findChild<RowListView*>(u"aiMediaGrid"_s)->viewport();
        packs->rowWidget(0)->setFocus(Qt::TabFocusReason);
        // Pack 0 has the focus already, so 499 presses follow, each of which must move it by
        // exactly one. The asserts stop at the first miss, since after it every later number would
        // be off as well.
        for (qsizetype pack = 1; pack < count; ++pack) {
            QTest::keyClick(QApplication::focusWidget(), key);
            ASSERT_EQ(packs->rowOf(QApplication::focusWidget()), pack);
            ASSERT_TRUE(wholeInView(*packs->rowWidget(pack), *window))
                << "pack " << pack << " brought into the window";
        }
    }
}
