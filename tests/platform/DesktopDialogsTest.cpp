/*
 * Shows DesktopDialog windows, drives them with simulated keys and clicks, and compares the
 * DialogAnswer with the DialogRequest they were built from. Parts are found by object names that
 * end in their index in the request, and the answer's button uses the same index, with -1 when no
 * button was chosen. DesktopDialogs::run wraps this in a blocking call, so its tests act from
 * timers that fire while it waits. Several tests also save a picture next to the test program.
 */
#include "DesktopDialogs.h"

#include "DesktopButtonLayout.h"
#include "NamedChild.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Holds what a careless label or button would change: tags and an entity in the message, and an
// ampersand in a button title. Field 0 is prefilled and has a fixed size; field 1 is a password
// with a placeholder. There are no roles, so the first button is the default.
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
    // Sizes and positions are settled only once the window is shown, so the picture and the checks
    // below wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QString shot = QCoreApplication::applicationDirPath() + u"/DesktopDialog.png"_s;
    ASSERT_TRUE(dialog.grab().save(shot)) << shot.toStdString();

    const QList<QWidget*> parts = dialog.findChildren<QWidget*>();
    // Two texts, three buttons, two check boxes, two field labels and two fields. The search goes
    // through all levels, so an extra container widget would change the count too.
    EXPECT_EQ(parts.size(), 11);
    for (const QWidget* part : parts) {
        // mapTo turns the part's own origin into dialog coordinates, which holds however deeply
        // the part is nested.
        const QRect within(part->mapTo(&dialog, QPoint(0, 0)), part->size());
        EXPECT_TRUE(dialog.rect().contains(within)) << part->objectName().toStdString();
        EXPECT_GE(part->width(), part->minimumSizeHint().width()) << part->objectName().toStdString();
        const auto* label = qobject_cast<const QLabel*>(part);
        // The height of a wrapped label depends on its width, so it is asked for the width it got;
        // the other parts are measured by their minimum size hint.
        const int needed = label ? label->heightForWidth(label->width()) : part->minimumSizeHint().height();
        EXPECT_GE(part->height(), needed) << part->objectName().toStdString();
    }

    const auto* message = child<QLabel>(dialog, u"dialogMessage"_s);
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    // The text comes back exactly as given, tags and &amp; included, because the label is set to
    // plain text.
    EXPECT_EQ(message->text(), sample().message);
    EXPECT_EQ(child<QLabel>(dialog, u"dialogInformativeText"_s)->textFormat(), Qt::PlainText);
    EXPECT_EQ(child<QLabel>(dialog, u"dialogFieldLabel0"_s)->textFormat(), Qt::PlainText);
    EXPECT_EQ(child<QLineEdit>(dialog, u"dialogField1"_s)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(child<QLineEdit>(dialog, u"dialogField1"_s)->placeholderText(), u"32 символа"_s);
    // The first field has the focus at once, so the user can type without a click.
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
    // Each way of leaving is paired with the index it must answer. Return in a field presses the
    // default button, 0, and Escape answers -1.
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
        // A fresh dialog for each case, since leaving closes it and the typed texts would
        // otherwise carry over.
        DesktopDialog dialog(sample());
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // The focused field starts with its text selected, as a tabbed-into field does: typing replaces it.
        QTest::keyClick(child<QLineEdit>(dialog, u"dialogField0"_s), Qt::Key_End);
        // Typed after the prefilled "+7", this gives "+79001234567".
        QTest::keyClicks(child<QLineEdit>(dialog, u"dialogField0"_s), u"9001234567"_s);
        QTest::keyClicks(child<QLineEdit>(dialog, u"dialogField1"_s), u"s3cret pass"_s);
        // Box 0 starts checked and box 1 unchecked. One toggle each, by click and by the space
        // bar, turns them into false and true.
        child<QCheckBox>(dialog, u"dialogCheckBox0"_s)->click();
        QTest::keyClick(child<QCheckBox>(dialog, u"dialogCheckBox1"_s), Qt::Key_Space);
        c.leave(dialog);

        EXPECT_FALSE(dialog.isVisible()) << c.how;
        // Read after the window has closed. Even after Escape the answer still holds the texts and
        // check states, so a caller has to look at button before using them.
        const DialogAnswer answer = dialog.answer();
        EXPECT_EQ(answer.button, c.button) << c.how;
        EXPECT_EQ(answer.checked, (QList<bool>{false, true})) << c.how;
        EXPECT_EQ(answer.texts, (QStringList{u"+79001234567"_s, u"s3cret pass"_s})) << c.how;
    }
}

TEST(DesktopDialogTest, RunReturnsWhenTheUserAnswers) {
    QTimer answerer;
    // run blocks until the dialog is answered, so the click has to come from a timer served by its
    // event loop. Until the dialog is up there is no modal widget and the tick does nothing.
    QObject::connect(&answerer, &QTimer::timeout, [] {
        if (QWidget* shown = QApplication::activeModalWidget())
            shown->findChild<QPushButton*>(u"dialogButton0"_s)->click();
    });
    answerer.start(10);
    DialogRequest request;
    // No buttons are requested, yet dialogButton0 exists: the dialog supplies one by itself. The
    // field has no label and returns its prefilled text unchanged.
    request.message = u"Новая папка"_s;
    request.fields = {{{}, u"Документы"_s, {}, false, {}}};
    DesktopDialogs dialogs;
    QObject owner;
    const DialogAnswer answer = dialogs.run(request, owner);
    EXPECT_EQ(answer.button, 0);
    EXPECT_EQ(answer.texts, QStringList{u"Документы"_s});
    EXPECT_TRUE(answer.checked.isEmpty());
}

// The buttons' titles from left to right, as shown.
QStringList shownOrder(const QWidget& dialog) {
    QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>();
    // findChildren follows the object tree, not the screen, so the buttons are sorted by x,
    // measured in dialog coordinates whatever their parent is.
    std::sort(buttons.begin(), buttons.end(), [&](const QPushButton* a, const QPushButton* b) {
        return a->mapTo(&dialog, QPoint(0, 0)).x() < b->mapTo(&dialog, QPoint(0, 0)).x();
    });
    QStringList titles;
    for (const QPushButton* button : buttons)
        titles.append(button->text());
    return titles;
}

TEST(DesktopDialogTest, RolesOrderTheButtonsAsTheDesktopDoesAndReturnNeverDestroys) {
    using Role = DialogRequest::Role;
    DialogRequest save;
    save.message = u"Изменить память"_s;
    save.buttons = {u"Сохранить"_s, u"Отмена"_s};
    save.roles = {Role::Accept, Role::Cancel};
    save.fields = {{{}, u"Меня зовут Аня"_s, {}, false, QSize(300, -1)}};
    // The destructive button comes first in the list, so a default chosen by index alone would be
    // the wrong one.
    DialogRequest leave;
    leave.message = u"Выйти из подписки?"_s;
    leave.buttons = {u"Выйти"_s, u"Сохранить"_s, u"Отмена"_s};
    leave.roles = {Role::Destructive, Role::Accept, Role::Cancel};

    // order lists the titles from left to right, while byReturn is an index in the request. Return
    // picks Accept in save (0), but Cancel in leave (2), because that request has a destructive
    // button.
    const struct {
        const char* how;
        QDialogButtonBox::ButtonLayout layout;
        const DialogRequest& request;
        QStringList order;
        int byReturn;
    } cases[] = {
        {"GNOME", QDialogButtonBox::GnomeLayout, save, {u"Отмена"_s, u"Сохранить"_s}, 0},
        {"KDE", QDialogButtonBox::KdeLayout, save, {u"Сохранить"_s, u"Отмена"_s}, 0},
        {"GNOME, destructive",
         QDialogButtonBox::GnomeLayout,
         leave,
         {u"Выйти"_s, u"Отмена"_s, u"Сохранить"_s},
         2},
        {"KDE, destructive",
         QDialogButtonBox::KdeLayout,
         leave,
         {u"Сохранить"_s, u"Выйти"_s, u"Отмена"_s},
         2},
    };
    for (const auto& c : cases) {
        // Declared outside the inner loops, so that the layout is in place before each dialog of
        // the case is built and stays until the last one is gone.
        const DesktopButtonLayout desktop(c.layout);
        // Return from the field, and from every button that has the focus: always the same button.
        for (qsizetype from = 0; from <= c.request.buttons.size(); ++from) {
            DesktopDialog dialog(c.request);
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog)) << c.how;
            EXPECT_EQ(shownOrder(dialog), c.order) << c.how;
            for (qsizetype i = 0; i < c.request.buttons.size(); ++i)
                EXPECT_EQ(child<QPushButton>(dialog, u"dialogButton%1"_s.arg(i))->text(),
                          c.request.buttons[i])
                    << c.how << ": the names keep the request's indexes";
            // With from 0 the key goes to the field, or to the dialog itself when there is none,
            // as in leave. From 1 on it goes to button from - 1, so three buttons make four
            // rounds.
            QWidget* target = &dialog;
            if (from > 0) {
                target = child<QPushButton>(dialog, u"dialogButton%1"_s.arg(from - 1));
                // In a Qt dialog a focused push button normally takes over as the default, so
                // Return would press it. Here even the focused destructive button must not be
                // chosen.
                target->setFocus();
            } else if (QWidget* field = dialog.findChild<QLineEdit*>(u"dialogField0"_s)) {
                target = field;
            }
            QTest::keyClick(target, Qt::Key_Return);
            EXPECT_FALSE(dialog.isVisible()) << c.how << " " << from;
            EXPECT_EQ(dialog.answer().button, c.byReturn) << c.how << ", Return from " << from;
        }
        // A click answers the index in the request's own list, wherever the button stands.
        for (qsizetype i = 0; i < c.request.buttons.size(); ++i) {
            DesktopDialog dialog(c.request);
            dialog.show();
            QTest::mouseClick(child<QPushButton>(dialog, u"dialogButton%1"_s.arg(i)), Qt::LeftButton);
            // Under GNOME, "Сохранить" of leave stands third from the left, but a click on it
            // answers 1, its place in the request.
            EXPECT_EQ(dialog.answer().button, i) << c.how;
        }
    }
}

TEST(DesktopDialogTest, RoledButtonsPicture) {
    using Role = DialogRequest::Role;
    // Cancel is listed first and Accept last, unlike in the test above, so the default must follow
    // the role and not the position.
    DialogRequest request;
    request.message = u"Выйти из подписки «Общая»?"_s;
    request.informativeText = u"Ваш ключ перестанет работать."_s;
    request.buttons = {u"Отмена"_s, u"Выйти"_s, u"Переименовать"_s};
    request.roles = {Role::Cancel, Role::Destructive, Role::Accept};
    // The name goes into the file name, so that the second picture doesn't overwrite the first.
    for (const auto& [layout, name] : {std::pair{QDialogButtonBox::GnomeLayout, u"Gnome"_s},
                                       std::pair{QDialogButtonBox::KdeLayout, u"Kde"_s}}) {
        const DesktopButtonLayout desktop(layout);
        DesktopDialog dialog(request);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        const QString shot =
            QCoreApplication::applicationDirPath() + u"/DesktopDialogRoles"_s + name + u".png"_s;
        ASSERT_TRUE(dialog.grab().save(shot)) << shot.toStdString();
        const QRect inside = dialog.rect();
        for (const QPushButton* button : dialog.findChildren<QPushButton*>()) {
            // No title may be cut off or pushed outside the window, whichever order the desktop's
            // layout gives.
            EXPECT_TRUE(inside.contains(QRect(button->mapTo(&dialog, QPoint(0, 0)), button->size())));
            EXPECT_GE(button->width(), button->minimumSizeHint().width());
        }
        // With a destructive button present, Cancel is the default even though an Accept button is
        // there too.
        EXPECT_TRUE(child<QPushButton>(dialog, u"dialogButton0"_s)->isDefault());
        EXPECT_FALSE(child<QPushButton>(dialog, u"dialogButton1"_s)->isDefault());
        EXPECT_FALSE(child<QPushButton>(dialog, u"dialogButton2"_s)->isDefault());
    }
}

// Whoever asked went away while the dialog was open: it closes at once and answers no button, even
// with one pressed in the same turn.
TEST(DesktopDialogTest, RunAnswersClosedWhenTheOwnerGoes) {
    for (const bool pressed : {false, true}) {
        // On the heap, because it has to be destroyed while run is still using the dialog.
        auto* owner = new QObject;
        // Fires inside the event loop of run, the only place where this thread can act while the
        // call blocks.
        QTimer::singleShot(20, [owner, pressed] {
            QWidget* shown = QApplication::activeModalWidget();
            ASSERT_TRUE(shown);
            // The deletion comes first and the click follows before control returns to the event
            // loop. The owner's end must win, so the answer stays -1 although button 0 was
            // pressed.
            delete owner;
            if (pressed)
                shown->findChild<QPushButton*>(u"dialogButton0"_s)->click();
        });
        DialogRequest request;
        request.message = u"Новая папка"_s;
        request.buttons = {u"Создать"_s, u"Отмена"_s};
        request.roles = {DialogRequest::Role::Accept, DialogRequest::Role::Cancel};
        DesktopDialogs dialogs;
        const DialogAnswer answer = dialogs.run(request, *owner);
        EXPECT_EQ(answer.button, -1) << pressed;
        // No modal window may stay behind, as it would block input to the rest of the application.
        EXPECT_FALSE(QApplication::activeModalWidget()) << pressed;
    }
}

} // namespace

TEST(DesktopDialogTest, FieldsInAStackOfAFixedSize) {
    DialogRequest request;
    request.message = u"Вход"_s;
    // A set accessorySize puts labels and fields into one container, dialogAccessory, of exactly
    // this size. A height of -1 in a field's size means its natural height.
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
        // Positions are relative to the parent, so the x and y checks below mean something only if
        // the stack is the direct parent.
        ASSERT_EQ(row->parentWidget(), stack) << row->objectName().toStdString();
        EXPECT_EQ(row->x(), 0) << row->objectName().toStdString();
        EXPECT_EQ(row->y(), top) << row->objectName().toStdString();
        // QRect::bottom() is the last row inside the rectangle, hence the 1, and 5 is the gap. A
        // label 17 high at 0 has its bottom at 16, so the field must start at 22.
        top = row->geometry().bottom() + 1 + 5;
    }
    // The loop adds a gap after the last row as well; without it, the content has to fit the
    // stack's height of 110.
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
    // The last value, true, makes the field multi-line. It becomes a QPlainTextEdit instead of a
    // QLineEdit, under the same name dialogField0.
    request.fields = {{{}, u"Меня зовут Аня"_s, {}, false, QSize(400, 90), true}};
    DesktopDialog dialog(request);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QString shot = QCoreApplication::applicationDirPath() + u"/DesktopDialogMultiLine.png"_s;
    ASSERT_TRUE(dialog.grab().save(shot)) << shot.toStdString();

    auto* field = child<QPlainTextEdit>(dialog, u"dialogField0"_s);
    ASSERT_TRUE(field);
    // Unlike the single-line fields with a height of -1, this one gets both its width and its
    // height from the request.
    EXPECT_EQ(field->size(), QSize(400, 90));
    EXPECT_EQ(dialog.focusWidget(), field);
    EXPECT_TRUE(dialog.rect().contains(QRect(field->mapTo(&dialog, QPoint(0, 0)), field->size())));
    // Puts the cursor behind the prefilled text and drops any selection, so that the typed keys
    // add to the text.
    field->moveCursor(QTextCursor::End);
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClicks(field, u"C++"_s);
    // Return went into the text and did not press the default button, so the dialog is still open
    // and has to be answered with a click.
    EXPECT_TRUE(dialog.isVisible());
    child<QPushButton>(dialog, u"dialogButton0"_s)->click();
    const DialogAnswer answer = dialog.answer();
    EXPECT_EQ(answer.button, 0);
    EXPECT_EQ(answer.texts, QStringList{u"Меня зовут Аня\nC++"_s});
}
