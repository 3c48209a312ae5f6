#pragma once

#include "Dialogs.h"

#include <QDialog>
#include <QList>
#include <QPointer>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

// The dialog of one request: the message, the informative text, the fields, the check boxes and a row
// of buttons with the first one the default. Choosing a button closes it; so does Escape, with no button.
class DesktopDialog final : public QDialog {
    Q_OBJECT
public:
    explicit DesktopDialog(const DialogRequest& request, QWidget* parent = nullptr);

    // What the user chose and entered so far.
    DialogAnswer answer() const;

private:
    QList<QCheckBox*> checkBoxes_;
    QList<QWidget*> fields_; // QLineEdit, or QPlainTextEdit for a multi-line field
};

// Dialogs as application-modal windows above `window` (centred on the screen without one).
class DesktopDialogs final : public Dialogs {
public:
    explicit DesktopDialogs(QWidget* window = nullptr)
        : window_(window) {}

    DialogAnswer run(const DialogRequest& request) override;

private:
    QPointer<QWidget> window_;
};
