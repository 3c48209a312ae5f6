// Outside text as labels lay it out: what is kept of a long text and where it is cut (in a button too), the
// break chances in a run too long for a line, and what copying a selection of the label gives.
#include "OutsideText.h"

#include "FramePieces.h"
#include "OutsideTextLabel.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using OutsideText::shownCharacters;

namespace {

QString as(qsizetype count) {
    return QString(count, u'a');
}

TEST(OutsideText, ALongTextIsCutBetweenTwoCharactersWithinTheBound) {
    const QString marks = QString(2 * shownCharacters, QChar(0x0301));
    struct Case {
        const char* what;
        QString text;
        QString kept; // before the ellipsis; the text itself when it has none
        bool cut;
    };
    const Case cases[] = {
        {"short", u"Тариф «Год»"_s, u"Тариф «Год»"_s, false},
        {"at the bound", as(shownCharacters), as(shownCharacters), false},
        {"one over", as(shownCharacters + 1), as(shownCharacters), true},
        {"five megabytes", as(5 * 1024 * 1024), as(shownCharacters), true},
        {"a surrogate pair across the bound", as(shownCharacters - 1) + u"😀b"_s, as(shownCharacters - 1),
         true},
        {"a flag across the bound", as(shownCharacters - 3) + u"🇷🇺x"_s, as(shownCharacters - 3), true},
        {"a mark across the bound", as(shownCharacters - 1) + u"e\u0301"_s, as(shownCharacters - 1), true},
        {"one character longer than the bound", u"e"_s + marks, (u"e"_s + marks).left(shownCharacters), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString bounded = OutsideText::bounded(c.text);
        EXPECT_EQ(bounded, c.cut ? c.kept + OutsideText::ellipsis : c.text);
        const OutsideText::Shown shown = OutsideText::wrappable(c.text);
        EXPECT_EQ(shown.text.endsWith(OutsideText::ellipsis), c.cut);
        EXPECT_EQ(OutsideText::original(shown, c.text, 0, shown.text.size()), c.text) << "the whole, copied";
    }
}

// A button or a menu entry reads "&&" as one "&": its bounded text never keeps half of such a pair, which
// would make the ellipsis a shortcut.
TEST(OutsideText, AControlsTextIsBoundedWithItsAmpersandsWhole) {
    const struct {
        const char* what;
        QString text;
        QString shown;
    } cases[] = {
        {"short", u"R&&D «Год»"_s, u"R&&D «Год»"_s},
        {"a pair within the bound", as(shownCharacters - 2) + u"&&b"_s, as(shownCharacters - 2) + u"&&…"_s},
        {"a pair across the bound", as(shownCharacters - 1) + u"&&b"_s, as(shownCharacters - 1) + u"…"_s},
        {"five megabytes of pairs", u"&&"_s.repeated(5 * 1024 * 512) + u"b"_s,
         u"&&"_s.repeated(shownCharacters / 2) + u"…"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QPushButton button;
        FramePieces::setText(button, c.text);
        EXPECT_EQ(button.text(), c.shown);
        QAction action;
        FramePieces::setText(action, c.text);
        EXPECT_EQ(action.text(), c.shown);
    }
}

TEST(OutsideText, ARunTooLongForALineGetsBreakChancesAndCopiesAsItStands) {
    const QString zw = u"\u200B"_s;
    const QString link = u"https://example.org/"_s + u"a1b2c3d4e5"_s.repeated(30) + u"/"_s;
    struct Case {
        const char* what;
        QString text;
        QString shown;
    };
    const Case cases[] = {
        {"words", u"Встретимся в субботу у входа"_s, u"Встретимся в субботу у входа"_s},
        {"a run at the limit", as(OutsideText::longestRun), as(OutsideText::longestRun)},
        {"a run over it", u"x "_s + as(OutsideText::longestRun + 1),
         u"x "_s + QStringList(QList<QString>(OutsideText::longestRun + 1, u"a"_s)).join(zw)},
        {"a letter and its mark stay together", u"e\u0301"_s.repeated(OutsideText::longestRun + 1),
         QStringList(QList<QString>(OutsideText::longestRun + 1, u"e\u0301"_s)).join(zw)},
        {"a Windows line break shows as one", u"Да\r\nНет"_s, u"Да\nНет"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const OutsideText::Shown shown = OutsideText::wrappable(c.text);
        EXPECT_EQ(shown.text, c.shown);
        ASSERT_EQ(shown.origin.size(), shown.text.size() + 1);
        EXPECT_EQ(OutsideText::original(shown, c.text, 0, shown.text.size()), c.text);
    }

    // Any part of the shown link copies as the part of the link it shows.
    const OutsideText::Shown shown = OutsideText::wrappable(link);
    EXPECT_GT(shown.text.size(), link.size());
    for (qsizetype from = 0; from < shown.text.size(); from += 7)
        for (qsizetype to = from; to <= shown.text.size(); to += 13) {
            QString part = shown.text.mid(from, to - from);
            part.remove(QChar(0x200B));
            EXPECT_EQ(OutsideText::original(shown, link, from, to), part) << from << ".." << to;
        }
}

// What copying a selected part of a label gives.
TEST(OutsideTextLabel, CopyingASelectionGivesTheTextItStandsFor) {
    const QString text = u"Начало "_s + as(5 * 1024 * 1024);
    OutsideTextLabel label(u"postBody"_s);
    label.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label.resize(400, 300);
    label.show();
    label.setFullText(text);
    ASSERT_LT(label.text().size(), 3 * shownCharacters);
    struct Case {
        const char* what;
        int from;
        int length;
        QString copied;
    };
    const Case cases[] = {
        {"the first word", 0, 6, u"Начало"_s},
        {"all", 0, int(label.text().size()), text},
        {"from the middle through the ellipsis", 7, int(label.text().size()) - 7, text.mid(7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        label.setSelection(c.from, c.length);
        EXPECT_EQ(label.selectedFullText(), c.copied);

        QGuiApplication::clipboard()->clear();
        label.setFocus();
        QTest::keySequence(&label, QKeySequence::Copy);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.copied) << "by key";

        QGuiApplication::clipboard()->clear();
        QContextMenuEvent menuAsked(QContextMenuEvent::Mouse, QPoint(5, 5), label.mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(&label, &menuAsked);
        auto* menu = label.findChild<QMenu*>();
        ASSERT_NE(menu, nullptr);
        menu->actions().constFirst()->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.copied) << "from the menu";
        delete menu;
    }
}

} // namespace
