// The cabinet's account page over the real store loaded from the fake portal: the form's pickers write the
// store only when the user picks, the cards' buttons price and choose, rows a reload changed, the tab
// order, plain text, and pictures of the page alone.
#include "AccountSubscriptionsPage.h"

#include "AccountCalls.h"
#include "AccountStoreFixture.h"
#include "CabinetSamples.h"
#include "FramePieces.h"
#include "Look.h"
#include "NamedChild.h"
#include "OutsideTextLabel.h"
#include "PlainTexts.h"
#include "RowListView.h"
#include "ScreenshotCheck.h"
#include "ViewRedraw.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

using namespace Qt::StringLiterals;

namespace {

class AccountPageTest : public AccountStoreTest {
protected:
    static void SetUpTestSuite() { Look::apply(*qApp); }

    // The store loaded with the sample subscriptions, plans and payments, or these rows in their place.
    void loadSamples(const QJsonArray& subscriptions = CabinetSamples::subscriptionRows(),
                     const QJsonArray& payments = CabinetSamples::paymentRows()) {
        cabinet.answer(FakeCabinet::overviewPath,
                       QJsonObject{{"ok", true}, {"subscriptions", subscriptions}, {"payments", payments}});
        cabinet.answer(FakeCabinet::plansPath,
                       QJsonObject{{"ok", true}, {"plans", CabinetSamples::planRows()}});
        finish(accountStore->load());
        ASSERT_EQ(accountStore->subscriptions().size(), subscriptions.size());
    }
};

// The page as the cabinet holds it: redrawn after every change of the store, its actions performed by the
// cabinet's dispatcher and the shell's recorded.
struct ShownPage {
    ShownPage(NativeAccountStore& store, VelmoraModel& model)
        : page(store) {
        new ViewRedraw(page, [this] { page.present(); }, {&store});
        QObject::connect(&page, &AccountPage::chosen, &page,
                         [this, &store, &model](const QList<AccountAction>& actions) {
                             for (const AccountAction& action : actions) {
                                 if (action.kind == AccountCall::Shell)
                                     shell << action.shell;
                                 else
                                     AccountCalls::perform(store, model, action);
                             }
                         });
        page.resize(760, 1000);
    }
    template <class T = QWidget>
    T* find(const QString& name) const {
        return namedChild<T>(page, name);
    }
    bool shown(const QString& name) const { return find(name)->isVisibleTo(&page); }
    // Waits for the redraw that the store's changes so far bring. The store's notice and the redraw it
    // asks for each take a turn of the event loop: both have run once a marker queued behind each has.
    void redrawn() {
        for (int turn = 0; turn < 2; ++turn) {
            bool reached = false;
            QMetaObject::invokeMethod(
                &page, [&reached] { reached = true; }, Qt::QueuedConnection);
            EXPECT_TRUE(QTest::qWaitFor([&] { return reached; }, 2000));
        }
    }
    // The user picks entry `index` of a picker.
    void pick(const QString& name, int index) {
        auto* box = find<QComboBox>(name);
        box->setCurrentIndex(index);
        emit box->activated(index);
        redrawn();
    }
    QStringList entries(const QString& name) const {
        QStringList list;
        auto* box = find<QComboBox>(name);
        for (int i = 0; i < box->count(); ++i)
            list << box->itemText(i);
        return list;
    }
    QWidget* card(qsizetype index) const {
        return page.findChild<RowListView*>(u"subscriptionCards"_s)->rowWidget(index);
    }

    AccountSubscriptionsPage page;
    QList<ShellAction> shell;
};

} // namespace

TEST_F(AccountPageTest, TheFormWritesOnlyWhatTheUserPicks) {
    accountStore->days.set(45); // a term no plan offers
    // Shown before the section loads, as the cabinet is: the entries arrive under the user's eyes.
    ShownPage shown(*accountStore, model);
    loadSamples();
    shown.redrawn();

    EXPECT_EQ(shown.entries(u"formSubscription"_s),
              (QStringList{u"Новая подписка"_s, u"Дом · 5 устройств"_s, u"work-laptop@example.com"_s}))
        << "the shared subscription is not offered";
    EXPECT_EQ(shown.find<QComboBox>(u"formSubscription"_s)->currentIndex(), 0);
    EXPECT_EQ(shown.entries(u"formDays"_s).size(), 3);
    EXPECT_EQ(shown.find<QComboBox>(u"formDays"_s)->currentIndex(), -1) << "no entry holds 45 days";
    EXPECT_EQ(accountStore->days(), 45) << "showing the store writes nothing back";

    // Busy: the pickers stay usable, only the pricing stops.
    accountStore->busy.set(true);
    shown.redrawn();
    for (const QString& name :
         {u"formSubscription"_s, u"formDays"_s, u"formRouter"_s, u"goToVPN"_s, u"extendSubscription"_s})
        EXPECT_TRUE(shown.find(name)->isEnabled()) << name.toStdString();
    EXPECT_FALSE(shown.find(u"quote"_s)->isEnabled());
    accountStore->busy.set(false);
    shown.redrawn();
    EXPECT_TRUE(shown.find(u"quote"_s)->isEnabled());
    EXPECT_EQ(shown.find<QComboBox>(u"formDays"_s)->currentIndex(), -1);
    EXPECT_EQ(accountStore->days(), 45) << "nor does drawing it again";

    shown.pick(u"formDays"_s, 1);
    EXPECT_EQ(accountStore->days(), 90);
    EXPECT_TRUE(shown.shown(u"formRouter"_s));
    EXPECT_FALSE(shown.shown(u"formCountry"_s)) << "no country without a router";
    shown.find<QCheckBox>(u"formRouter"_s)->click();
    shown.redrawn();
    EXPECT_TRUE(accountStore->router());
    EXPECT_TRUE(shown.shown(u"formCountry"_s));
    EXPECT_EQ(shown.entries(u"formCountry"_s), (QStringList{u"Нидерланды"_s, u"Германия"_s}));
    shown.pick(u"formCountry"_s, 1);
    EXPECT_EQ(accountStore->routerCountry(), 20);

    // An existing subscription hides the router's choices and keeps them.
    shown.pick(u"formSubscription"_s, 1);
    EXPECT_EQ(accountStore->selectedSubscription(), 7);
    EXPECT_FALSE(shown.shown(u"formRouter"_s));
    EXPECT_FALSE(shown.shown(u"formCountry"_s));
    EXPECT_TRUE(accountStore->router());
    EXPECT_EQ(accountStore->routerCountry(), 20);

    // Back to a new one: priced from the plan's router price, nothing sent.
    shown.pick(u"formSubscription"_s, 0);
    EXPECT_TRUE(shown.find<QCheckBox>(u"formRouter"_s)->isChecked());
    shown.find<QPushButton>(u"quote"_s)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return accountStore->purchase().has_value(); }, 5000));
    const NativeAccountStore::Purchase made = *accountStore->purchase();
    EXPECT_EQ(made, (NativeAccountStore::Purchase{made.id, 0, 90, 1199, u"3 месяца"_s, true, 20, {}}));
}

TEST_F(AccountPageTest, TheCardsExtendAndGoToTheVPN) {
    loadSamples();
    accountStore->days.set(30);
    ShownPage shown(*accountStore, model);
    ASSERT_EQ(shown.page.findChild<RowListView*>(u"subscriptionCards"_s)->count(), 3);
    QWidget* shared = shown.find(u"subscriptionCard12"_s);
    EXPECT_EQ(shown.card(1), shared) << "in the portal's order";
    EXPECT_EQ(namedChild<QLabel>(*shared, u"subscriptionName"_s)->text(), u"👥 Семья · от Ивана"_s);
    EXPECT_FALSE(namedChild<QWidget>(*shared, u"extendSubscription"_s)->isVisibleTo(shared));
    EXPECT_EQ(namedChild<QLabel>(*shown.card(2), u"subscriptionName"_s)->text(),
              u"work-laptop@example.com"_s);
    EXPECT_EQ(namedChild<QLabel>(*shown.card(2), u"subscriptionState"_s)->text(), u"Подписка неактивна"_s);
    EXPECT_EQ(namedChild<QLabel>(*shown.card(2), u"subscriptionExpiry"_s)->text(),
              u"Без ограничения срока"_s);

    // "Продлить" makes the card's subscription the form's and prices its extension for the form's term.
    namedChild<QPushButton>(*shown.card(2), u"extendSubscription"_s)->click();
    EXPECT_EQ(accountStore->selectedSubscription(), 19);
    ASSERT_TRUE(QTest::qWaitFor([&] { return accountStore->purchase().has_value(); }, 5000));
    EXPECT_EQ(accountStore->purchase()->sid, 19);
    EXPECT_EQ(accountStore->purchase()->amount, 300);
    shown.redrawn();
    EXPECT_EQ(shown.find<QComboBox>(u"formSubscription"_s)->currentIndex(), 2);

    // While something runs, "Продлить" still sets the form; its pricing is dropped.
    accountStore->purchase.set(std::nullopt);
    accountStore->busy.set(true);
    namedChild<QPushButton>(*shown.find(u"subscriptionCard7"_s), u"extendSubscription"_s)->click();
    EXPECT_EQ(accountStore->selectedSubscription(), 7);
    accountStore->busy.set(false);
    shown.redrawn();
    EXPECT_EQ(sent(FakeCabinet::quotePath(7)), 0);
    EXPECT_FALSE(accountStore->purchase());

    // "Перейти к VPN" goes home, also for a shared subscription.
    namedChild<QPushButton>(*shared, u"goToVPN"_s)->click();
    EXPECT_EQ(shown.shell, (QList<ShellAction>{ShellAction::selectTab(0)}));
}

TEST_F(AccountPageTest, RowsChangedByAReloadShowInTheCardsThePickerAndThePayments) {
    loadSamples();
    ShownPage shown(*accountStore, model);
    // Redraws of the rows shown, as every action brings.
    for (const bool busy : {true, false}) {
        accountStore->busy.set(busy);
        shown.redrawn();
    }
    const auto text = [](QWidget* row, const QString& name) {
        return namedChild<QLabel>(*row, name)->text();
    };
    const QString approved = text(shown.find(u"payment10452"_s), u"paymentStatus"_s);
    ASSERT_NE(text(shown.find(u"payment10511"_s), u"paymentStatus"_s), approved);

    // The first subscription renamed, the last one now shared, a payment approved.
    QJsonArray subscriptions = CabinetSamples::subscriptionRows();
    QJsonObject renamed = subscriptions[0].toObject();
    renamed.insert(u"title"_s, u"Дача"_s);
    subscriptions[0] = renamed;
    QJsonObject shared = subscriptions[2].toObject();
    shared.insert(u"shared"_s, true);
    subscriptions[2] = shared;
    QJsonArray payments = CabinetSamples::paymentRows();
    QJsonObject paid = payments[1].toObject();
    paid.insert(u"status"_s, u"approved"_s);
    payments[1] = paid;
    loadSamples(subscriptions, payments);
    shown.redrawn();
    EXPECT_EQ(text(shown.card(0), u"subscriptionName"_s), u"Дача"_s);
    EXPECT_FALSE(namedChild<QWidget>(*shown.card(2), u"extendSubscription"_s)->isVisibleTo(shown.card(2)));
    EXPECT_EQ(shown.entries(u"formSubscription"_s), (QStringList{u"Новая подписка"_s, u"Дача"_s}));
    EXPECT_EQ(text(shown.find(u"payment10511"_s), u"paymentStatus"_s), approved);
}

TEST_F(AccountPageTest, TabOrderFollowsTheReading) {
    loadSamples();
    accountStore->router.set(true);
    ShownPage shown(*accountStore, model);
    shown.page.show();
    QCoreApplication::processEvents();
    QStringList order;
    QWidget* widget = shown.find(u"goToVPN"_s);
    for (int i = 0; i < 40 && widget && order.size() < 10; ++i, widget = widget->nextInFocusChain()) {
        if (widget->isVisible() && widget->focusPolicy() & Qt::TabFocus && widget->isEnabled() &&
            !qobject_cast<RowListView*>(widget))
            order << widget->objectName();
    }
    EXPECT_EQ(order, (QStringList{u"goToVPN"_s, u"extendSubscription"_s, u"goToVPN"_s, u"goToVPN"_s,
                                  u"extendSubscription"_s, u"formSubscription"_s, u"formDays"_s,
                                  u"formRouter"_s, u"formCountry"_s, u"quote"_s}));
}

TEST_F(AccountPageTest, PicturesAndPlainText) {
    // Besides the samples, markup and long names: the page keeps its width, the long texts wrap.
    QJsonArray subscriptions = CabinetSamples::subscriptionRows();
    subscriptions.append(QJsonObject{
        {"id", 31},
        {"title", "Офис на Садовой — 12 устройств, общий доступ для бухгалтерии, склада и отдела продаж"},
        {"active", true},
        {"expiresAt", 1'790'000'000}});
    QJsonArray payments = CabinetSamples::paymentRows();
    payments.append(QJsonObject{{"id", 9902},
                                {"amount", 99},
                                {"tariff", "<b>R&D</b> — годовой тариф для отдела исследований с роутером"},
                                {"status", "refunded"}});
    loadSamples(subscriptions, payments);
    accountStore->router.set(true);
    accountStore->days.set(365);
    ShownPage shown(*accountStore, model);
    EXPECT_EQ(labelsNotPlain(shown.page), QStringList());
    auto* tariff =
        shown.page.findChild<QWidget*>(u"payment9902"_s)->findChild<OutsideTextLabel*>(u"paymentTariff"_s);
    EXPECT_EQ(tariff->toPlainText(), u"<b>R&D</b> — годовой тариф для отдела исследований с роутером"_s);

    // The page as the cabinet's scroll column holds it, at the widths of the usual windows.
    QScrollArea* column = FramePieces::column(u"accountColumn"_s, &shown.page, 900);
    for (const auto& [name, width] :
         {std::pair{u"account-page"_s, 800}, std::pair{u"account-page-narrow"_s, 620}}) {
        ASSERT_FALSE(ScreenshotCheck::save(*column, name, QSize(width, 1080)).isEmpty());
        EXPECT_EQ(ScreenshotCheck::tightTexts(*column), QStringList()) << width;
        EXPECT_EQ(ScreenshotCheck::unnamedControls(*column), QStringList()) << width;
        EXPECT_LE(shown.page.width(), width) << "no sideways scrolling";
    }
    shown.page.setParent(nullptr); // the page is the test's, not the column's
    delete column;

    // An account without anything yet: no cards, a form that prices nothing, an empty payments card.
    accountStore->subscriptions.set({});
    accountStore->offers.set({});
    accountStore->payments.set({});
    shown.redrawn();
    EXPECT_FALSE(shown.shown(u"subscriptionCards"_s));
    EXPECT_EQ(shown.entries(u"formDays"_s), QStringList());
    EXPECT_FALSE(shown.find(u"quote"_s)->isEnabled());
    shown.page.resize(760, 500);
    ASSERT_FALSE(ScreenshotCheck::save(shown.page, u"account-page-empty"_s).isEmpty());
    EXPECT_EQ(ScreenshotCheck::tightTexts(shown.page), QStringList());
}
