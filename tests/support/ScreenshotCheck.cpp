/*
 * Shows a window offscreen, photographs it and measures whether its controls fit and can be found.
 * Both save() and tightAtMinimumSize() settle the window first, because sizes mean little before
 * layouts and style sheets have applied. tightTexts() does not, so its caller must have shown the
 * window; it works out each text's need, drops exempt or hidden widgets and describes the rest.
 */
#include "ScreenshotCheck.h"

#include "Translation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

void settle(QWidget& window, QSize size) {
    // A default QSize is -1x-1 and counts as empty, so the window keeps its own size.
    if (!size.isEmpty())
        window.resize(size);
    window.show();
    // Layouts and style sheets apply over a few turns of the event loop.
    for (int turn = 0; turn < 5; ++turn)
        QApplication::processEvents();
    // Gives timers and late repaints some real time, which the turns above do not.
    QTest::qWait(20);
}

// Reads like: title "Hello" is 80x20, needs 95x20.
QString describe(const QWidget& widget, const QString& text, QSize need) {
    return u"%1 \"%2\" is %3x%4, needs %5x%6"_s.arg(widget.objectName(), text)
        .arg(widget.width())
        .arg(widget.height())
        .arg(need.width())
        .arg(need.height());
}

// What a label's text needs at its current width.
QSize labelNeeds(const QLabel& label) {
    // The default size, -1x-1, tells tightTexts() that there is nothing to measure.
    if (label.text().isEmpty() || !label.pixmap().isNull())
        return {};
    // Wrapped text adapts to the width, so the 0 leaves only the height to compare.
    if (label.wordWrap())
        return QSize(0, label.heightForWidth(label.width()));
    return label.minimumSizeHint();
}

QSize buttonNeeds(const QAbstractButton& button) {
    if (button.text().isEmpty())
        return {};
    // Takes the full preferred width but only the minimum height: a minimum of 40x24 and a hint of
    // 70x30 give 70x24.
    return button.minimumSizeHint().expandedTo(QSize(button.sizeHint().width(), 0));
}

// The property also covers everything inside the widget that sets it, hence the walk up the
// parents.
bool exempt(const QWidget& widget) {
    for (const QWidget* w = &widget; w; w = w->parentWidget())
        if (w->property(ScreenshotCheck::mayTruncate).toBool())
            return true;
    return false;
}

} // namespace

QString ScreenshotCheck::save(QWidget& window, const QString& name, QSize size) {
    settle(window, size);
    const QString folder = QStringLiteral(SCREENSHOT_DIR);
    QDir().mkpath(folder);
    const QString path = folder + u'/' + name + (I18n::english() ? u".en.png"_s : u".png"_s);
    return window.grab().save(path) ? path : QString();
}

QStringList ScreenshotCheck::tightTexts(QWidget& window) {
    QStringList tight;
    const auto check = [&](const QWidget& widget, const QString& text, QSize need) {
        // Skipped only when neither side asks for anything: a wrapped label's 0x36 is still
        // checked.
        if (!widget.isVisibleTo(&window) || exempt(widget) || (need.width() <= 0 && need.height() <= 0))
            return;
        if (need.width() > widget.width() || need.height() > widget.height())
            tight << describe(widget, text, need);
    };
    for (const QLabel* label : window.findChildren<QLabel*>())
        check(*label, label->text(), labelNeeds(*label));
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>())
        check(*button, button->text(), buttonNeeds(*button));
    return tight;
}

QStringList ScreenshotCheck::tightAtMinimumSize(QWidget& window) {
    // The layout gives the window its minimum size (height for width included) once it is active.
    if (window.layout())
        window.layout()->activate();
    // The larger of the set minimum and the layout's hint, side by side: 300x0 and 240x180 give
    // 300x180. The window keeps this size afterwards.
    const QSize minimum = window.minimumSize().expandedTo(window.minimumSizeHint());
    settle(window, minimum);
    return tightTexts(window);
}

QStringList ScreenshotCheck::unnamedControls(QWidget& window) {
    QStringList unnamed;
    // Only descendants are walked, so each has a parent widget to ask below.
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        // A widget that takes no focus is not treated as a control.
        if (!widget->isVisibleTo(&window) || widget->focusPolicy() == Qt::NoFocus)
            continue;
        // The parts Qt builds inside its own composite widgets are theirs to name.
        if (widget->objectName().startsWith(u"qt_"_s) ||
            widget->parentWidget()->objectName().startsWith(u"qt_"_s))
            continue;
        // Null for anything but a button, which then needs only an object name. An icon button
        // lacking both names is reported once, for the object name.
        const auto* button = qobject_cast<const QAbstractButton*>(widget);
        if (widget->objectName().isEmpty())
            unnamed << QString::fromLatin1(widget->metaObject()->className()) + u" without a name"_s;
        else if (button && button->text().isEmpty() && widget->accessibleName().isEmpty())
            unnamed << widget->objectName() + u" shows only an icon, without an accessible name"_s;
    }
    return unnamed;
}
