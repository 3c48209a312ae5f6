#pragma once

#include "ShellAction.h"

#include <QList>
#include <QString>

// One row of a menu as a presenter gives it. Texts are ready for the menu: a "&" of data is doubled, so
// it never turns into a keyboard mnemonic.
struct MenuRow {
    enum Type { Text, Button, Separator };

    Type type = Button;
    QString name; // the action's objectName
    QString text;
    bool enabled = true;
    ShellAction action;

    friend bool operator==(const MenuRow&, const MenuRow&) = default;
};

// `text` as a menu or a button shows it literally: every "&" shows, none makes a shortcut.
inline QString menuText(QString text) {
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}
