#include "BindText.h"

#include <QLineEdit>

void bindText(QLineEdit& edit, Published<QString>& field) {
    QObject::connect(&edit, &QLineEdit::textEdited, &edit,
                     [&field](const QString& text) { field.set(text); });
}

void showText(QLineEdit& edit, const QString& text) {
    if (edit.text() != text)
        edit.setText(text);
}
