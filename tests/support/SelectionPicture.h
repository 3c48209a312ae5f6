#pragma once

#include <QImage>
#include <QTextCursor>
#include <QTextEdit>
#include <QWidget>

// The share of the pixels of `shown` that a selection of all of `text`, which stands in it, changes. A
// selection drawn in the colours of what it stands on changes next to none: the user cannot see it.
inline double selectionChange(QWidget& shown, QTextEdit& text) {
    const QImage before = shown.grab().toImage();
    text.selectAll();
    const QImage after = shown.grab().toImage();
    QTextCursor cursor = text.textCursor();
    cursor.clearSelection();
    text.setTextCursor(cursor);
    qsizetype changed = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            changed += before.pixel(x, y) != after.pixel(x, y);
    return double(changed) / (qsizetype(before.width()) * before.height());
}
