#pragma once

#include <QRect>
#include <QWidget>

// Whether all of `widget` stands inside `view` (a scroll area's viewport), as the user sees it there.
inline bool wholeInView(const QWidget& widget, const QWidget& view) {
    return view.rect().contains(QRect(widget.mapTo(&view, QPoint()), widget.size()));
}
