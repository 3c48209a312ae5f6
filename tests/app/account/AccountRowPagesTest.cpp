// The protection, traffic and sign-in sessions pages over the real store against the fake portal: what
// their buttons do when clicked, how they stand while the store is busy, cards kept by their row across a
// reload, plain texts, and pictures.
#include "AccountCalls.h"
#include "AccountStoreFixture.h"
#include "CabinetSamples.h"
#include "FramePieces.h"
#include "Look.h"
#include "PlainTexts.h"
#include "ProtectionPage.h"
#include "ScreenshotCheck.h"
#include "SessionsPage.h"
#include "TrafficPage.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

using namespace Qt::StringLiterals;

namespace {

class AccountRowPagesTest : public AccountStoreTest {
protected:
    // Runs once before the suite's first test. It dereferences qApp, so a QApplication must exist
    // by then.
    static void SetUpTestSuite() { Look::apply(*qApp); }

    // Performs what `page` hands on, as the cabinet does.
    void performFrom(AccountPage& page) {
        // The page is both sender and context, so the connection ends with it. The lambda uses the
        // fixture's store and model, which outlive a page made inside a test body. Without this
        // connection a click would announce its action and nothing would carry it out.
        QObject::connect(&page, &AccountPage::chosen, &page, [this](const QList<AccountAction>& actions) {
            for (const AccountAction& action : actions)
                AccountCalls::perform(*accountStore, model, action);
        });
    }

    // The section has to be set before load(), which picks its requests by it.
    void loadSection(const QString& section) {
        accountStore->section.set(section);
        finish(accountStore->load());
    }

    // Searches in two steps because button names repeat from card to card while card names carry
    // the row's index. Gives null when the card or the button is missing, so a caller that uses
    // the result directly relies on both being there.
    static QPushButton* button(const QWidget& page, const QString& card, const QString& name) {
        const auto* frame = page.findChild<QWidget*>(card);
        return frame ? frame->findChild<QPushButton*>(name) : nullptr;
    }
};

} // namespace

TEST_F(AccountRowPagesTest, ProtectionButtonsBuyAndSwitchEvenWhileBusy) {
    // The answer is in place before the load, and the page is built after it, so the page starts
    // with the rows already in the store.
    cabinet.answer(FakeCabinet::protectPath, CabinetSamples::protectionReply());
    loadSection(u"protect"_s);
    ProtectionPage page(*accountStore);
    performFrom(page);

    // Nothing bought: ad blocking, then security, each prepared at the price shown.
    const struct {
        // The card is named by the row's position and sid is the subscription's own id: card 0 is
        // subscription 7, card 1 is subscription 9. The amount repeats the number in the title, so
        // a button showing one price and preparing another fails.
        QString card, button, title, kind;
        qint64 sid, amount;
    } buys[] = {
        {u"protectionCard0"_s, u"protectionButton"_s, u"Без рекламы · 99 ₽"_s, u"a"_s, 7, 99},
        {u"protectionCard0"_s, u"securityButton"_s, u"Безопасность · 149 ₽"_s, u"s"_s, 7, 149},
        {u"protectionCard1"_s, u"securityButton"_s, u"Безопасность · 60 ₽"_s, u"s"_s, 9, 60},
    };
    for (const auto& buy : buys) {
        QPushButton* control = button(page, buy.card, buy.button);
        ASSERT_TRUE(control) << buy.title.toStdString();
        EXPECT_EQ(control->text(), buy.title);
        // click() runs its handlers before it returns, so the purchase can be read on the next
        // line without waiting.
        control->click();
        const std::optional<Purchase> purchase = accountStore->purchase();
        ASSERT_TRUE(purchase) << buy.title.toStdString();
        EXPECT_EQ(purchase->sid, buy.sid);
        EXPECT_EQ(purchase->amount, buy.amount);
        EXPECT_EQ(purchase->kind, buy.kind);
        // Cleared so that the next round cannot pass on the purchase left by this one.
        accountStore->purchase.set(std::nullopt);
    }
    // The page has not been shown, so isVisible() would be false whatever the card does.
    // isVisibleTo() asks whether the button would appear if the page did.
    EXPECT_FALSE(button(page, u"protectionCard2"_s, u"securityButton"_s)->isVisibleTo(&page))
        << "security is on already";

    // A bought option switches: one request for that subscription, then the rows again.
    QPushButton* pause = button(page, u"protectionCard1"_s, u"protectionButton"_s);
    // The same button that buys ad blocking on card 0 carries another text here, because
    // subscription 9 already has it.
    EXPECT_EQ(pause->text(), u"Приостановить защиту"_s);
    // The first load also asked for this path. With the log cleared, the count of 1 below stands
    // for the reload after the switch.
    portal.server.clearLog();
    pause->click();
    // The click returns while the requests are still running. Both conditions are needed: the
    // count reaches 1 when the portal receives the reload, and busy ends once the store has dealt
    // with the reply.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !accountStore->busy() && sent(FakeCabinet::protectPath) == 1; }, 5000));
    EXPECT_EQ(cabinet.bodies(FakeCabinet::togglePath), (QList<QJsonObject>{{{"subscription_id", 9}}}));

    // No button waits for the store: it ignores them itself while busy.
    QCoro::Task<> load = startHeld(FakeCabinet::protectPath, [&] { return accountStore->load(); });
    // Brings the page in line with the store while the reply is held, so the check does not depend
    // on the page refreshing by itself.
    page.present();
    for (QPushButton* control : page.findChildren<QPushButton*>())
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    // Lets the held reply go and sees the load through, so the store is free again for the next
    // one.
    releaseAndFinish(FakeCabinet::protectPath, std::move(load));

    // Without prices the buttons show 0 and prepare nothing, so no payment dialog opens.
    cabinet.answer(FakeCabinet::protectPath, CabinetSamples::protectionReply({}));
    finish(accountStore->load());
    page.present();
    // The same three buttons as before, now against empty prices: even the 60 of subscription 9
    // has to turn into 0.
    for (const auto& buy : buys) {
        QPushButton* control = button(page, buy.card, buy.button);
        EXPECT_TRUE(control->text().endsWith(u" · 0 ₽"_s)) << control->text().toStdString();
        control->click();
        // The first loop left the purchase empty, so a value here would come from one of these
        // clicks.
        EXPECT_FALSE(accountStore->purchase()) << buy.title.toStdString();
    }
}

TEST_F(AccountRowPagesTest, SessionButtonsAskAboutTheirOwnSession) {
    cabinet.answer(FakeCabinet::sessionsPath, CabinetSamples::sessionsReply());
    loadSection(u"sessions"_s);
    SessionsPage page(*accountStore);
    performFrom(page);

    // The card of the current session still has the button, or the lookup would give null; it is
    // merely hidden.
    EXPECT_FALSE(button(page, u"sessionCard0"_s, u"endSession"_s)->isVisibleTo(&page)) << "this device";
    EXPECT_EQ(page.findChild<QWidget*>(u"sessionCard0"_s)->findChild<QLabel*>(u"sessionCurrent"_s)->text(),
              u"Это устройство"_s);
    EXPECT_FALSE(
        page.findChild<QWidget*>(u"sessionCard2"_s)->findChild<QLabel*>(u"sessionIP"_s)->isVisibleTo(&page))
        << "no address line without an address";
    // The third card is clicked, so the session left in `ending` must be the third row's and not
    // the first that could be ended.
    button(page, u"sessionCard2"_s, u"endSession"_s)->click();
    ASSERT_TRUE(accountStore->ending());
    EXPECT_EQ(accountStore->ending()->id, u"c4e8b1a92f7d0356"_s);
    accountStore->ending.set(std::nullopt);

    QCoro::Task<> load = startHeld(FakeCabinet::sessionsPath, [&] { return accountStore->load(); });
    page.present();
    // Unlike the protection buttons, these are disabled while the store is busy.
    EXPECT_FALSE(button(page, u"sessionCard1"_s, u"endSession"_s)->isEnabled());
    EXPECT_FALSE(button(page, u"sessionCard2"_s, u"endSession"_s)->isEnabled());
    releaseAndFinish(FakeCabinet::sessionsPath, std::move(load));
    // Presented again after the load, since the buttons were last drawn for a busy store.
    page.present();
    EXPECT_TRUE(button(page, u"sessionCard1"_s, u"endSession"_s)->isEnabled());
}

TEST_F(AccountRowPagesTest, CardsStayWithTheirRowAcrossAReload) {
    cabinet.answer(FakeCabinet::sessionsPath, CabinetSamples::sessionsReply());
    loadSection(u"sessions"_s);
    SessionsPage page(*accountStore);
    performFrom(page);
    // QPointer turns null when its widget is deleted. That tells a card that was kept from a new
    // one built under the same name.
    const QPointer<QWidget> phone = page.findChild<QWidget*>(u"sessionCard1"_s);
    ASSERT_TRUE(phone);

    // A new sign-in comes first: the phone's card moves down with its session.
    QJsonArray rows = CabinetSamples::sessionRows();
    // Putting a row in front moves the others down by one: this device goes from 0 to 1, the phone
    // from 1 to 2.
    rows.prepend(CabinetSamples::sessionRow(u"0d1e2f3a4b5c6d7e"_s, u"Pixel 8"_s, false, 1'765'960'000, {}));
    cabinet.answer(FakeCabinet::sessionsPath, CabinetSamples::sessionsReply(rows));
    finish(accountStore->load());
    page.present();
    ASSERT_TRUE(phone) << "the card kept its widget";
    // The object name follows the position, so the same widget that was sessionCard1 is now
    // sessionCard2.
    EXPECT_EQ(phone->objectName(), u"sessionCard2"_s);
    EXPECT_EQ(phone->findChild<QLabel*>(u"sessionDevice"_s)->text(), u"iPhone 15 · iOS 18.1"_s);
    // The button must act on the row the card shows now. Had it kept index 1 from when it was
    // built, it would pick this device's session.
    phone->findChild<QPushButton*>(u"endSession"_s)->click();
    ASSERT_TRUE(accountStore->ending());
    EXPECT_EQ(accountStore->ending()->id, u"a07c5e19d3b2f846"_s);
    accountStore->ending.set(std::nullopt);
}

TEST_F(AccountRowPagesTest, TabFollowsTheCardsInReadingOrder) {
    cabinet.answer(FakeCabinet::protectPath, CabinetSamples::protectionReply());
    loadSection(u"protect"_s);
    ProtectionPage page(*accountStore);
    page.show();
    QApplication::setActiveWindow(&page);
    QWidget* first = button(page, u"protectionCard0"_s, u"protectionButton"_s);
    QStringList order;
    QWidget* widget = first;
    // The focus chain is a ring that also passes through labels and frames, so the walk picks out
    // visible buttons that accept Tab and stops when it is back at the first. The limit of 10 ends
    // it if buttons keep coming without a return to the start.
    do {
        if (qobject_cast<QPushButton*>(widget) && widget->isVisibleTo(&page) &&
            (widget->focusPolicy() & Qt::TabFocus))
            order << widget->parentWidget()->objectName() + u'/' + widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != first && order.size() < 10);
    // Five entries for three cards: the third card's security button is hidden and so is skipped.
    EXPECT_EQ(order, (QStringList{u"protectionCard0/protectionButton"_s, u"protectionCard0/securityButton"_s,
                                  u"protectionCard1/protectionButton"_s, u"protectionCard1/securityButton"_s,
                                  u"protectionCard2/protectionButton"_s}));
}

TEST_F(AccountRowPagesTest, PortalTextsShowLiterally) {
    // A label left to detect the format itself would take this for rich text and draw a bold x.
    const QString markup = u"<b>x</b>"_s;
    QJsonArray protection = CabinetSamples::protectionRows();
    // Replaces the first row alone; the sample's other rows stay as they are.
    protection[0] = CabinetSamples::protectionRow(7, markup, 0, 0, 0);
    cabinet.answer(FakeCabinet::protectPath,
                   {{"ok", true}, {"subscriptions", protection}, {"prices", CabinetSamples::prices()}});
    cabinet.answer(
        FakeCabinet::trafficPath,
        {{"ok", true}, {"subscriptions", QJsonArray{CabinetSamples::trafficRow(7, markup, 1, 2, 3)}}});
    cabinet.answer(FakeCabinet::sessionsPath, CabinetSamples::sessionsReply({CabinetSamples::sessionRow(
                                                  u"a07c5e19d3b2f846"_s, markup, false, 0, u"<i>ip</i>"_s)}));
    const struct {
        QString section;
        // A factory rather than a finished page, because a page is built after its own section has
        // been loaded.
        std::function<AccountPage*()> make;
        QString label;
    } pages[] = {
        {u"protect"_s, [&] { return new ProtectionPage(*accountStore); }, u"protectionTitle"_s},
        {u"traffic"_s, [&] { return new TrafficPage(*accountStore); }, u"trafficTitle"_s},
        {u"sessions"_s, [&] { return new SessionsPage(*accountStore); }, u"sessionDevice"_s},
    };
    for (const auto& entry : pages) {
        SCOPED_TRACE(entry.section.toStdString());
        loadSection(entry.section);
        std::unique_ptr<AccountPage> page(entry.make());
        page->show();
        // text() gives back what was set, however the label draws it, so this proves that the
        // markup arrived. The check on the next line covers how it is drawn, and takes in the
        // session's address too.
        EXPECT_EQ(page->findChild<QLabel*>(entry.label)->text(), markup);
        EXPECT_EQ(labelsNotPlain(*page), QStringList());
        EXPECT_EQ(ScreenshotCheck::unnamedControls(*page), QStringList());
    }
}

// Each page in the cabinet's column at the widths a 1080- and a 900-point window leave it.
TEST_F(AccountRowPagesTest, Pictures) {
    // The three answers are set up front because each round below loads a different section.
    cabinet.answer(FakeCabinet::protectPath, CabinetSamples::protectionReply());
    cabinet.answer(FakeCabinet::trafficPath, CabinetSamples::trafficReply());
    cabinet.answer(FakeCabinet::sessionsPath, CabinetSamples::sessionsReply());
    const struct {
        QString section;
        std::function<AccountPage*()> make;
    } pages[] = {
        {u"protect"_s, [&] { return new ProtectionPage(*accountStore); }},
        {u"traffic"_s, [&] { return new TrafficPage(*accountStore); }},
        {u"sessions"_s, [&] { return new SessionsPage(*accountStore); }},
    };
    for (const auto& entry : pages) {
        SCOPED_TRACE(entry.section.toStdString());
        loadSection(entry.section);
        for (const QSize size : {QSize(780, 600), QSize(600, 520)}) {
            // A new page for each size, so nothing laid out for the wide picture carries over to
            // the narrow one.
            AccountPage* page = entry.make();
            std::unique_ptr<QScrollArea> column(FramePieces::column(u"cabinetColumn"_s, page, 900));
            // Section and width together keep the six names apart, for example cabinet-protect-780
            // and cabinet-protect-600.
            const QString name = u"cabinet-%1-%2"_s.arg(entry.section).arg(size.width());
            // An empty result means that no picture was saved, and ends the test there.
            ASSERT_FALSE(ScreenshotCheck::save(*column, name, size).isEmpty());
            EXPECT_EQ(ScreenshotCheck::tightTexts(*column), QStringList());
            EXPECT_EQ(ScreenshotCheck::unnamedControls(*column), QStringList());
        }
    }
}
