#include "DesktopDialogs.h"

#include "NamedChild.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

DialogRequest sample() {
    DialogRequest request;
    request.message = u"Ключ восстановления истории <b>не</b> &amp; разметка"_s;
    request.informativeText =
        u"Ключ сохранится на этом компьютере для следующих входов. Без него историю "
        u"переписки на новом устройстве не восстановить, поэтому храните его надёжно."_s;
    request.buttons = {u"Восстановить"_s, u"Отмена"_s, u"Поддержка & помощь"_s};
    request.checkBoxes = {{u"Запомнить на этом устройстве"_s, true}, {u"Показывать ключ"_s, false}};
    request.fields = {{u"Телефон с кодом страны"_s, u"+7"_s, {}, false, QSize(300, 26)},
                      {u"Ключ"_s, {}, u"32 символа"_s, true, {}}};
    return request;
}

template <typename T>
T* child(const QWidget& dialog, const QString& name) {
    return namedChild<T>(dialog, name);
}

TEST(DesktopDialogTest, ShowsEveryPartUnclippedAsPlainText) {
    DesktopDialog dialog(sample());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QString shot = QCoreApplication::applicationDirPath() + u"/DesktopDialog.png"_s;
    ASSERT_TRUE(dialog.grab().save(shot)) << shot.toStdString();

    const QList<QWidget*> parts = dialog.findChildren<QWidget*>();
    EXPECT_EQ(parts.size(), 11);
    for (const QWidget* part : parts) {
        const QRect within(part->mapTo(&dialog, QPoint(0, 0)), part->size());
        EXPECT_TRUE(dialog.rect().contains(within)) << part->objectName().toStdString();
        EXPECT_GE(part->width(), part->minimumSizeHint().width()) << part->objectName().toStdString();
        const auto* label = qobject_cast<const QLabel*>(part);
        const int needed = label ? label->heightForWidth(label->width()) : part->minimumSizeHint().height();
        EXPECT_GE(part->height(), needed) << part->objectName().toStdString();
    }

    const auto* message = child<QLabel>(dialog, u"dialogMessage"_s);
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    EXPECT_EQ(message->text(), sample().message);
    EXPECT_EQ(child<QLabel>(dialog, u"dialogInformativeText"_s)->textFormat(), Qt::PlainText);
    EXPECT_EQ(child<QLabel>(dialog, u"dialogFieldLabel0"_s)->textFormat(), Qt::PlainText);
    EXPECT_EQ(child<QLineEdit>(dialog, u"dialogField1"_s)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(child<QLineEdit>(dialog, u"dialogField1"_s)->placeholderText(), u"32 символа"_s);
    EXPECT_EQ(dialog.focusWidget(), child<QLineEdit>(dialog, u"dialogField0"_s));
    EXPECT_TRUE(child<QPushButton>(dialog, u"dialogButton0"_s)->isDefault());
    EXPECT_LT(child<QCheckBox>(dialog, u"dialogCheckBox1"_s)->y(),
              child<QLabel>(dialog, u"dialogFieldLabel0"_s)->y())
        << "the check boxes come first, then each field under its label";
    EXPECT_LT(child<QLabel>(dialog, u"dialogFieldLabel0"_s)->y(),
              child<QLineEdit>(dialog, u"dialogField0"_s)->y());
}

TEST(DesktopDialogTest, AnswersWithTheButtonTheTypedTextsAndTheCheckStates) {
    struct Case {
        const char* how;
        std::function<void(DesktopDialog&)> leave;
        int button;
    };
    const Case cases[] = {
        {"Return in a field",
         [](DesktopDialog& d) { QTest::keyClick(child<QLineEdit>(d, u"dialogField1"_s), Qt::Key_Return); },
         0},
        {"second button",
         [](DesktopDialog& d) {
             QTest::mouseClick(child<QPushButton>(d, u"dialogButton1"_s), Qt::LeftButton);
         },
         1},
        {"third button", [](DesktopDialog& d) { child<QPushButton>(d, u"dialogButton2"_s)->click(); }, 2},
        {"Escape", [](DesktopDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, -1},
    };
    for (const Case& c : cases) {
        DesktopDialog dialog(sample());
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // The focused field starts with its text selected, as a tabbed-into field does: typing replaces it.
        QTest::keyClick(child<QLineEdit>(dialog, u"dialogField0"_s), Qt::Key_End);
        QTest::keyClicks(child<QLineEdit>(dialog, u"dialogField0"_s), u"9001234567"_s);
        QTest::keyClicks(child<QLineEdit>(dialog, u"dialogField1"_s), u"s3cret pass"_s);
        child<QCheckBox>(dialog, u"dialogCheckBox0"_s)->click();
        QTest::keyClick(child<QCheckBox>(dialog, u"dialogCheckBox1"_s), Qt::Key_Space);
        c.leave(dialog);

        EXPECT_FALSE(dialog.isVisible()) << c.how;
        const DialogAnswer answer = dialog.answer();
        EXPECT_EQ(answer.button, c.button) << c.how;
        EXPECT_EQ(answer.checked, (QList<bool>{false, true})) << c.how;
        EXPECT_EQ(answer.texts, (QStringList{u"+79001234567"_s, u"s3cret pass"_s})) << c.how;
    }
}

TEST(DesktopDialogTest, RunReturnsWhenTheUserAnswers) {
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [] {
        if (QWidget* shown = QApplication::activeModalWidget())
            shown->findChild<QPushButton*>(u"dialogButton0"_s)->click();
    });
    answerer.start(10);
    DialogRequest request;
    request.message = u"Новая папка"_s;
    request.fields = {{{}, u"Документы"_s, {}, false, {}}};
    DesktopDialogs dialogs;
    const DialogAnswer answer = dialogs.run(request);
    EXPECT_EQ(answer.button, 0);
    EXPECT_EQ(answer.texts, QStringList{u"Документы"_s});
    EXPECT_TRUE(answer.checked.isEmpty());
}

} // namespace

TEST(DesktopDialogTest, FieldsInAStackOfAFixedSize) {
    DialogRequest request;
    request.message = u"Вход"_s;
    request.accessorySize = QSize(360, 110);
    request.fields = {{u"Почта"_s, {}, u"name@example.com"_s, false, QSize(350, -1)},
                      {u"Пароль"_s, {}, {}, true, QSize(350, -1)}};
    DesktopDialog dialog(request);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    const auto* stack = child<QWidget>(dialog, u"dialogAccessory"_s);
    ASSERT_TRUE(stack);
    EXPECT_EQ(stack->size(), QSize(360, 110));
    // Label, field, label, field from the top left, 5 apart; a field's height stays its natural one.
    const QWidget* rows[] = {
        child<QLabel>(dialog, u"dialogFieldLabel0"_s), child<QLineEdit>(dialog, u"dialogField0"_s),
        child<QLabel>(dialog, u"dialogFieldLabel1"_s), child<QLineEdit>(dialog, u"dialogField1"_s)};
    int top = 0;
    for (const QWidget* row : rows) {
        ASSERT_EQ(row->parentWidget(), stack) << row->objectName().toStdString();
        EXPECT_EQ(row->x(), 0) << row->objectName().toStdString();
        EXPECT_EQ(row->y(), top) << row->objectName().toStdString();
        top = row->geometry().bottom() + 1 + 5;
    }
    EXPECT_LE(top - 5, 110);
    for (const QWidget* field : {rows[1], rows[3]}) {
        EXPECT_EQ(field->width(), 350);
        EXPECT_EQ(field->height(), field->sizeHint().height());
    }
}

// A multi-line field keeps its line breaks: Return starts a new line instead of choosing the default.
TEST(DesktopDialogTest, AMultiLineFieldKeepsItsLines) {
    DialogRequest request;
    request.message = u"Изменить память"_s;
    request.buttons = {u"Сохранить"_s, u"Отмена"_s};
    request.fields = {{{}, u"Меня зовут Аня"_s, {}, false, QSize(400, 90), true}};
    DesktopDialog dialog(request);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QString shot = QCoreApplication::applicationDirPath() + u"/DesktopDialogMultiLine.png"_s;
    ASSERT_TRUE(dialog.grab().save(shot)) << shot.toStdString();

    auto* field = child<QPlainTextEdit>(dialog, u"dialogField0"_s);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->size(), QSize(400, 90));
    EXPECT_EQ(dialog.focusWidget(), field);
    EXPECT_TRUE(dialog.rect().contains(QRect(field->mapTo(&dialog, QPoint(0, 0)), field->size())));
    field->moveCursor(QTextCursor::End);
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClicks(field, u"C++"_s);
    EXPECT_TRUE(dialog.isVisible());
    child<QPushButton>(dialog, u"dialogButton0"_s)->click();
    const DialogAnswer answer = dialog.answer();
    EXPECT_EQ(answer.button, 0);
    EXPECT_EQ(answer.texts, QStringList{u"Меня зовут Аня\nC++"_s});
}
