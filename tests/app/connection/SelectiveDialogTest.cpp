// The services dialog as the model asks for it, drawn by the desktop's dialogs.
#include "DesktopDialogs.h"
#include "ModelHarness.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Hands the very request the model made to the real dialog, so a change in the model's sizes or in
// the dialog's layout shows up here.
TEST(SelectiveDialogTest, EveryServiceTheLabelAndTheFieldFitTheAccessory) {
    ModelHarness harness;
    harness.model.pickServices();
    ASSERT_EQ(harness.seams.dialogs.requests.size(), 1);

    DesktopDialog dialog(harness.seams.dialogs.requests[0]);
    dialog.show();
    // Sizes are read after the window is shown, when the layout has been applied.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QString shot = QCoreApplication::applicationDirPath() + u"/SelectiveServicesDialog.png"_s;
    ASSERT_TRUE(dialog.grab().save(shot)) << shot.toStdString();

    const auto* accessory = dialog.findChild<QWidget*>(u"dialogAccessory"_s);
    ASSERT_TRUE(accessory);
    EXPECT_EQ(accessory->width(), 360);
    // The width is fixed, but the height may grow beyond 358 where the style needs taller rows.
    EXPECT_GE(accessory->height(), 12 * 24 + 70);
    EXPECT_TRUE(dialog.rect().contains(QRect(accessory->mapTo(&dialog, QPoint(0, 0)), accessory->size())));
    // The search goes through all levels, so an extra wrapper widget would also break the count of
    // 14.
    const QList<QWidget*> rows = accessory->findChildren<QWidget*>();
    EXPECT_EQ(rows.size(), 12 + 2) << "the services, the label and the field";
    for (const QWidget* row : rows) {
        const QRect within(row->mapTo(accessory, QPoint(0, 0)), row->size());
        EXPECT_TRUE(accessory->rect().contains(within)) << row->objectName().toStdString();
        const auto* label = qobject_cast<const QLabel*>(row);
        // Wrapped text needs more height the narrower it gets, so a label is asked about its
        // actual width.
        const int needed = label ? label->heightForWidth(label->width()) : row->minimumSizeHint().height();
        EXPECT_GE(row->height(), needed) << row->objectName().toStdString();
        EXPECT_GE(row->width(), row->minimumSizeHint().width()) << row->objectName().toStdString();
    }
    const auto* field = dialog.findChild<QLineEdit*>(u"dialogField0"_s);
    ASSERT_TRUE(field);
    // 24 is the least height; a style whose line edit needs more gets more.
    EXPECT_EQ(field->size(), QSize(340, std::max(24, field->minimumSizeHint().height())));
    EXPECT_TRUE(dialog.findChild<QCheckBox*>(u"dialogCheckBox11"_s));
    EXPECT_EQ(dialog.findChild<QLabel*>(u"dialogFieldLabel0"_s)->textFormat(), Qt::PlainText);
}
