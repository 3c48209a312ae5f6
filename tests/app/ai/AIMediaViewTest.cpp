// The image and video sections: what their presenter shows for a table of store states, then the view over
// the real media store and model against the fake portal: the controls while busy, the format picker, the
// pack confirmation, the poll for unfinished results, thumbnails asked only for cards in view, the
// preview's file on every way out, and pictures.
#include "AIMediaCalls.h"
#include "AIMediaRoutes.h"
#include "AIMediaStoreFixture.h"
#include "DemoAI.h"
#include "DesktopDialogs.h"
#include "EventTurns.h"
#include "FittedTextEdit.h"
#include "HubViewHarness.h"
#include "Look.h"
#include "NativeAIMediaView.h"
#include "PlainTexts.h"
#include "PreviewOpener.h"
#include "RowListView.h"
#include "ScreenshotCheck.h"
#include "Translation.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using AIMediaRoutes::Input;

// An undefined status leaves the key out altogether, which is not the same as sending null, and an
// empty error leaves out "error". The tables below use this to tell a missing field from one that
// is present.
QJsonObject result(qint64 id, const QJsonValue& status, const QString& error = {}) {
    QJsonObject value{{"id", id}, {"prompt", u"Кот в шляпе"_s}};
    if (!status.isUndefined())
        value.insert("status", status);
    if (!error.isEmpty())
        value.insert("error", error);
    return value;
}

TEST(AIMediaRoutes, GenerateNeedsThreeCharactersAfterTrimmingAndRest) {
    // Length is counted in characters as a reader sees them, not in UTF-16 units. "😀😀😀" is six
    // units but three characters and passes, while "  ab  " is six units that trim to two and
    // fails. The line separator U+2028 has to be trimmed like a space. The last row repeats a good
    // prompt with busy set, so busy alone must switch the button off.
    const struct {
        QString prompt;
        bool busy;
        bool enabled;
    } cases[] = {
        {u"  ab  "_s, false, false},
        {u"abc"_s, false, true},
        {u"\n ab\u2028"_s, false, false},
        {u"😀😀😀"_s, false, true},
        {u"👍🏽👍🏽"_s, false, false}, // four code points, two characters
        {u"abc"_s, true, false},
    };
    for (const QString& kind : {u"images"_s, u"videos"_s})
        for (const auto& c : cases) {
            SCOPED_TRACE((kind + u' ' + c.prompt).toStdString());
            Input input;
            input.kind = kind;
            input.prompt = c.prompt;
            input.busy = c.busy;
            EXPECT_EQ(AIMediaRoutes::media(input).generateEnabled, c.enabled);
        }
}

TEST(AIMediaRoutes, CardStatusIsTheSameInBothSections) {
    // A result without a status counts as done, so its card shows no status text. A failed one
    // shows the portal's error as it came, tags included, and falls back to a fixed text when
    // there is no error. The texts speak of a video in both sections; the kind changes only
    // whether the card is a picture.
    const struct {
        const char* what;
        QJsonObject value;
        bool done;
        QString status;
    } cases[] = {
        {"done", result(1, u"done"_s), true, {}},
        {"no status", result(1, QJsonValue::Undefined), true, {}},
        {"processing", result(1, u"processing"_s), false, u"Видео готовится…"_s},
        {"failed with an error", result(1, u"failed"_s, u"<b>Отклонено</b>"_s), false, u"<b>Отклонено</b>"_s},
        {"failed without", result(1, u"failed"_s), false, u"Не удалось создать видео"_s},
    };
    for (const QString& kind : {u"images"_s, u"videos"_s})
        for (const auto& c : cases) {
            SCOPED_TRACE(kind.toStdString() + ' ' + c.what);
            Input input;
            input.kind = kind;
            input.recent = {{1, c.value}};
            const AIMediaRoutes::Card card = AIMediaRoutes::media(input).cards.value(0);
            EXPECT_EQ(card.done, c.done);
            // The table holds the Russian texts and L turns them into the interface's language, so
            // the expectation does not depend on which one is set.
            EXPECT_EQ(card.status, c.done ? QString() : L(c.status));
            EXPECT_EQ(card.picture, kind == u"images");
        }
}

// In the interface's language: run again in English with the pictures.
TEST(AIMediaRoutesPicture, HeaderAndPackTitlesPerSection) {
    // One run checks one language: the flag picks the expected strings, and the presenter must
    // follow the same setting.
    const bool english = I18n::english();
    const struct {
        QString kind;
        QString balance;
        QString pack;
        QString pay;
    } cases[] = {
        {u"images"_s, english ? u"Balance: 7"_s : u"Баланс: 7"_s,
         english ? u"＋ 10 images · 149 ₽"_s : u"＋ 10 изображений · 149 ₽"_s,
         english ? u"Pay 149 ₽"_s : u"Оплатить 149 ₽"_s},
        {u"videos"_s, english ? u"Balance: 7 s"_s : u"Баланс: 7 сек"_s,
         english ? u"＋ 10 s · 149 ₽"_s : u"＋ 10 сек · 149 ₽"_s,
         english ? u"Pay 149 ₽"_s : u"Оплатить 149 ₽"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind.toStdString());
        Input input;
        input.kind = c.kind;
        // The same balance reads as a bare number for images and as seconds for videos, so 7
        // becomes "7" in one header and "7 сек" in the other.
        input.balance = 7;
        input.packs = {{10, 149}};
        const AIMediaRoutes::Media shown = AIMediaRoutes::media(input);
        EXPECT_EQ(shown.balance, c.balance);
        ASSERT_EQ(shown.packs.size(), 1);
        EXPECT_EQ(shown.packs.first().title, c.pack);
        // Button 0 is the one that pays. The dialog test further down relies on this index when it
        // answers 0 to confirm.
        EXPECT_EQ(AIMediaRoutes::purchase(NativeAIMediaStore::Pack{10, 149})->request.buttons.value(0),
                  c.pay);
    }
}

// A reload between drawing the pack buttons and a click may reorder the packs, drop one or change a price:
// a button still puts up the pack it showed, whose price the confirmation then names.
using AIMediaPackButtons = AIMediaStoreTest;
TEST_F(AIMediaPackButtons, AButtonAsksForThePackItShowedWhateverTheReloadDid) {
    // The buttons are built from the first load and pressed after the second. Were a button to
    // carry only its position, button 0 in the "reordered" case would select the pack of 50 for
    // 590 instead of the 10 for 149 it showed. In "the first gone" it must still select the pack
    // of 10, though the store no longer lists it.
    const QJsonObject cheap{{"count", 10}, {"amount", 149}}, dear{{"count", 50}, {"amount", 590}};
    NativeAIMediaStore& store = fresh(images);
    const struct {
        const char* what;
        QJsonArray reloaded;
    } cases[] = {
        {"reordered", QJsonArray{dear, cheap}},
        {"the first gone", QJsonArray{dear}},
        {"a new price", QJsonArray{QJsonObject{{"count", 10}, {"amount", 199}}, dear}},
    };
    for (const auto& c : cases) {
        // Each case starts again from the original two packs, so it does not inherit the list the
        // case before it reloaded.
        answerSection(images, u"packs"_s, QJsonArray{cheap, dear});
        finish(store.load());
        // Copies taken before the reload: what the buttons showed, to compare with what they
        // select afterwards.
        const QList<Pack> drawn = store.packs();
        const QList<AIMediaRoutes::PackButton> buttons =
            AIMediaRoutes::media(AIMediaRoutes::inputOf(store)).packs.toList();
        ASSERT_EQ(buttons.size(), 2);
        answerSection(images, u"packs"_s, c.reloaded);
        finish(store.load());
        for (qsizetype button = 0; button < buttons.size(); ++button) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(button));
            AIMediaCalls::perform(store, buttons.at(button).choose);
            EXPECT_EQ(store.selectedPack(), drawn.at(button));
            // The next button starts with no pack selected, so a choice left over from this one
            // cannot be taken for its own.
            store.selectedPack.set(std::nullopt);
        }
    }
}

class AIMediaViewTest : public AIMediaStoreTest {
protected:
    // The look is set on the application once, before the first view is built, so the sizes and
    // pictures checked below are those of the styled widgets.
    static void SetUpTestSuite() { Look::apply(*qApp); }

    void TearDown() override {
        // The view goes before the base's closing waits and checks. Tests often delete it
        // themselves; the guarded pointer then reads null, and deleting null does nothing.
        delete view;
        AIMediaStoreTest::TearDown();
    }

    // The section's view in a window of its own, at the size the hub leaves it in a 1080 × 700 window.
    NativeAIMediaView& show(const QString& kind) {
        // A store already made for this kind is kept, so showing the section again continues with
        // the same results and preview. Another kind gets a fresh store, which drops the prompt
        // and photo set on the old one. Answers the portal should give to the first load must
        // therefore be set before this call.
        if (!media || media->kind != kind)
            fresh(kind);
        // Assigning the pointer does not delete the view it held. A test that shows a second
        // section deletes the first view beforehand, or both would stand in the frame.
        view = new NativeAIMediaView(*media, hub.services);
        frame->addWidget(view);
        window.resize(860, 636);
        window.show();
        settle();
        return *view;
    }
    void settle() {
        // One wait is not enough: the events handled after a busy spell can start another one, so
        // waiting and event turns alternate three times. A store that stays busy for five seconds
        // fails the test here.
        for (int turn = 0; turn < 3; ++turn) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !media->busy(); }, 5000));
            runEventTurns();
        }
    }
    template <typename Widget = QPushButton>
    Widget* child(const QString& name) const {
        // The search goes through all descendants and gives one match. For names that repeat on
        // the cards, such as the open and save buttons, the tests look up the card first and
        // search inside it.
        Widget* found = view->findChild<Widget*>(name);
        EXPECT_TRUE(found) << name.toStdString();
        return found;
    }
    // This asks whether the widget would show if the view did, so a hidden or minimised window
    // does not change the answer.
    bool shown(const QString& name) const { return child<QWidget>(name)->isVisibleTo(view); }
    // Opens the first result's preview and waits for its sheet; the file it shows.
    QString openPreview() {
        QPushButton* open =
            view->findChild<QWidget*>(u"aiMediaCard0"_s)->findChild<QPushButton*>(u"aiMediaOpen"_s);
        open->click();
        // The sheet does not stand ready when the click returns, hence the wait. Without a preview
        // the file name comes back empty, and the callers' check that the file exists then fails.
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->previewOpener().sheet() != nullptr; }, 5000));
        return media->preview() ? media->preview()->file : QString();
    }

    HubViewHarness hub{*this};
    FakeDialogs& dialogs = seams.dialogs;
    QWidget window;
    // The layout is a child of the window, which deletes it. It has to be declared after the
    // window, because members are initialised in the order they are declared.
    QVBoxLayout* frame = new QVBoxLayout(&window);
    QPointer<NativeAIMediaView> view;
};

TEST_F(AIMediaViewTest, WhileBusyEveryControlWaits) {
    for (const QString& kind : {u"images"_s, u"videos"_s}) {
        SCOPED_TRACE(kind.toStdString());
        show(kind);
        // Both values are needed for the idle half: the prompt has eleven characters, enough to
        // enable generating, and a photo makes its remove button appear.
        media->prompt.set(u"Кот в шляпе"_s);
        media->photo.set(u"data:image/jpeg;base64,AA=="_s);
        const QStringList controls = {u"aiMediaRefresh"_s,    u"aiMediaPrompt"_s, u"aiMediaPickerRow"_s,
                                      u"aiMediaGenerate"_s,   u"aiMediaPack0"_s,  u"aiMediaPack1"_s,
                                      u"aiMediaCardButtons"_s};
        for (const bool busy : {true, false}) {
            SCOPED_TRACE(busy);
            // Busy is set by hand with no request behind it, so it holds until the next pass
            // clears it. That is why only event turns follow: settle() would wait for busy to end
            // and fail after five seconds.
            media->busy.set(busy);
            runEventTurns();
            QStringList enabled;
            for (const QString& name : controls)
                for (const QWidget* control : view->findChildren<QWidget*>(name))
                    if (control->isVisibleTo(view) && control->isEnabled())
                        enabled << name;
            // A name is added once for each visible, enabled widget that bears it. Equality
            // therefore asks for exactly one such widget per name when idle, and for none at all
            // when busy.
            EXPECT_EQ(enabled, busy ? QStringList() : controls);
            EXPECT_EQ(shown(u"aiMediaProgress"_s), busy);
            if (kind == u"videos") { // the photo buttons stand in the disabled row
                EXPECT_EQ(child(u"aiMediaRemovePhoto"_s)->isEnabledTo(&window), !busy);
            }
        }
        media->photo.set(std::nullopt);
        delete view;
    }
}

TEST_F(AIMediaViewTest, HeaderPhotoButtonsAndCardButtons) {
    show(u"videos"_s);
    EXPECT_EQ(child<QLabel>(u"aiMediaBalance"_s)->text(), u"Баланс: 7 сек"_s);
    EXPECT_EQ(child<QLabel>(u"aiMediaTitle"_s)->text(), u"Видео"_s);
    EXPECT_EQ(child(u"aiMediaPhoto"_s)->text(), u"Добавить фотографию"_s);
    EXPECT_FALSE(shown(u"aiMediaRemovePhoto"_s));
    // The click must reach the file chooser once. The photo itself is then set directly on the
    // store, so the changed button text comes from the store's state and not from the chooser's
    // answer.
    child(u"aiMediaPhoto"_s)->click();
    EXPECT_EQ(files.asked, 1) << "the photo is chosen by the store";
    media->photo.set(u"data:image/jpeg;base64,AA=="_s);
    runEventTurns();
    EXPECT_EQ(child(u"aiMediaPhoto"_s)->text(), u"Заменить фотографию"_s);
    child(u"aiMediaRemovePhoto"_s)->click();
    EXPECT_FALSE(media->photo());
    runEventTurns();
    EXPECT_FALSE(shown(u"aiMediaRemovePhoto"_s));
    // The second entry of the videos picker is a length in seconds, where the images picker lists
    // formats.
    EXPECT_EQ(child<QComboBox>(u"aiMediaPicker"_s)->itemText(1), u"10 сек"_s);
    delete view;

    show(u"images"_s);
    EXPECT_EQ(child<QLabel>(u"aiMediaBalance"_s)->text(), u"Баланс: 7"_s);
    EXPECT_FALSE(shown(u"aiMediaPhoto"_s));
    QWidget* card = child<QWidget>(u"aiMediaCard0"_s);
    auto* save = card->findChild<QPushButton*>(u"aiMediaSave"_s);
    EXPECT_EQ(card->findChild<QPushButton*>(u"aiMediaOpen"_s)->text(), u"Просмотр"_s);
    EXPECT_TRUE(card->findChild<QLabel*>(u"aiMediaCardPrompt"_s)->textInteractionFlags() &
                Qt::TextSelectableByMouse)
        << "the prompt can be selected and copied";
    EXPECT_EQ(save->text(), u"Скачать"_s);
    // The chooser gives back no path, as when the user cancels, so what is checked is the asking
    // and not a saved file. The count is compared with its value just before the click because
    // choosing a photo raises it too.
    files.saveAnswers = {std::nullopt};
    const int asked = files.asked;
    save->click();
    settle();
    EXPECT_EQ(files.asked, asked + 1) << "Скачать asks where to";
    const QString file = openPreview();
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(labelsNotPlain(*view), QStringList());
}

// Each format the picker offers, chosen there, is the one the store sends.
TEST_F(AIMediaViewTest, EachFormatOfThePickerIsTheOneItNames) {
    show(u"images"_s);
    auto* picker = child<QComboBox>(u"aiMediaPicker"_s);
    const struct {
        QString title;
        QString format;
    } cases[] = {
        {u"Изображение"_s, u""_s}, {u"Превью YouTube"_s, u"yt"_s}, {u"Обложка поста"_s, u"post"_s},
        {u"Квадрат"_s, u"sq"_s},   {u"Сторис"_s, u"story"_s},
    };
    // The loop indexes the table by the picker's row, so a different number of entries must stop
    // the test before it reads past the table's end.
    ASSERT_EQ(picker->count(), std::size(cases));
    for (int index = 0; index < picker->count(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(picker->itemText(index), cases[index].title);
        media->format.set(u"none"_s); // so that every choice changes the store
        runEventTurns();
        picker->setCurrentIndex(index);
        // QComboBox does not send activated() when the index is set from code, so the signal is
        // sent by hand after moving the index.
        emit picker->activated(index); // as a choice of the user's
        EXPECT_EQ(media->format(), cases[index].format);
        runEventTurns();
        // After the redraw the picker must stand where the user left it, which checks the way back
        // from format to row: row 2 stores "post", and "post" must lead to row 2 again.
        EXPECT_EQ(picker->currentIndex(), index);
    }
}

TEST_F(AIMediaViewTest, OnlyConfirmingThePayDialogBuysThePackItRead) {
    show(u"images"_s);
    const struct {
        const char* what;
        int button;
        // Button 1 cancels, -1 stands for closing the dialog without a button, and 0 pays. The
        // purchases are counted over the whole test and not per case, so the confirming case has
        // to come last: the running totals are 0, 0 and 1.
        qsizetype buys;
    } cases[] = {{"cancel", 1, 0}, {"dismiss", -1, 0}, {"confirm", 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.requests.clear();
        dialogs.answers = {DialogAnswer{c.button, {}, {}}};
        child(u"aiMediaPack1"_s)->click();
        // Whichever way the dialog ends, the selected pack must be cleared and the dialog asked
        // for just once. Waiting for both keeps the next click from meeting a selection still
        // pending.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return dialogs.requests.size() == 1 && !media->selectedPack(); }, 5000));
        settle();
        EXPECT_EQ(dialogs.requests.first().buttons.value(0), u"Оплатить 590 ₽"_s);
        EXPECT_EQ(sent(FakeAI::buyPath(u"images"_s)), c.buys);
    }
    const QList<FakeRequest> buys = portal.server.requests(FakeAI::buyPath(u"images"_s));
    ASSERT_EQ(buys.size(), 1);
    // The dialog named the price, 590, while the request carries the count. That it is 50 ties the
    // two to the same pack.
    EXPECT_EQ(QJsonDocument::fromJson(buys.first().body).object().value("count").toInt(), 50);
}

TEST_F(AIMediaViewTest, TheQuarterMinutePollLoadsOnlyWhileAResultIsMade) {
    show(u"videos"_s); // the section has a result being made
    const qsizetype first = sent(FakeAI::mediaPath(u"videos"_s));
    EXPECT_EQ(first, 1);
    // The scheduler is the harness's, so these seconds pass at once. Stopping at 14 and then
    // adding 1 shows that the load comes at 15 seconds and not earlier.
    seams.scheduler.advance(14s);
    settle();
    EXPECT_EQ(sent(FakeAI::mediaPath(u"videos"_s)), 1);
    seams.scheduler.advance(1s);
    settle();
    EXPECT_EQ(sent(FakeAI::mediaPath(u"videos"_s)), 2);
    // Nothing processing any more: the ticks go by without a load.
    QJsonObject done = FakeAI::section(u"videos"_s);
    done.insert("recent", QJsonArray{result(301, u"done"_s)});
    ai.answer(FakeAI::mediaPath(u"videos"_s), done);
    // This tick still loads, because the store goes by the results it already holds and one of
    // them is unfinished. The load brings the finished list, so the three ticks within the next 45
    // seconds send nothing and the count stays at 3.
    seams.scheduler.advance(15s);
    settle();
    EXPECT_EQ(sent(FakeAI::mediaPath(u"videos"_s)), 3);
    seams.scheduler.advance(45s);
    settle();
    EXPECT_EQ(sent(FakeAI::mediaPath(u"videos"_s)), 3);
    // Not shown: no poll at all.
    window.hide();
    runEventTurns();
    ai.answer(FakeAI::mediaPath(u"videos"_s), FakeAI::section(u"videos"_s));
    // The unfinished result is put back into the store without a load. With work in progress
    // again, the hidden window is the only reason left for the 60 seconds to pass without a
    // request.
    media->data.set(FakeAI::section(u"videos"_s));
    seams.scheduler.advance(60s);
    settle();
    EXPECT_EQ(sent(FakeAI::mediaPath(u"videos"_s)), 3);
}

TEST_F(AIMediaViewTest, OnlyCardsInViewAskForThumbnails) {
    QJsonArray recent;
    for (int id = 1; id <= 60; ++id)
        recent.append(result(id, u"done"_s));
    answerSection(u"images"_s, u"recent"_s, recent);
    show(u"images"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return media->thumbnails().size() >= 1; }, 5000));
    settle();
    auto* grid = child<RowListView>(u"aiMediaGrid"_s);
    QSet<qint64> inView;
    // The results carry the ids 1 to 60 in list order, so the card in row 0 is id 1 and row + 1
    // gives the id. A row may have no widget, and one that has may lie outside the viewport;
    // neither counts as in view.
    for (qsizetype row = 0; row < grid->count(); ++row)
        if (const QWidget* card = grid->rowWidget(row);
            card && card->geometry().intersects(grid->viewport()->rect()))
            inView.insert(row + 1);
    QSet<qint64> asked;
    for (const FakeRequest& r : portal.server.requests())
        if (r.path().startsWith(FakeAI::mediaPath(u"images"_s) + u'/'))
            asked.insert(r.path().section(u'/', -1).toLongLong());
    // Two empty sets would be equal, so this keeps the comparison below from passing when nothing
    // was laid out. The last check does the same for a viewport tall enough to hold all 60 cards.
    EXPECT_FALSE(inView.isEmpty());
    EXPECT_EQ(asked, inView);
    EXPECT_LT(asked.size(), 60);
}

TEST_F(AIMediaViewTest, EveryWayOutOfThePreviewDeletesItsFileButMinimising) {
    // Minimising stands last because it leaves the preview open: a case after it would find the
    // old sheet still there and not wait for its own.
    const struct {
        const char* what;
        std::function<void()> leave;
        bool deleted;
    } cases[] = {
        {"Закрыть",
         [this] { view->previewOpener().sheet()->findChild<QPushButton*>(u"previewClose"_s)->click(); },
         true},
        {"Escape", [this] { QTest::keyClick(view->previewOpener().sheet(), Qt::Key_Escape); }, true},
        {"leaving the section", [this] { delete view; }, true},
        {"hiding to the tray", [this] { window.hide(); }, true},
        {"minimising", [this] { window.showMinimized(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case puts right what the one before it did: a deleted view is built again over the
        // same store, and a hidden or minimised window is brought back before the next preview
        // opens.
        if (!view)
            show(u"images"_s);
        if (!window.isVisible() || window.isMinimized()) {
            window.showNormal();
            settle();
        }
        const QString file = openPreview();
        ASSERT_TRUE(QFile::exists(file));
        c.leave();
        QTest::qWait(20);
        EXPECT_EQ(QFile::exists(file), !c.deleted);
        EXPECT_EQ(media->preview().has_value(), !c.deleted);
    }
    // The minimised case kept its preview and file, so they are dropped here.
    media->clearPreview();
}

// The demo's sections: painted pictures with their thumbnails, and a finished video among the videos.
TEST_F(AIMediaViewTest, TheDemoShowsGeneratedPicturesAndAVideoPicture) {
    // The demo's answers have to be in place before the view is shown, since showing it loads the
    // section.
    DemoAI::serve(ai);
    show(u"images"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return media->thumbnails().size() >= 2; }, 5000));
    settle();
    QStringList done;
    for (const AIMediaRoutes::Card& card : AIMediaRoutes::media(AIMediaRoutes::inputOf(*media)).cards)
        if (card.done)
            done << QString::number(card.id);
    EXPECT_GE(done.size(), 2);
    // A thumbnail that arrived but could not be read as a picture would be a null image, which the
    // count above does not notice.
    for (const auto& [id, image] : media->thumbnails())
        EXPECT_FALSE(image.isNull()) << id;
    ASSERT_FALSE(ScreenshotCheck::save(window, u"ai-media-demo-images"_s).isEmpty());
    delete view;

    show(u"videos"_s);
    const QList<NativeAIMediaStore::Item> videos = media->recent();
    EXPECT_TRUE(std::ranges::any_of(videos, [](const NativeAIMediaStore::Item& item) {
        return item.value.value("status").toString() == u"done";
    }));
    EXPECT_EQ(ai.violations(), QStringList());
}

// The sections at the sizes the hub leaves them in a 1080 × 700 and a 900 × 600 window, the pay dialog and
// the previews.
TEST_F(AIMediaViewTest, Pictures) {
    QJsonObject imagesSection = FakeAI::section(u"images"_s);
    imagesSection.insert("recent", QJsonArray{result(301, u"done"_s), result(305, u"done"_s),
                                              result(302, u"processing"_s),
                                              result(303, u"failed"_s, u"Запрос отклонён модерацией"_s)});
    // A prompt longer than a card's three lines.
    QJsonArray recent = imagesSection.value("recent").toArray();
    // Qt's JSON values are copies, so the longer prompt has to be written back step by step: the
    // object into the array at index 3, the failed result, and the array into the section.
    QJsonObject failed = recent.at(3).toObject();
    failed.insert("prompt",
                  u"Старый маяк на скалистом берегу северного моря в шторм, волны разбиваются о камни, "
                  "над водой кружат чайки, вдалеке проходит рыболовное судно с зажжёнными огнями, "
                  "небо затянуто тяжёлыми тучами, сквозь которые пробивается луч заката"_s);
    recent[3] = failed;
    imagesSection.insert("recent", recent);
    ai.answer(FakeAI::mediaPath(u"images"_s), imagesSection);
    for (const qint64 unfinished : {302, 303}) // no file: the placeholder shows
        ai.answer(FakeAI::resultPath(u"images"_s, unfinished), QJsonObject{{"ok", false}}, 404);
    // Both sizes are the window less 220 in width and 64 in height: 1080 × 700 leaves 860 × 636,
    // and 900 × 600 leaves 680 × 536.
    for (const QSize size : {QSize(860, 636), QSize(680, 536)}) {
        SCOPED_TRACE(size.width());
        for (const QString& kind : {u"images"_s, u"videos"_s}) {
            show(kind);
            // Two thumbnails are all that can come here, since the two unfinished results answer
            // 404; waiting for more would run into the timeout.
            if (kind == u"images")
                EXPECT_TRUE(QTest::qWaitFor([&] { return media->thumbnails().size() >= 2; }, 5000));
            else
                media->photo.set(u"data:image/jpeg;base64,AA=="_s);
            media->prompt.set(u"Рыжий кот в шляпе сидит на подоконнике и смотрит на дождь"_s);
            settle();
            const QString name = u"ai-media-%1-%2"_s.arg(kind).arg(size.width());
            ASSERT_FALSE(ScreenshotCheck::save(window, name, size).isEmpty());
            EXPECT_EQ(ScreenshotCheck::tightTexts(window), QStringList());
            EXPECT_EQ(ScreenshotCheck::unnamedControls(window), QStringList());
            EXPECT_EQ(labelsNotPlain(*view), QStringList());
            if (kind == u"images") { // the unfinished results below the pictures
                auto* grid = child<RowListView>(u"aiMediaGrid"_s);
                // The unfinished results stand last in the list, so the grid is scrolled to its
                // end to bring them into the second picture.
                grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
                QTest::qWait(20);
                ASSERT_FALSE(ScreenshotCheck::save(window, name + u"-end"_s, size).isEmpty());
                EXPECT_EQ(ScreenshotCheck::tightTexts(window), QStringList());
            }
            delete view;
            media->photo.set(std::nullopt);
        }
    }

    // The dialog is built straight from the presenter's request, so its picture needs no store,
    // click or purchase.
    DesktopDialog payDialog(AIMediaRoutes::purchase(NativeAIMediaStore::Pack{50, 590})->request);
    ASSERT_FALSE(ScreenshotCheck::save(payDialog, u"ai-media-pay-dialog"_s).isEmpty());
    EXPECT_EQ(ScreenshotCheck::tightTexts(payDialog), QStringList());

    for (const QString& kind : {u"images"_s, u"videos"_s}) {
        SCOPED_TRACE(kind.toStdString());
        show(kind);
        openPreview();
        PreviewSheet* sheet = view->previewOpener().sheet();
        ASSERT_TRUE(sheet);
        QTest::qWait(50);
        ASSERT_FALSE(ScreenshotCheck::save(*sheet, u"ai-media-preview-"_s + kind).isEmpty());
        EXPECT_EQ(ScreenshotCheck::tightTexts(*sheet), QStringList());
        // The view goes, and its open preview with it, before the other section is shown in the
        // same frame.
        delete view;
    }
}

} // namespace
