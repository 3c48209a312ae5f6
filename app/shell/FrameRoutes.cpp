/*
 * Turns the sign-in state, the feature cache and the settings into plain values that say what the
 * tabs and the home page show. The functions work from their arguments and keep no state, so equal
 * input gives an equal page.
 */
#include "FrameRoutes.h"

#include "VelmoraTheme.h"

namespace FrameRoutes {

Detail detail(qint64 tab, bool signedIn, const CacheView& cache) {
    // A store that is held but not current still gives Progress: current false with account true
    // shows no account.
    const auto ready = [&](bool holds, Detail view) {
        return cache.current && holds ? view : Detail::Progress;
    };
    switch (tab) {
    case homeTab:
        return Detail::Home;
    case accountTab:
        return signedIn ? ready(cache.account, Detail::Account) : Detail::SignIn;
    case aiTab:
        return signedIn ? ready(cache.ai, Detail::AIHub) : Detail::SignIn;
    case devicesTab:
        return Detail::Devices;
    case promoTab:
        return Detail::Promo;
    case chatTab: // the messenger signs in on its own
        return ready(cache.chat, Detail::Chat);
    case cloudTab:
        return signedIn ? ready(cache.cloud, Detail::Cloud) : Detail::SignIn;
    // filmsTab has no case of its own and lands here, as do unnamed values such as 6 and 7.
    default:
        return Detail::ServicePage;
    }
}

bool bannerShown(bool signedIn, const CacheView& cache) {
    return signedIn && cache.current && cache.account;
}

HomePage homePage(const std::optional<DesktopSettings>& settings, bool signedIn) {
    HomePage page;
    if (settings && settings->notice && !settings->notice->isEmpty()) {
        page.rows << HomeRow::Notice;
        page.notice = *settings->notice;
    }
    if (signedIn)
        page.rows << HomeRow::Cards << HomeRow::MailGroup;
    else
        page.rows << HomeRow::SignInCard;
    page.rows << HomeRow::ServiceCards << HomeRow::UpdateRow;
    return page;
}

bool cardsSideBySide(int width) {
    using namespace VelmoraTheme;
    return width >= vpnCardMinimum + cardSpacing + cloudCardWidth;
}

MailGroup mailGroup(bool accountBusy, const QString& accountInfo) {
    // Busy swaps the two: recovery goes off as the cancel link appears. The link's action keeps
    // its default.
    return MailGroup{!accountBusy, accountBusy, accountInfo};
}

} // namespace FrameRoutes
