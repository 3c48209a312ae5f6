// Lists whose rows come from the portal, long, in the views that show them: each makes widgets only for the
// rows near what the window shows, and scrolled to its end shows the last row.
#include "EventTurns.h"
#include "HubViewHarness.h"
#include "Look.h"
#include "NativeAIMediaView.h"
#include "NativeAccountView.h"
#include "NativeCloudView.h"
#include "RowListView.h"

#include <QApplication>
#include <QJsonArray>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int rowCount = 2'000;
constexpr int rowsMadeAtMost = 200;

QList<NativeAccountStore::Item> rows(const std::function<QJsonObject(int)>& row) {
    QList<NativeAccountStore::Item> list;
    for (int i = 1; i <= rowCount; ++i)
        list.append({i, row(i)});
    return list;
}

QJsonArray offers(const QString& first, const QString& second) {
    QJsonArray list;
    for (int i = 1; i <= rowCount; ++i)
        list.append(QJsonObject{{first, 10 * i}, {second, 99 + i}});
    return list;
}

// A view over a store of its own, shown; `arrive` hands it the rows, `list` finds the list showing them.
struct Shown {
    std::function<bool()> idle = [] { return true; };
    std::function<void()> arrive;
    std::unique_ptr<QWidget> view;
    std::function<RowListView*()> list;
};

class PortalListsTest : public ::testing::Test, public ModelHarness {
protected:
    static void SetUpTestSuite() { Look::apply(*qApp); }
    PortalListsTest() {
        store(sessionCookie());
        model.isAuthenticated.set(true);
    }

public:
    Shown cabinet(bool payments) {
        account = std::make_unique<NativeAccountStore>(model);
        account->section.set(u"account"_s);
        Shown shown;
        shown.view = std::make_unique<NativeAccountView>(*account, views.services, false);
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
            return view->findChild<QWidget*>(u"cloudStorage"_s)->findChild<RowListView*>();
        };
        return shown;
    }
    Shown aiPacks() {
        media = std::make_unique<NativeAIMediaStore>(model, u"images"_s, views.services.ai);
        Shown shown;
        shown.view = std::make_unique<NativeAIMediaView>(*media, views.services);
        shown.idle = [this] { return !media->busy(); };
        shown.arrive = [this] { media->data.set({{"packs", offers(u"count"_s, u"amount"_s)}}); };
        QWidget* view = shown.view.get();
        shown.list = [view] { return view->findChild<RowListView*>(u"aiMediaPacks"_s); };
        return shown;
    }

protected:
    HubViewHarness views{*this};
    std::unique_ptr<NativeAccountStore> account;
    std::unique_ptr<NativeCloudStore> cloud;
    std::unique_ptr<NativeAIMediaStore> media;
};

qsizetype rowsMade(const RowListView& list) {
    qsizetype made = 0;
    for (qsizetype row = 0; row < list.count(); ++row)
        made += list.rowWidget(row) != nullptr;
    return made;
}

// The list itself, or the scroll area around it, that has somewhere to scroll.
QScrollBar* scrolling(RowListView& list) {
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
        Shown shown = c.make(*this);
        shown.view->resize(1080, 700);
        shown.view->show();
        ASSERT_TRUE(QTest::qWaitFor(shown.idle, 5000)); // the load of its showing has failed and gone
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
        EXPECT_LE(rowsMade(*list), rowsMadeAtMost) << "at the end";
        QWidget* last = list->rowWidget(rowCount - 1);
        ASSERT_TRUE(last) << "the last row is made at the end";
        EXPECT_TRUE(last->isVisible());
        const QRect window = shown.view->rect();
        EXPECT_TRUE(window.intersects(QRect(last->mapTo(shown.view.get(), QPoint()), last->size())))
            << "and stands in the window";
    }
}
