#pragma once

#include "ShellAction.h"

#include <QStringList>

class VelmoraModel;

// What the promo panel shows, as a plain value of the model's promo fields.
struct PromoPanelState {
    bool signedIn = false; // else only the hint and "Перейти ко входу"
    bool checkEnabled = false;
    QStringList choices; // the titles, unchanged; the list and "Активировать" show while there are any
    qint64 selection = 0;
    bool redeemEnabled = false;
    bool progress = false;
    QString status; // unchanged; shown when not empty

    friend bool operator==(const PromoPanelState&, const PromoPanelState&) = default;
};

PromoPanelState promoPanelState(const VelmoraModel& model);

// "Проверить" waits for a code of three user-perceived characters, spaces and tabs around it not counted.
bool promoCheckEnabled(const QString& code, bool busy);

namespace PromoPanelActions {
inline const ShellAction check{ShellAction::PromoCheck, {}};
inline const ShellAction redeem{ShellAction::PromoRedeem, {}};
inline const ShellAction invite{ShellAction::InviteFriend, {}};
inline const ShellAction signIn{ShellAction::SelectTab, {}, 0};
} // namespace PromoPanelActions
