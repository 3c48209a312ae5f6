// A button of a shared row: its text cut short only while its width is too narrow for it.
#include "ElidedButton.h"

#include <QApplication>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(ElidedButton, CutsItsTextOnlyWhileTooNarrowAndAlwaysFits) {
    const QString text = u"Folder on this computer"_s;
    ElidedButton button(u"folder"_s);
    button.setFullText(text);
    const int needs = QPushButton(text).sizeHint().width();
    button.show();
    // Narrower, wider again, and narrow after a cut text: each width is measured afresh.
    for (const int width : {needs + 20, needs, needs - 1, needs * 2 / 3, needs, needs - 30}) {
        SCOPED_TRACE(width);
        button.resize(width, 30);
        const bool cut = width < needs;
        EXPECT_EQ(button.text() == text, !cut) << button.text().toStdString();
        EXPECT_EQ(button.text().endsWith(u'…'), cut);
        EXPECT_LE(button.sizeHint().width(), width) << "the text shown fits";
        EXPECT_EQ(button.toolTip(), cut ? text : QString());
        EXPECT_EQ(button.accessibleName(), text);
    }
}
