// The cloud browser's preview over the real store: a sheet per new preview, and the downloaded copy
// removed however the sheet closes.
#include "CloudPreviewOpener.h"

#include "CloudStoreFixture.h"
#include "DemoCloud.h"
#include "PlaybackDouble.h"
#include "PreviewSheet.h"
#include "QuickLookView.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

// Drives the opener through the store's preview value, the state they share: once it is set, a
// sheet appears under the browser widget on a later turn of the event loop, and once the sheet
// closes, the value is cleared and the downloaded copy removed. Tests either download a file with
// openItem or set a preview made from a local file. Since sheets open and die on later turns,
// settle has to run between most changes and the checks on them.
class CloudPreviewOpenerTest : public CloudStoreTest {
protected:
    CloudPreviewOpenerTest() {
        cloud.putFile(u"docs/a.txt"_s, "body");
        view.show();
    }

    // Opens the item in the store and waits for its sheet.
    PreviewSheet* openItem() {
        finish(cloudStore->open(item));
        EXPECT_TRUE(cloudStore->preview()) << cloudStore->note().toStdString();
        // The download being finished does not mean the sheet is there yet, so the loop is turned
        // until it appears.
        EXPECT_TRUE(QTest::qWaitFor([&] { return opener->sheet() != nullptr; }, 5000));
        return opener->sheet();
    }
    // Hidden entries count too, so an empty list means that nothing at all is left behind under
    // the preview root.
    QStringList previewFolders() const {
        return QDir(previewRoot()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // Several turns, because work done in one may post more for the next. Deferred deletions are
    // sent by hand: processEvents alone does not deliver them outside a running event loop, and
    // closed sheets would stay alive.
    static void settle() {
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Each call makes a new id, so two previews differ even for the same name. The file is empty
    // and lies outside the store's preview root.
    NativeCloudStore::Preview preview(const QString& name) {
        const QString file = QDir(elsewhere.path()).filePath(name);
        QFile(file).open(QIODevice::WriteOnly);
        return {QUuid::createUuid(), file};
    }

    // Points at the file the constructor puts into the cloud; the path, not the name, is what has
    // to match it.
    const Item item{u"0"_s, u"a.txt"_s, u"docs/a.txt"_s, false, {}};
    QTemporaryDir elsewhere;
    QWidget view;
    // Owned by the view. It hides the base fixture's member of the same name, so a test that needs
    // the fake server's browser has to write CloudStoreTest::browser.
    QWidget* browser = new QWidget(&view);
    PlaybackLog played;
    // Declared last because it is built from the members above and from the store, which the base
    // class has already made.
    CloudPreviewOpener* opener = new CloudPreviewOpener(*browser, *cloudStore, PlaybackDouble::maker(played));
};

} // namespace

TEST_F(CloudPreviewOpenerTest, ClosingTheBrowsersSheetRemovesThePreviewFolder) {
    const std::pair<const char*, std::function<void(PreviewSheet&)>> ways[] = {
        {"the button",
         [](PreviewSheet& sheet) { sheet.findChild<QPushButton*>(u"previewClose"_s)->click(); }},
        {"Escape", [](PreviewSheet& sheet) { QTest::keyClick(&sheet, Qt::Key_Escape); }},
        {"the window's close button", [](PreviewSheet& sheet) { sheet.close(); }},
    };
    for (const auto& [what, close] : ways) {
        SCOPED_TRACE(what);
        PreviewSheet* sheet = openItem();
        ASSERT_TRUE(sheet);
        // Taken before the close, which clears the preview and the path with it.
        const QString file = cloudStore->preview()->file;
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        EXPECT_EQ(sheet->windowTitle(), u"a.txt"_s);
        EXPECT_GE(sheet->minimumWidth(), 720);
        EXPECT_GE(sheet->minimumHeight(), 540);
        const auto* look = sheet->findChild<QuickLookView*>();
        ASSERT_TRUE(look);
        EXPECT_EQ(look->findChild<QPlainTextEdit*>()->toPlainText(), u"body"_s);
        // One folder exactly also shows that the round before left none.
        EXPECT_EQ(previewFolders().size(), 1);
        close(*sheet);
        settle();
        EXPECT_FALSE(cloudStore->preview());
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_EQ(previewFolders(), QStringList());
        EXPECT_FALSE(opener->sheet());
    }
}

TEST_F(CloudPreviewOpenerTest, TheDemosSoundPlaysUntilTheSheetCloses) {
    // Fills the fake cloud with the demo's files, among them the sound opened next.
    DemoCloud::serve(cloud, CloudStoreTest::browser);
    finish(cloudStore->open(Item{u"0"_s, u"Звонок.wav"_s, u"Музыка/Звонок.wav"_s, false, {}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return opener->sheet() != nullptr; }, 5000))
        << cloudStore->note().toStdString();
    PreviewSheet* sheet = opener->sheet();
    const QString file = cloudStore->preview()->file;
    const auto* look = sheet->findChild<QuickLookView*>();
    ASSERT_TRUE(look);
    EXPECT_EQ(look->kind(), QuickLookView::Kind::Media);
    EXPECT_TRUE(look->playback());
    EXPECT_EQ(played.calls, QStringList{u"play"_s}) << "playing as the sheet opens";
    sheet->findChild<QPushButton*>(u"previewClose"_s)->click();
    settle();
    // The exact list of calls: closing pauses the sound once and nothing starts it again.
    EXPECT_EQ(played.calls, (QStringList{u"play"_s, u"pause"_s}));
    EXPECT_EQ(played.alive, 0) << "stopped and let go";
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(opener->sheet());
}

TEST_F(CloudPreviewOpenerTest, TheSheetOpensOnALaterTurnOncePerPreview) {
    const NativeCloudStore::Preview first = preview(u"one.txt"_s);
    // Sets the value directly, with no download. The sheet must still be missing when set returns
    // and appear only after the loop has turned.
    cloudStore->preview.set(first);
    EXPECT_FALSE(opener->sheet()) << "never inside the change";
    settle();
    // A QPointer turns null if the sheet is deleted, so a replaced sheet cannot pass for the first
    // one.
    QPointer<PreviewSheet> sheet = opener->sheet();
    ASSERT_TRUE(sheet);
    // Another change of the store and the same preview set again: neither may open a second sheet
    // or rebuild the first.
    cloudStore->note.set(u"другое изменение"_s);
    cloudStore->preview.set(first);
    settle();
    EXPECT_EQ(opener->sheet(), sheet.get()) << "the same preview keeps its sheet";
    EXPECT_EQ(browser->findChildren<PreviewSheet*>().size(), 1);
}

TEST_F(CloudPreviewOpenerTest, ANewPreviewTakesTheSheetsPlaceWithoutBeingCleared) {
    cloudStore->preview.set(preview(u"one.txt"_s));
    settle();
    QPointer<PreviewSheet> first = opener->sheet();
    ASSERT_TRUE(first);
    const NativeCloudStore::Preview second = preview(u"two.txt"_s);
    cloudStore->preview.set(second);
    // Turns of the loop alone: the new sheet does not wait for the old one's deletion.
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    ASSERT_TRUE(opener->sheet());
    EXPECT_NE(opener->sheet(), first.get());
    settle();
    EXPECT_FALSE(first) << "the old sheet goes";
    // The old sheet closes after the new preview is already in place. Its close may clear only the
    // preview it was opened for, or the new file would be removed under its sheet.
    EXPECT_EQ(cloudStore->preview(), second) << "its close leaves the new preview alone";
    ASSERT_TRUE(opener->sheet());
    EXPECT_EQ(opener->sheet()->windowTitle(), u"two.txt"_s);
}

TEST_F(CloudPreviewOpenerTest, APreviewClearedElsewhereClosesItsSheet) {
    PreviewSheet* shown = openItem();
    ASSERT_TRUE(shown);
    QPointer<PreviewSheet> sheet = shown;
    // The reverse direction: the store drops the preview first, and the sheet has to follow.
    cloudStore->cleanupPreview();
    settle();
    EXPECT_FALSE(sheet);
    EXPECT_EQ(previewFolders(), QStringList());
}

TEST_F(CloudPreviewOpenerTest, ASheetThatOutlivesItsStoreNeverCallsIt) {
    PreviewSheet* sheet = openItem();
    ASSERT_TRUE(sheet);
    // The store is destroyed while its sheet is still open, so the click below runs the close path
    // with no store left to tell.
    cloudStore.reset();
    EXPECT_EQ(previewFolders(), QStringList()) << "the store took its previews with it";
    sheet->findChild<QPushButton*>(u"previewClose"_s)->click();
    settle();
    EXPECT_FALSE(opener->sheet());
}

TEST_F(CloudPreviewOpenerTest, TheViewGoingWithItsSheetOpenClearsThePreview) {
    ASSERT_TRUE(openItem());
    // Deleting the widget takes the open sheet along. No settle follows: the preview must be
    // cleared within the deletion itself, as no later turn can be counted on for it.
    delete browser;
    EXPECT_FALSE(cloudStore->preview());
    EXPECT_EQ(previewFolders(), QStringList());
}
