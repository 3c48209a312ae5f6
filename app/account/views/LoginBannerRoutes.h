#pragma once

#include "AccountAction.h"
#include "NativeAccountStore.h"

#include <QList>
#include <QString>

// What the new-login banner shows and what its buttons do, as plain values of the store's fields.
namespace LoginBannerRoutes {

struct Input {
    QList<NativeAccountStore::LoginSession> events;
    bool busy = false;
};

Input inputOf(const NativeAccountStore& store);

struct Banner {
    bool shown = false; // no qualifying event: nothing, taking no space
    QString eventID;
    QString text; // the device part is the portal's, through isolatedName()
    QString checkTitle;
    QList<AccountAction> check; // never disabled; the event stays unread
    QString readTitle;
    AccountAction read;
    bool readEnabled = true;

    friend bool operator==(const Banner&, const Banner&) = default;
};

Banner banner(const Input& input);

} // namespace LoginBannerRoutes
