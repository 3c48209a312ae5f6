// The growing text field: its height by lines, that only the user's edits are reported, and the limit
// in user-perceived characters with the cursor where the user typed.
#include "FittedTextEdit.h"

#include "Look.h"
#include "ScreenshotCheck.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class FittedField : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Look::apply(*qApp); }

    FittedField() {
        auto* column = new QVBoxLayout(&window);
        column->addWidget(field);
        column->addStretch();
        window.resize(360, 400);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
    }

    // The text the user leaves with the cursor at `cursor`.
    void start(const QString& text, qsizetype cursor) {
        field->setText(text);
        QTextCursor at = field->textCursor();
        at.setPosition(int(cursor));
        field->setTextCursor(at);
    }

    // A key whose text is `text`, as a keyboard layout or an input method gives it.
    void type(const QString& text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
        QApplication::sendEvent(field, &press);
    }

    void paste(const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        field->paste();
    }

    QStringList editedTexts(const QSignalSpy& spy) const {
        QStringList texts;
        for (const QList<QVariant>& signal : spy)
            texts << signal.at(0).toString();
        return texts;
    }

    QWidget window;
    FittedTextEdit* field = new FittedTextEdit(u"prompt"_s, 3, 6);
};

QString lines(int count) {
    QStringList rows;
    for (int i = 0; i < count; ++i)
        rows << u"строка %1"_s.arg(i + 1);
    return rows.join(u'\n');
}

} // namespace

TEST_F(FittedField, GrowsFromItsFewestLinesToItsMostThenScrolls) {
    const int line = QFontMetrics(field->font()).lineSpacing();
    const QString wrapped = u"длинная строка, которая переносится на следующие строки поля ввода, "
                            "пока не займёт четыре или пять строк по ширине поля, а в узком поле ещё больше: "
                            "так пишут длинный запрос к модели, не нажимая перевода строки"_s;
    const struct {
        const char* what;
        QString text;
        int shownLines;
        bool scrolls;
    } cases[] = {
        {"empty", u""_s, 3, false},           {"one line", lines(1), 3, false},
        {"three lines", lines(3), 3, false},  {"four lines", lines(4), 4, false},
        {"six lines", lines(6), 6, false},    {"seven lines", lines(7), 6, true},
        {"twenty lines", lines(20), 6, true}, {"back to two lines", lines(2), 3, false},
    };
    field->setText(u""_s);
    QCoreApplication::processEvents();
    const int empty = field->height();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        field->setText(c.text);
        QCoreApplication::processEvents();
        EXPECT_NEAR(field->height(), empty + (c.shownLines - 3) * line, c.shownLines - 3 + 1);
        EXPECT_EQ(field->verticalScrollBar()->maximum() > 0, c.scrolls)
            << "all the text in view unless past the most";
    }

    // Lines wrapped at the field's width count as lines, at the width the field has once the scroll bar
    // of a longer text has gone.
    field->setText(lines(20));
    QCoreApplication::processEvents();
    field->setText(wrapped);
    QCoreApplication::processEvents();
    int shown = 0;
    for (QTextBlock block = field->document()->begin(); block.isValid(); block = block.next())
        shown += block.layout()->lineCount();
    ASSERT_GT(shown, 3) << "the text wraps at this width";
    ASSERT_LE(shown, 6);
    EXPECT_NEAR(field->height(), empty + (shown - 3) * line, shown - 3 + 1);
    EXPECT_EQ(field->verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(ScreenshotCheck::save(window, u"fitted-text-wrapped"_s).isEmpty());

    // Narrower, the same text takes more lines.
    window.resize(260, 400);
    QCoreApplication::processEvents();
    EXPECT_GT(field->height(), empty + (shown - 3) * line);
}

TEST_F(FittedField, ReportsTheUsersEditsOnlyAndSettingTheShownTextChangesNothing) {
    QSignalSpy edited(field, &FittedTextEdit::edited);
    field->setText(u"из хранилища"_s);
    EXPECT_EQ(edited.count(), 0) << "text from code";

    start(u"из хранилища"_s, 12);
    QTest::keyClicks(field, u"ab"_s);
    EXPECT_EQ(editedTexts(edited), (QStringList{u"из хранилищаa"_s, u"из хранилищаab"_s}));

    // The view redraws with the store's text, which is what the field shows: the cursor stays.
    start(u"из хранилищаab"_s, 3);
    edited.clear();
    field->setText(u"из хранилищаab"_s);
    EXPECT_EQ(field->textCursor().position(), 3);
    field->setText(u""_s); // the store cleared the draft after sending
    EXPECT_EQ(edited.count(), 0);

    QTest::keyClicks(field, u"x"_s);
    field->undo();
    EXPECT_EQ(editedTexts(edited), (QStringList{u"x"_s, u""_s})) << "an undo is the user's too";
}

TEST_F(FittedField, ALimitKeepsTheBeginningWholeCharactersAndTheCursorWhereTheUserTyped) {
    const QString thumb = u"👍🏽"_s; // a thumb and its skin tone: one character of four code units
    const QString flag = u"🇷🇺"_s;        // two regional indicators: one character
    const QString acute = u"e\u0301"_s;  // e and a combining acute accent: one character
    const struct {
        const char* what;
        QString text;
        qsizetype cursor;
        QString typed; // pasted when it holds more than one code unit
        QString result;
        qsizetype cursorAfter;
    } cases[] = {
        {"typed at the end of a full field", u"abcde"_s, 5, u"f"_s, u"abcde"_s, 5},
        {"typed inside a full field", u"abcde"_s, 2, u"X"_s, u"abXcd"_s, 3},
        {"a thumb with its tone at the edge", u"abcd"_s, 4, thumb + u"xy"_s, u"abcd"_s + thumb, 8},
        {"two flags where one fits", u"abcd"_s, 4, flag + flag, u"abcd"_s + flag, 8},
        {"a flag inside a full field", u"abcde"_s, 1, flag, u"a"_s + flag + u"bcd"_s, 5},
        {"an accent joining the last character", u"abcde"_s, 5, u"\u0301"_s, u"abcd"_s + acute, 6},
        {"a paste far over the limit", u""_s, 0, QString(1500, u'я'), u"яяяяя"_s, 5},
        {"within the limit", u"ab"_s, 1, thumb, u"a"_s + thumb + u"b"_s, 5},
    };
    field->setLimit(5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.text, c.cursor);
        QSignalSpy edited(field, &FittedTextEdit::edited);
        if (c.typed.size() == 1)
            type(c.typed);
        else
            paste(c.typed);
        EXPECT_EQ(field->toPlainText(), c.result);
        EXPECT_EQ(field->textCursor().position(), c.cursorAfter);
        ASSERT_FALSE(edited.isEmpty());
        EXPECT_EQ(edited.last().at(0).toString(), c.result) << "the store gets what the field holds";
    }
}

TEST_F(FittedField, OneUndoTakesBackAnEditCutAtTheLimit) {
    field->setLimit(5);
    start(u"abc"_s, 3);
    paste(u"defgh"_s);
    ASSERT_EQ(field->toPlainText(), u"abcde"_s);
    field->undo();
    EXPECT_EQ(field->toPlainText(), u"abc"_s);
}
