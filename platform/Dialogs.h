#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

class QObject;

// A modal dialog as the caller describes it. Every text is shown as plain text, never as markup.
struct DialogRequest {
    // What a button does: it decides where the desktop puts the button and which one Return chooses.
    enum class Role { Cancel, Destructive, Accept };
    struct CheckBox {
        QString label;
        bool checked = false;
    };
    struct Field {
        QString label; // may be empty
        QString text;  // the initial text
        QString placeholder;
        bool masked = false;    // a secret: typed characters are not shown
        QSize size;             // a fixed width and height; a negative one stays natural
        bool multiline = false; // several lines of plain text; Return starts a new line
    };

    QString message;         // the first, prominent line
    QString informativeText; // may be empty
    QStringList buttons;     // an empty list shows a single "OK"
    // One per button, in the same order. The desktop then orders the buttons as its own dialogs do, and
    // Return chooses the accept button, or the cancel button where another one destroys something.
    // Without roles the buttons stand from the right in the order given, and Return chooses the first.
    QList<Role> roles;
    // Below the texts, in this order: the check boxes, then each field under its label.
    QList<CheckBox> checkBoxes;
    QList<Field> fields; // the first one has the keyboard focus
    // The size of the check boxes and fields together: this width, and this height unless their
    // content needs more (text sizes differ between desktops; nothing is cut off). Their natural size
    // when not valid.
    QSize accessorySize;
};

// How the user left the dialog.
struct DialogAnswer {
    // Index into the request's buttons, whatever order the desktop showed them in; -1 when closed
    // without one (Escape, or the one who asked went away).
    int button = -1;
    QList<bool> checked; // one per check box, in the request's order
    QStringList texts;   // one per field, in the request's order
};

// Shows dialogs to the user. Used on the main thread only.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Returns when the user has answered. Events keep being delivered meanwhile (a nested event loop),
    // but no other window takes input. `owner` is the view or store that asks: when it is destroyed
    // meanwhile, the dialog closes and answers closed, so no answer reaches whatever replaced it.
    virtual DialogAnswer run(const DialogRequest& request, QObject& owner) = 0;
};
