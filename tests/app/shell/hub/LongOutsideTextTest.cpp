// Texts of any length from the portal or a peer, in the labels, buttons, choices and menu entries that
// show them: a 5 MB text shows cut short with an ellipsis, also after a resize, while an ordinary text
// shows whole, and a text there to be read stays reachable whole; a long answer or message shows whole
// and copies whole; a link longer than its bubble wraps inside it. How long a 5 MB text takes to show is
// measured by bench/LongOutsideTextBench.
#include "ContextMenu.h"
#include "Look.h"
#include "OutsideTextPlaces.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// A long answer of 20,000 characters: numbered sentences in paragraphs, and a last sentence to find.
const QString& twentyThousand() {
    static const QString text = [] {
        QString made;
        for (int i = 1; made.size() < 20'000 - 100; ++i)
            made += u"Предложение %1 длинного ответа, как их пишет помощник. "_s.arg(i) +
                    (i % 8 == 0 ? u"\n\n"_s : QString());
        made += lastSentence;
        return made.leftJustified(20'000, u' ', false);
    }();
    return text;
}

class LongOutsideText : public ::testing::Test, public OutsideTextPlaces {
public:
    static void SetUpTestSuite() { Look::apply(*qApp); }
};

// Finds the place's text in `view`, or fails.
QWidget* textIn(QWidget& view, const OutsideTextPlaces::Place& place) {
    auto* found = view.findChild<QWidget*>(place.label);
    EXPECT_TRUE(found) << place.what;
    return found;
}

// Scrolls every scroll area around `widget` to its end, and says whether the bottom line of `widget`
// is then inside all of them.
bool bottomReached(QWidget& widget) {
    for (QWidget* around = widget.parentWidget(); around; around = around->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(around)) {
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
            OutsideTextPlaces::settle();
        }
    const QPoint bottom(2, widget.height() - 2);
    for (QWidget* around = widget.parentWidget(); around; around = around->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(around))
            if (!area->viewport()->rect().contains(widget.mapTo(area->viewport(), bottom)))
                return false;
    return true;
}

TEST_F(LongOutsideText, AFiveMegabyteTextShowsCutShortAndOpensWhole) {
    const QString ordinary = u"Тариф «Год» 🇷🇺"_s;
    for (const Place& place : outsideTextPlaces()) {
        SCOPED_TRACE(place.what);
        {
            const std::unique_ptr<QWidget> view = place.view(*this, ordinary);
            view->show();
            settle();
            const std::optional<QString> shown = shownText(*view, place.label);
            ASSERT_TRUE(shown) << "shown";
            EXPECT_TRUE(shown->contains(ordinary))
                << "an ordinary text shows whole: " << shown->toStdString();
        }

        const std::unique_ptr<QWidget> view = place.view(*this, fiveMegabytes());
        view->resize(900, 700);
        view->show();
        settle();
        view->resize(700, 600);
        settle();

        const std::optional<QString> cut = shownText(*view, place.label);
        ASSERT_TRUE(cut) << "shown";
        EXPECT_TRUE(cut->endsWith(u'…'));
        EXPECT_LT(cut->size(), 25'000);
        if (!place.reading)
            continue;
        QWidget* text = textIn(*view, place);
        ASSERT_TRUE(text);

        // The whole text, to its last sentence, is a click away.
        auto* showWhole = text->findChild<QPushButton*>(u"showWholeText"_s);
        ASSERT_TRUE(showWhole);
        EXPECT_TRUE(showWhole->isVisible());
        showWhole->click();
        auto* reader = view->window()->findChild<QPlainTextEdit*>(u"outsideTextReaderText"_s);
        ASSERT_TRUE(reader);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(reader->window()));
        reader->moveCursor(QTextCursor::End);
        reader->ensureCursorVisible();
        settle();
        EXPECT_TRUE(reader->document()->lastBlock().text().endsWith(lastSentence));
        EXPECT_TRUE(reader->viewport()->rect().contains(reader->cursorRect().center())) << "the end, in view";
        QGuiApplication::clipboard()->clear();
        reader->selectAll();
        reader->copy();
        EXPECT_TRUE(QGuiApplication::clipboard()->text() == fiveMegabytes()) << "the whole, copied";
        reader->window()->close();
        settle();
    }
}

// A text there to be read, of 20,000 characters: its place shows it whole, down to its last sentence
// once scrolled there, and copies it whole by the keyboard and by the menu.
TEST_F(LongOutsideText, ALongTextShowsWholeAndCopiesWhole) {
    const QString& text = twentyThousand();
    ASSERT_EQ(text.size(), 20'000);
    for (const Place& place : outsideTextPlaces()) {
        if (!place.reading)
            continue;
        SCOPED_TRACE(place.what);
        const std::unique_ptr<QWidget> view = place.view(*this, text);
        view->resize(900, 700);
        view->show();
        settle();

        auto* shown = qobject_cast<OutsideTextLabel*>(textIn(*view, place));
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->toPlainText(), text);
        EXPECT_FALSE(shown->findChild<QPushButton*>(u"showWholeText"_s)->isVisible());
        EXPECT_GE(shown->viewport()->height(), int(shown->document()->size().height())) << "no line cut off";
        EXPECT_TRUE(shown->document()->lastBlock().text().contains(lastSentence));
        EXPECT_TRUE(bottomReached(*shown)) << "the last sentence, in view";

        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        shown->setFocus();
        QTest::keySequence(shown, QKeySequence::SelectAll);
        QTest::keySequence(shown, QKeySequence::Copy);
        EXPECT_EQ(clipboard->text(), text) << "by the keyboard";

        clipboard->clear();
        shown->setTextCursor(QTextCursor(shown->document()));
        fromMenu(*shown, 1);
        fromMenu(*shown, 0);
        EXPECT_EQ(clipboard->text(), text) << "by the menu";
    }
}

// A link of 321 characters, in a bubble of a chat pane 700 wide: its lines fit the bubble, which fits
// the row, and the text is the link as sent.
TEST_F(LongOutsideText, ALinkLongerThanItsBubbleWrapsInsideIt) {
    const QString link = u"https://example.org/"_s + u"a1b2c3d4e5"_s.repeated(30) + u"/"_s;
    ASSERT_EQ(link.size(), 321);
    ThreadClock unused;
    const std::unique_ptr<QWidget> view =
        chatView<ChatMessengerPane>(u"messages"_s, &NativeChatStore::messages, {message(link)}, unused);
    view->resize(700, 500);
    view->show();
    settle();

    const auto* label = view->findChild<OutsideTextLabel*>(u"messageText"_s);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->toPlainText(), link);
    const QTextLayout* layout = label->document()->firstBlock().layout();
    EXPECT_GT(layout->lineCount(), 1);
    for (int line = 0; line < layout->lineCount(); ++line)
        EXPECT_LE(layout->lineAt(line).naturalTextWidth(), label->viewport()->width()) << "line " << line;
    EXPECT_GE(label->viewport()->height(), int(label->document()->size().height()));
    const QWidget* bubble = label->parentWidget();
    EXPECT_LE(bubble->mapTo(view.get(), QPoint(bubble->width(), 0)).x(), view->width());
}

} // namespace
