// Outside text as the window shows it: what is kept of a long text and where it is cut (in a button too),
// what a reading view shows whole, and that whatever is copied from a view, by key, menu, primary
// selection or drag, and whatever a screen reader reads, is the text's own characters.
#include "OutsideText.h"

#include "ContextMenu.h"
#include "FramePieces.h"
#include "LineLimitedLabel.h"
#include "OutsideTextLabel.h"
#include "ScreenshotCheck.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;
using OutsideText::shownCharacters;
using OutsideText::wholeCharacters;

namespace {

QString as(qsizetype count) {
    return QString(count, u'a');
}

// Whether this desktop has a primary selection to check: an X server has one, offscreen has none.
bool hasPrimarySelection() {
    const bool has = QGuiApplication::clipboard()->supportsSelection();
    EXPECT_TRUE(has || QGuiApplication::platformName() != u"xcb")
        << "an X server without a primary selection";
    return has;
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
        EXPECT_EQ(OutsideText::bounded(c.text), c.cut ? c.kept + OutsideText::ellipsis : c.text);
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

// A reading view shows a text whole up to its bound, nothing put in; past it, the bounded part and "…",
// and every way of copying all of it gives the text.
TEST(OutsideText, AReadingViewShowsTheTextWholeUpToItsBound) {
    const QString link = u"https://example.org/"_s + u"a1b2c3d4e5"_s.repeated(30) + u"/"_s;
    struct Case {
        const char* what;
        QString text;
        QString shown;
    };
    const Case cases[] = {
        {"words", u"Встретимся в субботу у входа"_s, u"Встретимся в субботу у входа"_s},
        {"a link", link, link},
        {"a long run of letters and marks", u"e\u0301"_s.repeated(200), u"e\u0301"_s.repeated(200)},
        {"past the label bound", as(shownCharacters + 1), as(shownCharacters + 1)},
        {"at the whole bound", as(wholeCharacters), as(wholeCharacters)},
        {"one over it", as(wholeCharacters + 1), as(shownCharacters) + OutsideText::ellipsis},
        {"five megabytes", as(5 * 1024 * 1024), as(shownCharacters) + OutsideText::ellipsis},
        {"a Windows line break shows as one", u"Да\r\nНет"_s, u"Да\nНет"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const OutsideText::Shown shown = OutsideText::readable(c.text);
        EXPECT_EQ(shown.text, c.shown);
        EXPECT_FALSE(shown.text.contains(QChar(0x200B)));
        EXPECT_EQ(OutsideText::original(shown, c.text, 0, shown.text.size()), c.text) << "the whole, copied";
        EXPECT_EQ(OutsideText::original(shown, c.text, 1, 2), c.text.mid(1, 1)) << "a part";
    }
}

// The reader of a text of any length lays out only the paragraphs it shows: a paragraph too long for
// that shows as lines of a bounded length, and still copies as the text has it.
TEST(OutsideText, AReaderShowsAHugeParagraphInPartsAndCopiesItAsItStands) {
    const QString words = u"Тариф без конца "_s.repeated(1000);
    const QString run = as(2 * shownCharacters + 5);
    const QString text = words + u"\r\n"_s + run + u"\nконец"_s;
    const OutsideText::Shown shown = OutsideText::inParts(text);
    for (const QString& line : shown.text.split(u'\n'))
        EXPECT_LE(line.size(), shownCharacters);
    EXPECT_GT(shown.text.count(u'\n'), 5);
    EXPECT_TRUE(shown.text.startsWith(u"Тариф без конца "_s));
    EXPECT_EQ(OutsideText::original(shown, text, 0, shown.text.size()), text);
    // Any stretch across the breaks copies as the text has it.
    const QString copied = OutsideText::original(shown, text, 10, shown.text.size() - 3);
    EXPECT_EQ(copied, text.mid(10, text.size() - 13));
    const qsizetype firstBreak = shown.text.indexOf(u'\n');
    EXPECT_EQ(OutsideText::original(shown, text, firstBreak - 3, firstBreak + 3), text.mid(firstBreak - 3, 5))
        << "the break stands for nothing";
}

// Each place of a view's document copies as what it shows there: a character as itself, a line break as
// the text's own break ("\n", "\r" or "\r\n"), or, in the reader only, as nothing where the reader breaks
// a paragraph too long to lay out whole; the ellipsis of a cut text as the rest of the text. In order, the
// places give the whole text.
void expectEachPlaceCopiesAsShown(const OutsideText::Shown& shown, const QString& text, bool reader) {
    QTextDocument document;
    document.setPlainText(shown.text);
    ASSERT_EQ(document.characterCount() - 1, shown.text.size()) << "the view's places are the shown ones";
    QString copied;
    for (qsizetype place = 0; place < shown.text.size(); ++place) {
        const QString part = OutsideText::original(shown, text, place, place + 1);
        const QChar there = document.characterAt(int(place));
        SCOPED_TRACE("place " + std::to_string(place));
        if (there == QChar::ParagraphSeparator) {
            const bool textBreak = part == u"\n"_s || part == u"\r"_s || part == u"\r\n"_s;
            EXPECT_TRUE(textBreak || (reader && part.isEmpty())) << part.toStdString();
        } else if (there == OutsideText::ellipsis && !reader && place == shown.text.size() - 1 &&
                   text.size() > wholeCharacters) {
            EXPECT_EQ(part, text.mid(copied.size()));
        } else {
            EXPECT_EQ(part, QString(there));
        }
        copied += part;
    }
    EXPECT_EQ(copied, text);
}

// Carriage returns in any mix, alone, doubled or before a cut, shift nothing that is copied.
TEST(OutsideText, WhatIsCopiedOfAnyLineBreaksIsTheTextsOwn) {
    const QString cut = as(shownCharacters - 1);
    const QString rest = as(wholeCharacters);
    const struct {
        const char* what;
        QString text;
    } cases[] = {
        {"\\r\\r\\n", u"Key:\r\r\nABCDEF"_s},
        {"\\r\\r\\r\\n", u"a\r\r\r\nb"_s},
        {"\\r\\n\\r\\n", u"a\r\n\r\nb"_s},
        {"mixed with \\n and \\n\\r", u"x\n\ry\r\n\rz\r\r\n\n"_s},
        {"a lone \\r at the start", u"\rstart"_s},
        {"a lone \\r at the end", u"end\r"_s},
        {"\\r just before the cut of a long text", cut + u"\r"_s + rest},
        {"\\r\\r\\n across the cut of a long text", cut + u"\r\r\n"_s + rest},
        {"\\r just before a cut of the reader", as(shownCharacters) + u"\r"_s + as(10)},
        {"\\r where the reader cuts", cut + u"\r"_s + as(10)},
        {"\\r\\r\\n where the reader cuts", cut + u"\r\r\n"_s + as(shownCharacters + 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            SCOPED_TRACE("the view");
            expectEachPlaceCopiesAsShown(OutsideText::readable(c.text), c.text, false);
        }
        {
            SCOPED_TRACE("the reader");
            expectEachPlaceCopiesAsShown(OutsideText::inParts(c.text), c.text, true);
        }
        if (c.text.size() > 32)
            continue;
        // Every selection in a view, and Select All.
        OutsideTextLabel view(u"messageText"_s);
        view.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        view.setFullText(c.text);
        const OutsideText::Shown shown = OutsideText::readable(c.text);
        QStringList parts; // what each place copies, checked above
        for (qsizetype place = 0; place < shown.text.size(); ++place)
            parts << OutsideText::original(shown, c.text, place, place + 1);
        for (int from = 0; from < parts.size(); ++from) {
            for (int to = from + 1; to <= parts.size(); ++to) {
                QTextCursor cursor(view.document());
                cursor.setPosition(from);
                cursor.setPosition(to, QTextCursor::KeepAnchor);
                view.setTextCursor(cursor);
                EXPECT_EQ(view.selectedFullText(), parts.mid(from, to - from).join(QString()))
                    << "from " << from << " to " << to;
            }
        }
        view.selectAll();
        EXPECT_EQ(view.selectedFullText(), c.text);
    }
}

void mouse(QWidget& target, QEvent::Type type, QPoint at, Qt::MouseButtons held,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, at, target.mapToGlobal(at), Qt::LeftButton, held, modifiers);
    QCoreApplication::sendEvent(&target, &event);
}

// A double-click at `at` in `view`, as the mouse sends it.
void doubleClick(OutsideTextLabel& view, QPoint at) {
    mouse(*view.viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton);
    mouse(*view.viewport(), QEvent::MouseButtonRelease, at, Qt::NoButton);
    mouse(*view.viewport(), QEvent::MouseButtonDblClick, at, Qt::LeftButton);
    mouse(*view.viewport(), QEvent::MouseButtonRelease, at, Qt::NoButton);
}

// Where the text view draws place `position` of its text.
QPoint placeOf(const OutsideTextLabel& view, int position) {
    QTextCursor cursor(view.document());
    cursor.setPosition(position);
    return view.cursorRect(cursor).center();
}

// What a drag of the view's selection would carry, as the text control asks for it.
struct DragOf : OutsideTextLabel {
    using OutsideTextLabel::createMimeDataFromSelection;
};
QString dragged(const OutsideTextLabel& view) {
    const std::unique_ptr<QMimeData> data((view.*&DragOf::createMimeDataFromSelection)());
    return data->text();
}

QString accessibleText(QWidget& widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&widget);
    if (QAccessibleTextInterface* text = accessible ? accessible->textInterface() : nullptr)
        return text->text(0, text->characterCount());
    return accessible ? accessible->text(QAccessible::Value) : QString();
}

// Each way a selection leaves a view: Ctrl+C, the menu, the primary selection (where the platform has
// one), and a drag. Each gives exactly the text, and a screen reader reads the text as it stands.
TEST(OutsideTextLabel, WhatLeavesAViewIsTheTextItself) {
    const QString token = u"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b"_s;
    ASSERT_EQ(token.size(), 42);
    const QString link = u"https://example.org/"_s + u"a1b2c3d4e5"_s.repeated(30) + u"/"_s;
    const QString message = u"Ключ: "_s + token + u" — вставьте его в настройки."_s;
    struct Case {
        const char* what;
        QString text;
        // Selects in the view what the user would, and says what that is of the text.
        std::function<QString(OutsideTextLabel&)> select;
    };
    const Case cases[] = {
        {"a token, by a double-click", message,
         [&](OutsideTextLabel& view) {
             doubleClick(view, placeOf(view, int(message.indexOf(token)) + 20));
             return token;
         }},
        {"a whole message, by a drag of the mouse", message,
         [&](OutsideTextLabel& view) {
             const QPoint from = placeOf(view, 0) - QPoint(2, 0), to = placeOf(view, int(message.size()));
             mouse(*view.viewport(), QEvent::MouseButtonPress, from, Qt::LeftButton);
             mouse(*view.viewport(), QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
             mouse(*view.viewport(), QEvent::MouseMove, to + QPoint(20, 0), Qt::LeftButton);
             mouse(*view.viewport(), QEvent::MouseButtonRelease, to + QPoint(20, 0), Qt::NoButton);
             return message;
         }},
        {"a link that wraps, by the keyboard", link,
         [&](OutsideTextLabel& view) {
             view.setFocus();
             QTest::keySequence(&view, QKeySequence::SelectAll);
             return link;
         }},
    };
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        auto* view = new OutsideTextLabel(u"messageText"_s, &window);
        view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        view->setFullText(c.text);
        view->setGeometry(0, 0, 300, view->heightForWidth(300));
        window.resize(320, view->height() + 20);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        // Long words break inside the view's width, with nothing put into the text.
        EXPECT_LE(view->document()->idealWidth(), view->viewport()->width());
        EXPECT_EQ(view->toPlainText(), c.text);
        EXPECT_EQ(accessibleText(*view), c.text) << "what a screen reader reads";

        clipboard->clear(QClipboard::Selection);
        const QString expected = c.select(*view);
        EXPECT_EQ(view->selectedFullText(), expected);
        if (hasPrimarySelection()) {
            EXPECT_EQ(clipboard->text(QClipboard::Selection), expected) << "the primary selection";
        }
        EXPECT_EQ(dragged(*view), expected) << "a drag";

        clipboard->clear();
        view->setFocus();
        QTest::keySequence(view, QKeySequence::Copy);
        EXPECT_EQ(clipboard->text(), expected) << "Ctrl+C";

        clipboard->clear();
        fromMenu(*view, 0);
        EXPECT_EQ(clipboard->text(), expected) << "the menu";
    }

    // A link longer than a line wraps on several.
    OutsideTextLabel view(u"messageText"_s);
    view.setFullText(link);
    EXPECT_GT(view.heightForWidth(300), 3 * view.fontMetrics().lineSpacing());
}

// One selection shows at a time: a click in another text takes the selection away from the first, while
// what the first put in the primary selection stays; the text's own menu leaves it.
TEST(OutsideTextLabel, ASelectionGoesWhenTheUserGoesOn) {
    QWidget window;
    auto* rows = new QVBoxLayout(&window);
    OutsideTextLabel* views[2];
    for (OutsideTextLabel*& view : views) {
        view = new OutsideTextLabel(u"messageText"_s);
        view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        view->setFullText(u"Получил, спасибо!"_s);
        rows->addWidget(view);
    }
    window.resize(320, 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear(QClipboard::Selection);

    // Clicks as the window system brings them, which move the focus.
    QTest::mouseDClick(views[0]->viewport(), Qt::LeftButton, {}, placeOf(*views[0], 2));
    ASSERT_EQ(views[0]->selectedFullText(), u"Получил"_s);
    ASSERT_EQ(QApplication::focusWidget(), views[0]);
    fromMenu(*views[0], 0);
    EXPECT_EQ(views[0]->selectedFullText(), u"Получил"_s) << "the menu leaves it";

    QTest::mouseClick(views[1]->viewport(), Qt::LeftButton, {}, placeOf(*views[1], 10));
    EXPECT_EQ(QApplication::focusWidget(), views[1]);
    EXPECT_EQ(views[0]->selectedFullText(), QString());
    if (hasPrimarySelection()) {
        EXPECT_EQ(clipboard->text(QClipboard::Selection), u"Получил"_s) << "still there to paste";
    }
}

// The wheel over a reading text is left to the list or page it stands in, even where the text is given
// less room than its lines take: the text never scrolls itself.
TEST(OutsideTextLabel, TheWheelIsLeftToWhatTheTextStandsIn) {
    QWidget window;
    auto* view = new OutsideTextLabel(u"messageText"_s, &window);
    view->setFullText(u"Строка текста.\n"_s.repeated(40));
    view->setGeometry(0, 0, 300, 60);
    window.resize(320, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPointF at(20, 20);
    QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &wheel);
    EXPECT_FALSE(wheel.isAccepted());
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
}

// A prompt shown in three lines at most copies as it was written: no line breaks where its lines wrap,
// no ellipsis for the rest.
TEST(LineLimitedLabel, ASelectedPromptCopiesAsWritten) {
    const QString prompt = u"Старый маяк на скалистом берегу северного моря в шторм, волны разбиваются о "
                           u"камни,   над водой кружат чайки, вдалеке проходит рыболовное судно"_s;
    QWidget window;
    auto* label = new LineLimitedLabel(u"aiMediaCardPrompt"_s, 3, &window);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setGeometry(0, 0, 200, 100);
    label->setFullText(prompt);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(label->text().contains(u'\n'));
    ASSERT_TRUE(label->text().endsWith(OutsideText::ellipsis));

    QClipboard* clipboard = QGuiApplication::clipboard();
    struct Case {
        const char* what;
        int from;
        int to; // in what the label shows; -1 for its end
        QString copied;
    };
    // The first line is the prompt's beginning; the second starts where its words are in the prompt.
    const int lineBreak = int(label->text().indexOf(u'\n'));
    const qsizetype second = prompt.indexOf(label->text().mid(lineBreak + 1, 10), lineBreak);
    const Case cases[] = {
        {"all", 0, -1, prompt},
        {"the first word", 0, 6, u"Старый"_s},
        {"across a line's end, with the spaces there", lineBreak - 2, lineBreak + 3,
         prompt.mid(lineBreak - 2, second + 2 - (lineBreak - 2))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int to = c.to < 0 ? int(label->text().size()) : c.to;
        label->setSelection(c.from, to - c.from);
        const QString& copied = c.copied;
        EXPECT_EQ(label->selectedFullText(), copied);

        clipboard->clear();
        label->setFocus();
        QTest::keySequence(label, QKeySequence::Copy);
        EXPECT_EQ(clipboard->text(), copied) << "Ctrl+C";

        clipboard->clear();
        fromMenu(*label, 0);
        EXPECT_EQ(clipboard->text(), copied) << "the menu";
    }

    // Selected by the mouse, into the primary selection; a press inside it starts a new selection, never
    // a drag of the lines as shown.
    clipboard->clear(QClipboard::Selection);
    fromMenu(*label, 1);
    ASSERT_EQ(label->selectedText().size(), label->text().size());
    if (hasPrimarySelection()) {
        EXPECT_EQ(clipboard->text(QClipboard::Selection), prompt) << "the primary selection";
    }
    QTest::mousePress(label, Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_FALSE(label->hasSelectedText());
    QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_EQ(label->accessibleName(), prompt);
}

// A prompt selected with the mouse copies by its menu: the right click that opens the menu keeps the
// selection, and a Shift+click extends it.
TEST(LineLimitedLabel, AMouseSelectionCopiesByItsMenu) {
    const QString prompt = u"Старый маяк на скалистом берегу северного моря в шторм"_s;
    QWidget window;
    auto* label = new LineLimitedLabel(u"aiMediaCardPrompt"_s, 3, &window);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFullText(prompt);
    label->setGeometry(0, 0, 600, label->heightForWidth(600));
    window.resize(620, label->height() + 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(label->text(), prompt) << "one line";
    // Where the label draws the place before character `index`.
    const auto placeOf = [&](qsizetype index) {
        const QRect area = label->contentsRect();
        return QPoint(area.left() + label->fontMetrics().horizontalAdvance(prompt.left(index)),
                      area.top() + label->fontMetrics().lineSpacing() / 2);
    };
    const qsizetype lighthouse = prompt.indexOf(u"маяк"_s);
    const qsizetype rock = prompt.indexOf(u"скалистом"_s) + 9;
    const struct {
        const char* what;
        bool extended; // a Shift+click after the drag takes the selection on to `rock`
        QString copied;
    } cases[] = {
        {"a drag over two words", false, u"маяк на"_s},
        {"extended by a Shift+click", true, u"маяк на скалистом"_s},
    };
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        label->setSelection(0, 0);
        const QPoint from = placeOf(lighthouse), to = placeOf(lighthouse + 7);
        mouse(*label, QEvent::MouseButtonPress, from, Qt::LeftButton);
        mouse(*label, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        mouse(*label, QEvent::MouseMove, to, Qt::LeftButton);
        mouse(*label, QEvent::MouseButtonRelease, to, Qt::NoButton);
        if (c.extended) {
            mouse(*label, QEvent::MouseButtonPress, placeOf(rock), Qt::LeftButton, Qt::ShiftModifier);
            mouse(*label, QEvent::MouseButtonRelease, placeOf(rock), Qt::NoButton, Qt::ShiftModifier);
        }
        clipboard->setText(u"held before"_s);
        fromMenu(*label, 0, placeOf(lighthouse + 2));
        EXPECT_EQ(clipboard->text(), c.copied) << "the menu";
        EXPECT_EQ(label->selectedFullText(), c.copied) << "still selected";
    }
}

// The reader a text too long for its view opens in: the whole text, and a way out, each named.
TEST(OutsideTextReader, Picture) {
    QString text;
    for (int i = 1; text.size() <= wholeCharacters; ++i)
        text += u"Абзац %1: длинный ответ, который целиком не помещается в пузыре сообщения.\n"_s.arg(i);
    QWidget window;
    auto* view = new OutsideTextLabel(u"messageText"_s, &window);
    view->setFullText(text);
    view->setGeometry(0, 0, 400, view->heightForWidth(400));
    window.resize(420, view->height() + 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* showWhole = view->findChild<QPushButton*>(u"showWholeText"_s);
    ASSERT_TRUE(showWhole && showWhole->isVisible());
    showWhole->click();
    auto* reader = window.findChild<QWidget*>(u"outsideTextReader"_s);
    ASSERT_TRUE(reader);
    ASSERT_FALSE(ScreenshotCheck::save(*reader, u"outside-text-reader"_s).isEmpty());
    EXPECT_EQ(ScreenshotCheck::tightTexts(*reader), QStringList());
    EXPECT_EQ(ScreenshotCheck::unnamedControls(*reader), QStringList());
    reader->close();
}

} // namespace
