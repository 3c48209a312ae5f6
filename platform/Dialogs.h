#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

// A modal dialog as the caller describes it. Every text is shown as plain text, never as markup.
struct DialogRequest {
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
    QStringList buttons;     // the first is the default (Return); an empty list shows a single "OK"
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
    int button = -1;     // index into the request's buttons; -1 when closed without one (Escape)
    QList<bool> checked; // one per check box, in the request's order
    QStringList texts;   // one per field, in the request's order
};

// Shows dialogs to the user. Used on the main thread only.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Returns when the user has answered. Events keep being delivered meanwhile (a nested event loop),
    // but no other window takes input.
    virtual DialogAnswer run(const DialogRequest& request) = 0;
};
