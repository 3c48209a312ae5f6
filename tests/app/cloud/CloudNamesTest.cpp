// Cloud names as the window shows them: every place that shows one reads it in the order it really has,
// whatever direction controls or right-to-left letters it holds.
#include "CloudBrowserRoutes.h"
#include "CloudTileRoutes.h"
#include "PreviewSheet.h"
#include "QuickLookView.h"
#include "SampleFiles.h"
#include "SyncSelection.h"

#include <QGlyphRun>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <algorithm>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The characters of `text` from left to right as a line lays them out in `direction`; characters that draw
// nothing (format controls) are left out.
QString onScreen(const QString& text, Qt::LayoutDirection direction) {
    QTextLayout layout(text);
    QTextOption option;
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(100'000);
    layout.endLayout();
    std::vector<std::pair<qreal, QString>> placed;
    for (int from = 0; from < text.size();) {
        const int length = text.at(from).isHighSurrogate() ? 2 : 1;
        const QString character = text.mid(from, length);
        const QList<QGlyphRun> runs = line.glyphRuns(from, length);
        from += length;
        if (character.at(0).category() == QChar::Other_Format)
            continue;
        if (!runs.isEmpty() && !runs.first().positions().isEmpty())
            placed.emplace_back(runs.first().positions().first().x(), character);
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QString shown;
    for (const auto& [x, character] : placed)
        shown += character;
    return shown;
}

struct Name {
    const char* what;
    QString name;
    QString seen; // left to right on screen
};

// Where a cloud name shows, and the text around it there.
struct Place {
    const char* what;
    std::function<QString(const QString& name)> text;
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
    };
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
             EXPECT_TRUE(QTest::qWaitFor([&] { return !look.loading(); }, 5000));
             EXPECT_EQ(look.kind(), QuickLookView::Kind::Placeholder);
             return look.findChild<QLabel*>(u"previewFileName"_s)->text();
         },
         {},
         {}},
        {"the sync chooser's row",
         [](const QString& name) {
             const SyncSelection tree({{name, SyncItem{false, 1000, 0, {}}}}, {});
             return tree.title(tree.node(SyncSelection::root).kids.front());
         },
         u"📄 "_s, u"   1 КБ"_s},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.what);
        for (const Name& name : names) {
            SCOPED_TRACE(name.what);
            const QString shown = place.text(name.name);
            if (name.name == name.seen) {
                EXPECT_EQ(shown, place.before + name.name + place.after) << "a plain name stays as it is";
            }
            for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::LayoutDirectionAuto}) {
                EXPECT_EQ(onScreen(shown, direction), place.before + name.seen + place.after)
                    << (direction == Qt::LeftToRight ? "left to right" : "by its first letter");
            }
        }
    }
}
