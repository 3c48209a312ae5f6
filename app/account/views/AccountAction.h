#pragma once

#include "FeatureAction.h"

#include <QString>

// What a control of the account cabinet does, as a value; the cabinet's dispatcher performs it.
enum class AccountCall {
    Shell,
    Load,           // reloads the section shown
    ChooseSection,  // `text` becomes the store's section, and only the store's
    ReadLoginEvent, // `text`: the security event's id
    // The account page.
    GoToVPN,                // `number`: the subscription, chosen for the VPN where it can be
    Extend,                 // `number`: the subscription becomes the form's, then the form is priced
    Quote,                  // prices the form
    ChooseFormSubscription, // `number`: the form's subscription, 0 for a new one
    ChooseDays,             // `number`: the plan's days
    ChooseRouter,           // `number` 1: a new subscription for a router
    ChooseRouterCountry,    // `number`: the router's country code
    // The protection page: `number` is the row's subscription id.
    PrepareProtection, // `text`: "a" ad blocking, "s" security
    ToggleProtection,
    // Sign-in sessions and their confirmation.
    AskEndSession,    // `text`: the session's id
    EndSession,       // the session the confirmation holds
    CancelEndSession, // the confirmation goes
    // The payment confirmation.
    Pay,            // `text`: the purchase's id; paid only while the store still holds that purchase
    CancelPurchase, // the confirmation goes
    // Support.
    OpenSupport, // `number`: the ticket, 0 for the list
    OlderSupport,
    ReplySupport,
    SendSupport,
};

struct AccountAction : FeatureAction<AccountCall> {
    QString text;      // the argument, as the kind says
    qint64 number = 0; // the argument, as the kind says

    static AccountAction of(AccountCall kind, QString text = {}) {
        AccountAction action;
        action.kind = kind;
        action.text = std::move(text);
        return action;
    }
    static AccountAction of(AccountCall kind, qint64 number, QString text = {}) {
        AccountAction action = of(kind, std::move(text));
        action.number = number;
        return action;
    }
    static AccountAction ofShell(ShellAction shellAction) {
        AccountAction action;
        action.shell = std::move(shellAction);
        return action;
    }

    friend bool operator==(const AccountAction&, const AccountAction&) = default;
};
