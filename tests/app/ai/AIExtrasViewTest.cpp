// The memory and purchase sections over the real extras store and model against the fake portal: what
// showing and the model picker load, the draft's limit, the memory cards' buttons, the two confirmations,
// the payment card, plain texts, and pictures.
#include "AIStoreFixture.h"
#include "DesktopDialogs.h"
#include "EventTurns.h"
#include "FittedTextEdit.h"
#include "HubViewHarness.h"
#include "Look.h"
#include "NativeAIExtrasView.h"
#include "NativeAIStore.h"
#include "PlainTexts.h"
#include "ScreenshotCheck.h"
#include "Translation.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Each test drives a real extras store against the fake portal and builds the view on demand. The
// store belongs to the fixture, so it outlives the views that a test deletes and remakes.
class AIExtrasViewTest : public AIStoreTest {
protected:
    static void SetUpTestSuite() { Look::apply(*qApp); }

    // The wait comes before the base teardown, while the store and the window still exist, so that
    // no request of the store is left running when the members are destroyed.
    void TearDown() override {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !extras.busy(); }, 5000));
        AIStoreTest::TearDown();
    }

    // The section's view in a window of its own, at the size the hub leaves it in a 1080 × 700 window.
    NativeAIExtrasView& make(const QString& section) {
        // The section is written before the view is constructed, so the view starts on it and does
        // not have to switch.
        extras.section.set(section);
        view = new NativeAIExtrasView(extras, hub.services);
        // Adding the view to the layout makes it a child of the window, which then owns it. A test
        // may still delete it earlier; Qt then takes it out of the window and the layout.
        frame->addWidget(view);
        window.resize(860, 636);
        return *view;
    }
    NativeAIExtrasView& show(const QString& section) {
        make(section);
        window.show();
        settle();
        return *view;
    }

    // Until the store rests and the redraws and dialogs it asked for have run.
    void settle() {
        // One round is not enough: a finished load queues redraws, and the event turns can open a
        // dialog or start another request, which makes the store busy again. The fixed count keeps
        // a store that never rests from looping here forever.
        for (int turn = 0; turn < 3; ++turn) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !extras.busy(); }, 5000));
            runEventTurns();
        }
    }

    template <typename Widget = QPushButton>
    Widget* child(const QString& name, const QString& in = {}) const {
        // Cards repeat the same object names for their buttons and labels, so a lookup inside one
        // card names the card in `in`. Without it the whole view is searched and the first match
        // is returned.
        const QWidget* parent = in.isEmpty() ? view : view->findChild<QWidget*>(in);
        Widget* found = parent ? parent->findChild<Widget*>(name) : nullptr;
        EXPECT_TRUE(found) << (in + u'/' + name).toStdString();
        return found;
    }
    // Asks whether the widget would be visible if the view were, so the answer also holds before
    // the window is shown.
    bool shown(const QString& name) const { return child<QWidget>(name)->isVisibleTo(view); }
    QString text(const QString& name, const QString& in = {}) const {
        return child<QLabel>(name, in)->text();
    }

    // The model keys the memories were asked for with, in order.
    QStringList memoryModels() const {
        QStringList keys;
        // Each entry is the whole query, such as "model_key=qwen_35_flash", not the bare key.
        for (const FakeRequest& r : portal.server.requests(FakeAI::memoriesPath))
            keys.append(r.url.query());
        return keys;
    }

    // Declared before the store, which takes its services from here during construction.
    HubViewHarness hub{*this};
    FakeDialogs& dialogs = seams.dialogs;
    NativeAIExtrasStore extras{model, hub.services.ai};
    // Declared after the store and so destroyed before it: a view still in the window goes while
    // its store is alive.
    QWidget window;
    QVBoxLayout* frame = new QVBoxLayout(&window);
    // Not an owner. After a test deletes the view this pointer is stale until the next make().
    NativeAIExtrasView* view = nullptr;
};

} // namespace

TEST_F(AIExtrasViewTest, EachShowingLoadsAndSoDoesAnotherModel) {
    make(u"memory"_s);
    // Gives a load queued by the constructor the chance to run, so the empty request log below
    // means something.
    runEventTurns();
    EXPECT_TRUE(portal.server.requests().isEmpty()) << "a view never shown loads nothing";
    window.show();
    settle();
    // The comparison is with the whole list, so a second load on the first showing would fail too.
    EXPECT_EQ(memoryModels(), QStringList{u"model_key=qwen_35_flash"_s});
    EXPECT_EQ(text(u"aiExtrasTitle"_s), u"Память"_s);
    EXPECT_FALSE(shown(u"aiPurchaseSection"_s));
    EXPECT_EQ(text(u"aiMemoryContent"_s, u"aiMemoryCard1"_s), u"Пишу на C++"_s);

    // Hiding and showing the view alone, inside a window that stays open, is what has to trigger
    // the second load.
    view->hide();
    view->show();
    settle();
    EXPECT_EQ(memoryModels().size(), 2) << "showing again loads again";

    // The picker: every model by its own name, the store's one chosen; another loads that model's.
    auto* picker = child<QComboBox>(u"aiExtrasModel"_s);
    EXPECT_EQ(picker->accessibleName(), u"Модель"_s);
    EXPECT_EQ(text(u"aiExtrasModelLabel"_s), u"Модель"_s);
    ASSERT_EQ(picker->count(), int(NativeAIStore::models.size()));
    for (int i = 0; i < picker->count(); ++i)
        EXPECT_EQ(picker->itemText(i), NativeAIStore::models[i].name);
    EXPECT_EQ(picker->currentIndex(), 0);
    // From here the log counts only what the picker causes.
    portal.server.clearLog();
    picker->setCurrentIndex(1);
    // QComboBox emits activated() for a choice by the user and not for setCurrentIndex(), so the
    // test emits it itself.
    emit picker->activated(1);
    settle();
    EXPECT_EQ(extras.model(), NativeAIStore::models[1].id);
    EXPECT_EQ(memoryModels(), QStringList{u"model_key="_s + NativeAIStore::models[1].id});

    // Picking the model already chosen loads nothing more.
    emit picker->activated(1);
    settle();
    // The log was not cleared since the last pick, so the one request is still that pick's.
    EXPECT_EQ(memoryModels().size(), 1);
}

TEST_F(AIExtrasViewTest, WhileBusyTheHeaderAndEveryStoreButtonWait) {
    for (const QString& section : {u"memory"_s, u"purchase"_s}) {
        SCOPED_TRACE(section.toStdString());
        show(section);
        // A payment number brings up the payment card; without it the check button would be hidden
        // and the loop below would skip it.
        extras.payment.set(9300);
        // The portal holds back the answer to a request that this section's load makes, so the
        // store stays busy for as long as the checks need.
        QCoro::Task<> load =
            startHeld(section == u"memory" ? FakeAI::memoriesPath : FakeAI::pricePath(u"subscription"_s),
                      [&] { return extras.load(); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown(u"aiExtrasProgress"_s); }, 5000));
        // Collects the names of controls that are visible and still enabled, so a failure says
        // which one did not wait. All matches are searched because each offer card has its own
        // choose button.
        QStringList enabled;
        for (const QString& name : {u"aiExtrasRefresh"_s, u"aiExtrasModel"_s, u"aiMemoryAdd"_s,
                                    u"aiMemoryButtons"_s, u"aiOfferChoose"_s, u"aiCheckPayment"_s})
            for (const QWidget* control : view->findChildren<QWidget*>(name))
                if (control->isVisibleTo(view) && control->isEnabled())
                    enabled << name;
        EXPECT_EQ(enabled, QStringList());
        EXPECT_TRUE(shown(u"aiExtrasProgress"_s));
        releaseAndFinish(section == u"memory" ? FakeAI::memoriesPath : FakeAI::pricePath(u"subscription"_s),
                         std::move(load));
        settle();
        EXPECT_FALSE(shown(u"aiExtrasProgress"_s));
        EXPECT_TRUE(child(u"aiExtrasRefresh"_s)->isEnabled());
        // The next pass adds a new view to the same window, so the old one has to go first.
        delete view;
        extras.payment.set(0);
    }
}

TEST_F(AIExtrasViewTest, PastingKeepsTheFirstThousandCharactersWithTheCursorInside) {
    // The limit counts characters as a reader sees them, not UTF-16 units. The letter is one unit;
    // the emoji is two code points of two units each, so 1500 pasted copies are 6000 units and the
    // 1000 kept are 4000.
    const struct {
        const char* what;
        QString unit;
    } cases[] = {{"letters", u"я"_s}, {"emoji of two code points", u"👍🏽"_s}};
    show(u"memory"_s);
    auto* field = child<FittedTextEdit>(u"aiMemoryDraft"_s);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        field->clear();
        QApplication::clipboard()->setText(c.unit.repeated(1500));
        field->setFocus();
        field->paste();
        settle();
        EXPECT_EQ(extras.draft(), c.unit.repeated(1000));
        EXPECT_EQ(field->toPlainText(), extras.draft());
        // The cursor position counts UTF-16 units. Pasting 1500 letters puts it at 1500, and after
        // the cut to 1000 it must not point past the end.
        EXPECT_LE(field->textCursor().position(), field->toPlainText().size());
        EXPECT_TRUE(child(u"aiMemoryAdd"_s)->isEnabled());
    }
    // Blanks alone add nothing; clearing the field writes the store's draft too.
    field->selectAll();
    // The typed blank replaces the selected text, and Return then adds a line break, which gives
    // the draft " \n".
    QTest::keyClicks(field, u" "_s);
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_EQ(extras.draft(), u" \n"_s);
    EXPECT_FALSE(child(u"aiMemoryAdd"_s)->isEnabled());
    EXPECT_EQ(field->placeholderText(), u"Что нужно запомнить?"_s);
}

TEST_F(AIExtrasViewTest, AddingSendsTheTrimmedDraftAndClearsTheField) {
    show(u"memory"_s);
    auto* field = child<FittedTextEdit>(u"aiMemoryDraft"_s);
    field->setFocus();
    field->insertPlainText(u"  Люблю кофе "_s); // typed
    // click() does nothing on a disabled button, so the test waits until the typed text has
    // enabled it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return child(u"aiMemoryAdd"_s)->isEnabled(); }, 5000));
    portal.server.clearLog();
    child(u"aiMemoryAdd"_s)->click();
    settle();
    // The two blanks before the text and the one after it are gone from the request.
    EXPECT_EQ(ai.bodies(FakeAI::memoriesPath).front(), (QJsonObject{{"content", "Люблю кофе"}}));
    EXPECT_EQ(field->toPlainText(), u""_s);
    EXPECT_FALSE(child(u"aiMemoryAdd"_s)->isEnabled());
}

TEST_F(AIExtrasViewTest, MemoryCardsToggleEditAndAskBeforeDeleting) {
    show(u"memory"_s);
    // The button names what a click would do, not the present state: the first memory is in use
    // and offers to be left out, the second is the reverse.
    EXPECT_EQ(child(u"aiMemoryToggle"_s, u"aiMemoryCard0"_s)->text(), u"Не учитывать"_s);
    EXPECT_EQ(child(u"aiMemoryToggle"_s, u"aiMemoryCard1"_s)->text(), u"Учитывать"_s);
    EXPECT_EQ(child(u"aiMemoryEdit"_s, u"aiMemoryCard1"_s)->text(), u"Изменить"_s);

    // Each card acts on its own memory.
    child(u"aiMemoryToggle"_s, u"aiMemoryCard1"_s)->click();
    settle();
    // Cards count from 0 and the portal's ids from 1, so card 1 is memory 2. It was off, so the
    // click sends true, and the body carries no other key.
    EXPECT_EQ(ai.bodies(FakeAI::memoryPath(2)), QList<QJsonObject>({{{"enabled", true}}}));
    EXPECT_TRUE(ai.bodies(FakeAI::memoryPath(1)).isEmpty());

    // The answer is queued before the click: button 0 with the new text for the dialog's one
    // field.
    dialogs.answers = {DialogAnswer{0, {}, {u"Меня зовут Анна"_s}}};
    child(u"aiMemoryEdit"_s, u"aiMemoryCard0"_s)->click();
    settle();
    ASSERT_FALSE(dialogs.requests.isEmpty());
    // The dialog opened with the memory's present text in the field.
    EXPECT_EQ(dialogs.requests.back().fields.value(0).text, u"Меня зовут Аня"_s);
    EXPECT_EQ(ai.bodies(FakeAI::memoryPath(1)), QList<QJsonObject>({{{"content", "Меня зовут Анна"}}}));

    // Deleting asks first: only the destructive answer deletes, and every answer stops the waiting at once.
    const struct {
        const char* what;
        int button; // -1: Escape or closing
        qsizetype deletes;
    } cases[] = {{"deleted", 0, 1}, {"cancelled", 1, 0}, {"Escape or closed", -1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        portal.server.clearLog();
        dialogs.requests.clear();
        // The dialog stays open until whileOpen answers it, which lets the test look at the store
        // between the click and the answer.
        dialogs.held = true;
        dialogs.whileOpen = [&] { dialogs.answer(DialogAnswer{c.button, {}, {}}); };
        // The deletion is held at the portal, so the wait below shows that the store drops the
        // pending memory on the answer and not on the portal's reply.
        portal.server.hold(FakeAI::memoryPath(2));
        child(u"aiMemoryDelete"_s, u"aiMemoryCard1"_s)->click();
        // Checked right after the click, with no event turn between: the store already knows which
        // memory is in question.
        EXPECT_EQ(extras.deleting(), (NativeAIExtrasStore::Memory{2, u"Пишу на C++"_s, false}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialogs.open == 0 && !extras.deleting(); }, 5000));
        if (c.deletes > 0) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return portal.server.held(FakeAI::memoryPath(2)) == 1; }, 5000))
                << "the deletion runs after the dialog closed";
        }
        portal.server.release(FakeAI::memoryPath(2));
        settle();
        // The log was cleared at the start of the pass, so the count is this answer's alone: 1 for
        // the destructive button, 0 for the other two.
        EXPECT_EQ(ai.count(FakeAI::memoryPath(2)), c.deletes);
        ASSERT_EQ(dialogs.requests.size(), 1);
        EXPECT_EQ(dialogs.requests.first().message, u"Удалить запись памяти?"_s);
        EXPECT_EQ(dialogs.requests.first().roles.value(0), DialogRequest::Role::Destructive);
    }
}

TEST_F(AIExtrasViewTest, OfferCardsFollowTheStoresPrices) {
    make(u"purchase"_s);
    // The window is still hidden, so these turns must not load prices, and neither offer card has
    // anything to show.
    runEventTurns();
    EXPECT_FALSE(shown(u"aiOfferSubscription"_s) || shown(u"aiOfferTopup"_s))
        << "nothing before the first load";
    EXPECT_FALSE(shown(u"aiPaymentCard"_s));
    EXPECT_FALSE(shown(u"aiMemorySection"_s));

    // Set before the window is shown, because showing starts the load that asks for both prices.
    ai.answer(FakeAI::pricePath(u"topup"_s), QJsonObject{{"ok", false}, {"message", "Нет цены"}}, 500);
    window.show();
    settle();
    EXPECT_EQ(text(u"aiExtrasTitle"_s), u"Запросы и подписка"_s);
    EXPECT_TRUE(shown(u"aiOfferSubscription"_s));
    EXPECT_FALSE(shown(u"aiOfferTopup"_s)) << "a failed top-up shows the subscription alone";
    EXPECT_FALSE(shown(u"aiPaymentCard"_s)) << "no payment card while there is none";
    EXPECT_EQ(text(u"aiOfferTitle"_s, u"aiOfferSubscription"_s), u"Подписка на 30 дней"_s);
    EXPECT_EQ(text(u"aiOfferAmount"_s, u"aiOfferSubscription"_s), u"299 ₽"_s);
    EXPECT_EQ(child(u"aiOfferChoose"_s, u"aiOfferSubscription"_s)->text(), u"Выбрать"_s);
}

TEST_F(AIExtrasViewTest, ThePaymentDialogOpensByItselfAndOnlyConfirmingPays) {
    const struct {
        const char* what;
        int button;
        qsizetype payments;
    } cases[] = {{"cancelled", 1, 0}, {"Escape or closed", -1, 0}, {"confirmed", 0, 1}};
    show(u"purchase"_s);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.requests.clear();
        dialogs.answers = {DialogAnswer{c.button, {}, {}}};
        child(u"aiOfferChoose"_s, u"aiOfferTopup"_s)->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialogs.requests.size() == 1 && !extras.selected(); }, 5000))
            << "the quote the store set opens the dialog, and any answer lets it go";
        settle();
        // The log is not cleared between the cases, so the count runs through them: 0, 0, then 1.
        EXPECT_EQ(ai.count(FakeAI::paymentPath(u"topup"_s)), c.payments);
        const DialogRequest& asked = dialogs.requests.first();
        EXPECT_EQ(asked.message, u"Подтвердите оплату"_s);
        EXPECT_EQ(asked.informativeText, u"100 запросов"_s);
        EXPECT_EQ(asked.buttons.value(0), u"Оплатить 99 ₽"_s);
    }
    // One address for three dialogs: the two refused ones opened nothing.
    EXPECT_EQ(seams.urls.opened, QList<QUrl>{QUrl(u"https://pay.example.com/ai/9300"_s)});

    // The payment card: its number and status, the portal's details, and its own status check.
    EXPECT_TRUE(shown(u"aiPaymentCard"_s));
    EXPECT_EQ(text(u"aiPaymentTitle"_s), u"Заявка №9300 · Ожидает оплаты"_s);
    EXPECT_EQ(text(u"aiPaymentDetails"_s), u""_s) << "the top-up's price came without details";
    EXPECT_FALSE(shown(u"aiPaymentDetails"_s));
    for (const QString& card : {u"aiOfferSubscription"_s, u"aiOfferTopup"_s})
        EXPECT_FALSE(child(u"aiOfferChoose"_s, card)->isEnabled()) << "not while the payment is pending";
    portal.server.clearLog();
    child(u"aiCheckPayment"_s)->click();
    settle();
    EXPECT_EQ(ai.count(FakeAI::paymentPath(u"9300"_s)), 1);
    EXPECT_EQ(text(u"aiPaymentTitle"_s), u"Заявка №9300 · Обрабатывается"_s);
    // A payment being processed blocks a new choice just as one awaiting payment does.
    EXPECT_FALSE(child(u"aiOfferChoose"_s, u"aiOfferSubscription"_s)->isEnabled());

    // The next status check gets this answer, and an approved payment frees the choose buttons
    // again.
    ai.answer(FakeAI::paymentPath(u"9300"_s),
              QJsonObject{{"ok", true}, {"payment", QJsonObject{{"status", "approved"}}}});
    // With a text to show, the details label that was hidden above has to appear.
    extras.paymentDetails.set(u"Оплата картой"_s);
    child(u"aiCheckPayment"_s)->click();
    settle();
    EXPECT_EQ(text(u"aiPaymentTitle"_s), u"Заявка №9300 · Оплачено"_s);
    EXPECT_EQ(text(u"aiPaymentDetails"_s), u"Оплата картой"_s);
    EXPECT_TRUE(child(u"aiOfferChoose"_s, u"aiOfferSubscription"_s)->isEnabled());
}

TEST_F(AIExtrasViewTest, AQuoteReplacedWhileTheDialogIsOpenIsNotPaid) {
    show(u"purchase"_s);
    dialogs.held = true;
    dialogs.whileOpen = [&] {
        // While the top-up dialog is open, the store's quote becomes another one with a new id.
        // The confirmation that follows belongs to the old quote, so it may pay neither.
        extras.selected.set(NativeAIExtrasStore::Quote{QUuid::createUuid(), u"subscription"_s,
                                                       u"qwen_35_flash"_s, 299, u"Подписка на 30 дней"_s});
        dialogs.answer(DialogAnswer{0, {}, {}});
    };
    child(u"aiOfferChoose"_s, u"aiOfferTopup"_s)->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialogs.requests.isEmpty() && dialogs.open == 0; }, 5000));
    // The replacing quote may open a dialog of its own; it is cancelled here, so that a payment
    // counted below could come only from the first answer.
    dialogs.whileOpen = [&] { dialogs.answer(DialogAnswer{1, {}, {}}); };
    settle();
    EXPECT_EQ(ai.count(FakeAI::paymentPath(u"subscription"_s)), 0);
    EXPECT_EQ(ai.count(FakeAI::paymentPath(u"topup"_s)), 0);
}

TEST_F(AIExtrasViewTest, PortalTextsShowLiterally) {
    // Read as rich text, the tags would vanish and x would turn bold; a label that shows the text
    // literally keeps every character.
    const QString markup = u"<b>x</b> R&D"_s;
    ai.answer(FakeAI::memoriesPath,
              QJsonObject{
                  {"ok", true},
                  {"memories", QJsonArray{QJsonObject{{"id", 1}, {"content", markup}, {"enabled", true}}}}});
    ai.answer(FakeAI::pricePath(u"subscription"_s),
              QJsonObject{{"ok", true}, {"amount", 299}, {"title", markup}, {"payment_details", markup}});
    for (const QString& section : {u"memory"_s, u"purchase"_s}) {
        SCOPED_TRACE(section.toStdString());
        show(section);
        // Written straight to the store once the load has settled, to put the same markup into the
        // note as well.
        extras.note.set(markup);
        if (section == u"purchase") {
            extras.payment.set(9300);
            extras.paymentDetails.set(markup);
        }
        settle();
        const QString label = section == u"memory" ? u"aiMemoryContent"_s : u"aiOfferTitle"_s;
        EXPECT_EQ(text(label), markup);
        EXPECT_EQ(text(u"aiExtrasNote"_s), markup);
        EXPECT_EQ(labelsNotPlain(*view), QStringList());
        EXPECT_EQ(ScreenshotCheck::unnamedControls(*view), QStringList());
        delete view;
    }
}

// The view alone at the size the hub leaves it in a 1080 × 700 and a 900 × 600 window, and its two
// confirmations.
TEST_F(AIExtrasViewTest, Pictures) {
    ai.answer(FakeAI::memoriesPath,
              QJsonObject{
                  {"ok", true},
                  {"memories",
                   QJsonArray{QJsonObject{
                                  {"id", 1}, {"content", "Меня зовут Аня, живу в Казани"}, {"enabled", true}},
                              QJsonObject{{"id", 2},
                                          {"content", "Пишу на C++ и Python; отвечай с примерами кода"},
                                          {"enabled", false}},
                              QJsonObject{{"id", 3},
                                          {"content", "Готовлюсь к марафону в мае: напоминай о режиме сна, "
                                                      "питании и восстановлении после длинных тренировок, "
                                                      "когда речь заходит о планах на неделю."},
                                          {"enabled", true}}}}});
    for (const QSize size : {QSize(860, 636), QSize(680, 536)}) {
        // The width tells the two sizes apart here and in the picture's name, for example
        // ai-extras-memory-860.
        SCOPED_TRACE(size.width());
        for (const QString& section : {u"memory"_s, u"purchase"_s}) {
            show(section);
            if (section == u"memory") {
                child<FittedTextEdit>(u"aiMemoryDraft"_s)->insertPlainText(u"Предпочитаю короткие ответы"_s);
            } else {
                extras.payment.set(9300);
                extras.paymentStatus.set(u"processing"_s);
                extras.paymentDetails.set(u"Оплата картой, чек придёт на почту"_s);
                extras.note.set(
                    L(u"Заявка №9300 создана. После оплаты обновите статус."_s)); // as the store writes it
            }
            settle();
            const QString name = u"ai-extras-%1-%2"_s.arg(section).arg(size.width());
            ASSERT_FALSE(ScreenshotCheck::save(window, name, size).isEmpty());
            EXPECT_EQ(ScreenshotCheck::tightTexts(window), QStringList());
            EXPECT_EQ(ScreenshotCheck::unnamedControls(window), QStringList());
            delete view;
            // The store outlives the deleted view, so what this picture wrote is cleared;
            // otherwise the draft, the note and the payment would carry over into the next one.
            extras.draft.set({});
            extras.note.set({});
            extras.payment.set(0);
            extras.paymentStatus.set({});
        }
    }

    // Inside this test the array hides the fixture's fake dialogs. The requests come straight from
    // the routes, with no click and no store involved.
    const std::optional<AIExtrasRoutes::Dialog> dialogs[] = {
        AIExtrasRoutes::deletion(NativeAIExtrasStore::Memory{1, u"Меня зовут Аня"_s, true}),
        AIExtrasRoutes::payment(NativeAIExtrasStore::Quote{
            QUuid::createUuid(), u"subscription"_s, u"qwen_35_flash"_s, 299, u"Подписка на 30 дней"_s}),
    };
    const QString names[] = {u"ai-extras-delete-dialog"_s, u"ai-extras-pay-dialog"_s};
    for (int i = 0; i < 2; ++i) {
        // A real dialog window is built from the request here, since the fake used by the other
        // tests has nothing to draw.
        DesktopDialog shownDialog(dialogs[i]->request);
        ASSERT_FALSE(ScreenshotCheck::save(shownDialog, names[i]).isEmpty());
        EXPECT_EQ(ScreenshotCheck::tightTexts(shownDialog), QStringList());
    }
}
