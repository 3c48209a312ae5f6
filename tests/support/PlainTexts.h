#pragma once

#include <QLabel>
#include <QStringList>
#include <QWidget>

// The labels under `root` that would read their text as markup or follow a link in it, by object name.
// Labels that show only a picture are left out: they carry no text to read.
inline QStringList labelsNotPlain(const QWidget& root) {
    QStringList found;
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        if (label->text().isEmpty() && !label->pixmap().isNull())
            continue;
        const bool links =
            label->openExternalLinks() ||
            (label->textInteractionFlags() & (Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard));
        if (label->textFormat() != Qt::PlainText || links)
            found << label->objectName();
    }
    return found;
}
