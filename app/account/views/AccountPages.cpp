/*
 * Makes the widget for a page of the frame, a new one on each call. No parent is passed here, so
 * the caller has to give the widget an owner.
 */
#include "AccountPages.h"

#include "AccountPage.h"
#include "AccountSubscriptionsPage.h"
#include "ProtectionPage.h"
#include "SessionsPage.h"
#include "SupportPage.h"
#include "TrafficPage.h"

namespace AccountPages {

AccountPage* make(AccountFrameRoutes::Page page, NativeAccountStore& store) {
    using AccountFrameRoutes::Page;
    switch (page) {
    case Page::Account:
        return new AccountSubscriptionsPage(store);
    case Page::Protect:
        return new ProtectionPage(store);
    case Page::Traffic:
        return new TrafficPage(store);
    case Page::Support:
        return new SupportPage(store);
    case Page::Sessions:
        return new SessionsPage(store);
    }
    // The switch has no default, so compilers can warn when a new Page value lacks a case; control
    // must not get here.
    Q_UNREACHABLE();
    return nullptr;
}

} // namespace AccountPages
