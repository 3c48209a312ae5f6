#pragma once

#include "FeatureAction.h"

#include <QString>

// What a control of the account cabinet does, as a value; the cabinet's dispatcher performs it.
enum class AccountCall {
    Shell,
    Load,           // reloads the section shown
    ChooseSection,  // `text` becomes the store's section, and only the store's
    ReadLoginEvent, // `text`: the security event's id
};

struct AccountAction : FeatureAction<AccountCall> {
    QString text; // the argument, as the kind says

    static AccountAction of(AccountCall kind, QString text = {}) {
        AccountAction action;
        action.kind = kind;
        action.text = std::move(text);
        return action;
    }
    static AccountAction ofShell(ShellAction shellAction) {
        AccountAction action;
        action.shell = std::move(shellAction);
        return action;
    }

    friend bool operator==(const AccountAction&, const AccountAction&) = default;
};
