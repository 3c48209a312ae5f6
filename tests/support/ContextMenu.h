#pragma once

#include <QAbstractScrollArea>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <gtest/gtest.h>

// Opens the menu of `widget` as a right click would, and triggers its action `index`.
inline void fromMenu(QWidget& widget, int index) {
    // A text view takes the mouse's menu request on its viewport.
    const auto* area = qobject_cast<QAbstractScrollArea*>(&widget);
    QWidget& target = area ? *area->viewport() : widget;
    QContextMenuEvent asked(QContextMenuEvent::Mouse, QPoint(5, 5), target.mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(&target, &asked);
    auto* menu = widget.findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    menu->actions().at(index)->trigger();
    delete menu;
}
