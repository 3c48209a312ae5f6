// Names from outside, of the cloud's files and a peer's: every place that shows one reads it in the order
// it really has, whatever direction controls or right-to-left letters it holds, and the name proposed to
// save one under is a plain file name a file system takes.
#include "ChatMessengerRoutes.h"
#include "CloudBrowserRoutes.h"
#include "CloudTileRoutes.h"
#include "PreviewSheet.h"
#include "ProposedSaveName.h"
#include "QuickLookView.h"
#include "SampleFiles.h"
#include "ScreenOrder.h"
#include "SyncSelection.h"
#include "Translation.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Crosses a table of awkward names with a table of places that show a name, and checks the text a
// reader would see in each pairing; a second table checks proposedSaveName alone. A Name pairs the
// raw string with its expected look on screen, and a Place builds the real route or widget and
// returns the text it shows. The two meet in expectReadsInItsPlace, which also gets the fixed text
// around the name, so a name that reorders its surroundings is caught as well.
struct Name {
    const char* what;
    QString name;
    // Written in visual order, so the letters of a Hebrew name stand reversed here against the raw
    // string, and each direction control appears as U+FFFD.
    QString seen; // left to right on screen
};

// Where a name shows, and the text around it there.
struct Place {
    const char* what;
    // Returns the whole displayed text for a raw name, with the place's own icon, path or size
    // still around it.
    std::function<QString(const QString& name)> text;
    // Fixed text the place puts to the left of the name, and in the next field to its right. Both
    // are empty where the name stands alone.
    QString before;
    QString after;
};

} // namespace

TEST(CloudNamesTest, EveryPlaceShowsANameInItsRealOrder) {
    const Name names[] = {
        {"an override disguising an .exe as a .pdf", u"invoice\u202Efdp.exe"_s, u"invoice\uFFFDfdp.exe"_s},
        {"an embedding and its pop", u"a\u202Bb\u202C.exe"_s, u"a\uFFFDb\uFFFD.exe"_s},
        {"a name in Hebrew", u"שלום.exe"_s, u"םולש.exe"_s},
        {"a name in Arabic with its digits", u"ملف ٣.txt"_s, u"٣ فلم.txt"_s},
        {"a plain name", u"Отчёт за квартал (2).pdf"_s, u"Отчёт за квартал (2).pdf"_s},
        // Each isolate, and a pop without its opener, stands for itself too.
        {"a left-to-right isolate", u"a\u2066b.txt"_s, u"a\uFFFDb.txt"_s},
        {"a right-to-left isolate and its pop", u"invoice\u2067fdp\u2069.exe"_s,
         u"invoice\uFFFDfdp\uFFFD.exe"_s},
        {"a first-strong isolate", u"a\u2068b.txt"_s, u"a\uFFFDb.txt"_s},
        {"an isolate's pop alone", u"a\u2069b.txt"_s, u"a\uFFFDb.txt"_s},
        {"an embedding's pop alone", u"a\u202Cb.txt"_s, u"a\uFFFDb.txt"_s},
    };
    // Holds the sample files for the placeholder case, written under the awkward names themselves.
    QTemporaryDir folder;
    const QDir dir(folder.path());
    QWidget window;
    window.show();
    const Place places[] = {
        {"a file's tile",
         [](const QString& name) {
             return CloudTileRoutes::tiles({{u"0"_s, name, name, false, {}}}, u"files"_s, false, {})
                 .first()
                 .title;
         },
         {},
         {}},
        {"a folder's tile",
         [](const QString& name) {
             return CloudTileRoutes::tiles({{u"0"_s, name, name, true, {}}}, u"files"_s, false, {})
                 .first()
                 .title;
         },
         u"📁 "_s,
         {}},
        {"the back row's folder",
         [](const QString& name) {
             CloudBrowserRoutes::Input input;
             input.section = u"files"_s;
             // The back row shows the folder's whole path, so the name under test is only its last
             // component and "docs/" is expected before it.
             input.folder = u"docs/"_s + name;
             return CloudBrowserRoutes::browser(input).backFolder;
         },
         u"docs/"_s,
         {}},
        {"the preview sheet's header",
         [&](const QString& name) {
             PreviewSheet sheet(window, name, new QWidget, {});
             sheet.show();
             const auto* header = sheet.findChild<QLabel*>(u"previewName"_s);
             // The header's text is not relied on right after show; the check waits up to five
             // seconds for it. The window title must carry the same cleaned text, as it shows the
             // name a second time.
             EXPECT_TRUE(QTest::qWaitFor([&] { return !header->text().isEmpty(); }, 5000));
             EXPECT_EQ(sheet.windowTitle(), header->text());
             return header->text();
         },
         {},
         {}},
        {"the placeholder of a file",
         [&](const QString& name) {
             // An archive by its content, whatever the name says.
             QuickLookView look(SampleFiles::write(dir, name, "PK\x03\x04" + SampleFiles::randomBytes(64)));
             // The kind is read only once loading has ended, since it depends on the file's
             // content.
             EXPECT_TRUE(QTest::qWaitFor([&] { return !look.loading(); }, 5000));
             EXPECT_EQ(look.kind(), QuickLookView::Kind::Placeholder);
             return look.findChild<QLabel*>(u"previewFileName"_s)->text();
         },
         {},
         {}},
        {"the sync chooser's row",
         [](const QString& name) {
             // A size of 1000 bytes is what the row prints as "1 КБ" after the name.
             const SyncSelection tree({{name, SyncItem{false, 1000, 0, {}}}}, {});
             return tree.title(tree.node(SyncSelection::root).kids.front());
         },
         u"📄 "_s, u"   1 КБ"_s},
        {"the messenger's file entry",
         [](const QString& name) {
             const ChatRow row{1, {{"payload", QJsonObject{{"type", "file"}, {"name", name}}}}};
             return ChatMessengerRoutes::message(row, {}).text;
         },
         u"📎 "_s,
         {}},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.what);
        for (const Name& name : names) {
            SCOPED_TRACE(name.what);
            // Both traces are in force here, so a failure names the place and the kind of name
            // together.
            expectReadsInItsPlace(place.text(name.name), place.before, name.name, name.seen, place.after);
        }
    }
}

// One rule for the cloud's and the messenger's proposed names: the last component, plain, at most 255
// bytes in UTF-8, cut between user-perceived characters and before the extension where it fits.
TEST(ProposedSaveNameTest, APlainFileNameAFileSystemTakes) {
    // Proposed when no usable last component is left: an empty one, "." or "..", one holding a
    // NUL, or one made of direction controls alone. Three dots are an ordinary name and stay. A
    // trailing slash is ignored, so "docs/sub/" gives "sub".
    const QString fallback = L(u"Файл"_s);
    // One character to the user but eight bytes in UTF-8. After 243 letters, 243 + 8 + 4 for
    // ".txt" is exactly 255 and it stays; after 245 it would make 257, so the whole flag goes and
    // not half of it.
    const QString flag = u"🇷🇺"_s;
    // Three emoji of four bytes and two joiners of three make 18 bytes. 240 + 18 + 4 is 262, so
    // the family is dropped whole, though its first figure alone would have fitted.
    const QString family = u"👨\u200D👩\u200D👧"_s;
    const struct {
        const char* what;
        QString name;
        // The expected lengths count bytes: 251 letters and ".pdf" make 255, while 125 Cyrillic
        // letters and ".txt" make 254 because one more would give 256. In the accent case "e"
        // alone would fit after 250 letters, but its mark would not, so both go. An extension too
        // long to keep is cut like any other text, "a." and 253 letters.
        QString proposed;
    } rows[] = {
        {"an ordinary name", u"Отчёт за квартал (2).pdf"_s, u"Отчёт за квартал (2).pdf"_s},
        {"a hidden file's", u".bashrc"_s, u".bashrc"_s},
        {"dots alone", u"..."_s, u"..."_s},
        {"a path", u"a/b"_s, u"b"_s},
        {"a folder's path", u"docs/sub/"_s, u"sub"_s},
        {"one that climbs", u"../../etc/passwd"_s, u"passwd"_s},
        {"empty", u""_s, fallback},
        {"the folder itself", u"."_s, fallback},
        {"the folder above", u".."_s, fallback},
        {"a path to the folder above", u"a/.."_s, fallback},
        {"a NUL", u"x"_s + QChar(0) + u"y"_s, fallback},
        {"an override", u"invoice\u202Efdp.exe"_s, u"invoicefdp.exe"_s},
        {"embeddings, isolates and marks",
         u"\u202Aa\u202B\u202C\u202Db\u2066\u2067\u2068\u2069c\u200E\u200F\u061C.txt"_s, u"abc.txt"_s},
        {"direction controls alone", u"\u202E\u2069"_s, fallback},
        {"five megabytes", u"a"_s.repeated(5 * 1024 * 1024) + u".pdf"_s, u"a"_s.repeated(251) + u".pdf"_s},
        {"300 bytes of Cyrillic", u"ж"_s.repeated(150) + u".txt"_s, u"ж"_s.repeated(125) + u".txt"_s},
        {"Cyrillic without an extension", u"б"_s.repeated(200), u"б"_s.repeated(127)},
        {"a mark right after the cut", u"a"_s.repeated(250) + u"e\u0301b.txt"_s,
         u"a"_s.repeated(250) + u".txt"_s},
        {"a flag at the cut", u"a"_s.repeated(245) + flag + u"b.txt"_s, u"a"_s.repeated(245) + u".txt"_s},
        {"a flag within", u"a"_s.repeated(243) + flag + u"b.txt"_s, u"a"_s.repeated(243) + flag + u".txt"_s},
        {"a family at the cut", u"a"_s.repeated(240) + family + u"b.txt"_s, u"a"_s.repeated(240) + u".txt"_s},
        {"an extension longer than a name", u"a."_s + u"b"_s.repeated(300), u"a."_s + u"b"_s.repeated(253)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString proposed = proposedSaveName(row.name);
        EXPECT_EQ(proposed, row.proposed);
        // Measured in UTF-8 and not in QString units, of which a Cyrillic name has half as many as
        // bytes.
        EXPECT_LE(proposed.toUtf8().size(), 255);
    }
}
