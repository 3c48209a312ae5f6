#pragma once

#include "Dialogs.h"

#include <QDialog>
#include <QList>
#include <QPointer>

class QCheckBox;
class QDialogButtonBox;
class QHBoxLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The dialog of one request: the message, the informative text, the fields, the check boxes and a row
// of buttons, ordered by their roles as the running desktop orders them (its style's dialog button
// layout), or from the right in the request's order without roles. Choosing a button closes it; so does
// Escape, with no button.
class DesktopDialog final : public QDialog {
    Q_OBJECT
public:
    explicit DesktopDialog(const DialogRequest& request, QWidget* parent = nullptr);

    // What the user chose and entered so far.
    DialogAnswer answer() const;

private:
    QHBoxLayout* buttonRow(const QStringList& buttons);
    QDialogButtonBox* orderedButtons(const DialogRequest& request);
    QPushButton* addButton(const QString& title, qsizetype index);

    QList<QCheckBox*> checkBoxes_;
    QList<QWidget*> fields_; // QLineEdit, or QPlainTextEdit for a multi-line field
};

// Dialogs as application-modal windows above `window` (centred on the screen without one). A dialog
// closes, answering closed, when its owner is destroyed.
class DesktopDialogs final : public Dialogs {
public:
    explicit DesktopDialogs(QWidget* window = nullptr)
        : window_(window) {}

    DialogAnswer run(const DialogRequest& request, QObject& owner) override;

private:
    QPointer<QWidget> window_;
};
