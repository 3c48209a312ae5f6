#pragma once

#include <QAbstractScrollArea>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <gtest/gtest.h>

// Opens the menu of `widget` as a right click at `at` does: the button's press and release reach the
// widget first, then the request for the menu; triggers the menu's action `index`.
inline void fromMenu(QWidget& widget, int index, QPoint at = QPoint(5, 5)) {
    // A text view takes the mouse on its viewport.
    const auto* area = qobject_cast<QAbstractScrollArea*>(&widget);
    QWidget& target = area ? *area->viewport() : widget;
    const QPoint global = target.mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::RightButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &release);
    QContextMenuEvent asked(QContextMenuEvent::Mouse, at, global);
    QCoreApplication::sendEvent(&target, &asked);
    auto* menu = widget.findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    menu->actions().at(index)->trigger();
    delete menu;
}
