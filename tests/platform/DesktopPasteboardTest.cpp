/*
 * Checks a pasteboard that counts clipboard changes from its own creation and hands out text only.
 * Both tests drive the application's one shared clipboard, through the pasteboard and directly as
 * another program would. The count rises by a change signal or, failing that, when a read finds
 * different text.
 */
#include "DesktopPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(DesktopPasteboardTest, CountsEveryChangeAndReadsOnlyText) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    DesktopPasteboard pasteboard;
    EXPECT_EQ(pasteboard.changeCount(), 0);

    pasteboard.setText(u"https://portal.example/login/abcdefghijkl"_s);
    EXPECT_EQ(pasteboard.changeCount(), 1);
    EXPECT_EQ(pasteboard.text(), u"https://portal.example/login/abcdefghijkl"_s);

    clipboard->setText(u"скопировано другой программой"_s);
    EXPECT_EQ(pasteboard.changeCount(), 2);
    EXPECT_EQ(pasteboard.text(), u"скопировано другой программой"_s);

    // The clipboard takes ownership of the mime data, so the test does not delete it.
    auto* image = new QMimeData;
    image->setImageData(QImage(2, 2, QImage::Format_RGB32));
    clipboard->setMimeData(image);
    EXPECT_EQ(pasteboard.changeCount(), 3);
    EXPECT_EQ(pasteboard.text(), std::nullopt);
}

// Where another program's copy sends no signal (Wayland, window in the background), reading notices it.
TEST(DesktopPasteboardTest, ANewTextCountsWhenReadWithoutASignal) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(u"before"_s);
    DesktopPasteboard pasteboard;
    // Cutting the signal leaves the read in changeCount() as the one way to notice the new text.
    QObject::disconnect(clipboard, nullptr, &pasteboard, nullptr);
    EXPECT_EQ(pasteboard.changeCount(), 0);
    clipboard->setText(u"copied while away"_s);
    EXPECT_EQ(pasteboard.changeCount(), 1);
    EXPECT_EQ(pasteboard.changeCount(), 1) << "the same text counts once";
}
