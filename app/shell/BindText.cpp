/*
 * Links text widgets and published fields both ways: edits go out through a signal, model text
 * comes in through showText.
 */
#include "BindText.h"

#include "FittedTextEdit.h"

#include <QLineEdit>

void bindText(QLineEdit& edit, Published<QString>& field) {
    // The lambda keeps a reference, so the field must outlive the widget.
    QObject::connect(&edit, &QLineEdit::textEdited, &edit,
                     [&field](const QString& text) { field.set(text); });
}

void showText(QLineEdit& edit, const QString& text) {
    // setText would move the cursor to the end.
    if (edit.text() != text)
        edit.setText(text);
}

void bindText(FittedTextEdit& edit, Published<QString>& field) {
    QObject::connect(&edit, &FittedTextEdit::edited, &edit,
                     [&field](const QString& text) { field.set(text); });
}

void showText(FittedTextEdit& edit, const QString& text) {
    edit.setText(text);
}
