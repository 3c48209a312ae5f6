#pragma once

#include "DesktopSettings.h"
#include "ShellAction.h"

#include <QList>
#include <QString>
#include <optional>

// What the main window's frame shows, as plain values of the model's and the feature cache's state.
namespace FrameRoutes {

// The main window's tabs, as the model's `selectedTab` names them; any other value is the service page.
enum Tab : qint64 {
    homeTab = 0,
    accountTab = 1,
    aiTab = 2,
    filmsTab = 3,
    devicesTab = 4,
    promoTab = 5,
    chatTab = 8,
    cloudTab = 9,
};

enum class Detail { Home, SignIn, Progress, Account, AIHub, Devices, Promo, Chat, Cloud, ServicePage };

// The feature cache as the frame sees it: is it prepared for the model's account generation, and which
// stores does it hold.
struct CacheView {
    bool current = false; // its owner generation equals the model's
    bool account = false;
    bool ai = false;
    bool chat = false;
    bool cloud = false;
};

// The tab content for `tab`. A native tab shows its view only while the cache holds its store for the
// current generation, so no view ever stands over a store of another account.
Detail detail(qint64 tab, bool signedIn, const CacheView& cache);

// The new-login banner stands above every tab while signed in with the current cache's account store.
bool bannerShown(bool signedIn, const CacheView& cache);

enum class HomeRow { Notice, Cards, SignInCard, MailGroup, ServiceCards, UpdateRow };

struct HomePage {
    QList<HomeRow> rows;
    QString notice; // unchanged from the settings
};

// The home page's rows in order. A notice of spaces is still a notice; an empty or missing one is none.
HomePage homePage(const std::optional<DesktopSettings>& settings, bool signedIn);

// Whether the VPN and cloud cards fit side by side in a home column of `width`.
bool cardsSideBySide(int width);

// The "Почта и Telegram" group's content below the recovery buttons.
struct MailGroup {
    bool recoveryEnabled = true;
    bool cancelLinkShown = false;
    QString info; // shown when not empty
    ShellAction cancelLink{ShellAction::CancelAccountLink};
};
MailGroup mailGroup(bool accountBusy, const QString& accountInfo);

} // namespace FrameRoutes
