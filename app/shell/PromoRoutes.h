#pragma once

#include "ShellAction.h"

#include <QList>
#include <QString>
#include <QStringList>

class VelmoraModel;

// What the promo panel shows and what its controls do, as plain values of the model's promo fields.
namespace PromoRoutes {

// The model's state the panel reads.
struct Input {
    bool signedIn = false;
    bool busy = false;
    QString code;        // as typed
    QStringList choices; // the titles of the checked code's choices, in the portal's order
    qint64 selection = 0;
    QString status;
};

Input inputOf(const VelmoraModel& model);

// "Проверить" waits for a code of three user-perceived characters, spaces and tabs around it not counted.
bool checkEnabled(const QString& code, bool busy);

struct Choice {
    qsizetype index = 0; // its place in the list, which names its control
    QString title;       // unchanged
    ShellAction choose;
    bool checked = false; // the model's choice
    friend bool operator==(const Choice&, const Choice&) = default;
};

struct Panel {
    bool signedIn = false; // else only the hint and "Перейти ко входу"
    ShellAction signIn = ShellAction::selectTab(0);
    QString code;
    bool checkEnabled = false;
    ShellAction check{ShellAction::PromoCheck}; // also on Return, whatever the button shows
    QList<Choice> choices; // the list and "Активировать" show while there are any
    qint64 selection = 0;
    bool redeemEnabled = false;
    ShellAction redeem{ShellAction::PromoRedeem};
    bool progress = false;
    QString status; // unchanged; shown when not empty
    ShellAction invite{ShellAction::InviteFriend};

    friend bool operator==(const Panel&, const Panel&) = default;
};

Panel panel(const Input& input);

} // namespace PromoRoutes
