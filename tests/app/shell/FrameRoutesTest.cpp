// What the main window's frame shows for the model's and the feature cache's state.
#include "FrameRoutes.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace FrameRoutes;

namespace {

// The first flag says that the cache belongs to the current generation, the others that its stores
// exist. The second one is the account store, which the banner test below switches off alone.
CacheView readyCache() {
    return CacheView{true, true, true, true, true};
}

// Prepared for an earlier generation: it still holds every store, of the wrong account.
CacheView staleCache() {
    return CacheView{false, true, true, true, true};
}

} // namespace

TEST(FrameRoutes, EveryTabBySessionAndCache) {
    // Expected page for the four combinations of session and cache. Tabs 1, 2 and 9 ask for the
    // session first: signed out they show SignIn even with a stale cache, and only a signed-in
    // user sees Progress. Tabs 0, 3, 4 and 5 do not depend on either. Numbers without a page of
    // their own, such as -1 and 6, end at ServicePage.
    struct Case {
        qint64 tab;
        Detail signedInReady, signedInStale, signedOutReady, signedOutStale;
    };
    const Case cases[] = {
        {0, Detail::Home, Detail::Home, Detail::Home, Detail::Home},
        {1, Detail::Account, Detail::Progress, Detail::SignIn, Detail::SignIn},
        {2, Detail::AIHub, Detail::Progress, Detail::SignIn, Detail::SignIn},
        {3, Detail::ServicePage, Detail::ServicePage, Detail::ServicePage, Detail::ServicePage},
        {4, Detail::Devices, Detail::Devices, Detail::Devices, Detail::Devices},
        {5, Detail::Promo, Detail::Promo, Detail::Promo, Detail::Promo},
        {7, Detail::ServicePage, Detail::ServicePage, Detail::ServicePage, Detail::ServicePage},
        // The messenger signs in on its own: its tab does not ask for the portal session.
        {8, Detail::Chat, Detail::Progress, Detail::Chat, Detail::Progress},
        {9, Detail::Cloud, Detail::Progress, Detail::SignIn, Detail::SignIn},
        {-1, Detail::ServicePage, Detail::ServicePage, Detail::ServicePage, Detail::ServicePage},
        {6, Detail::ServicePage, Detail::ServicePage, Detail::ServicePage, Detail::ServicePage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        EXPECT_EQ(detail(c.tab, true, readyCache()), c.signedInReady);
        EXPECT_EQ(detail(c.tab, true, staleCache()), c.signedInStale);
        EXPECT_EQ(detail(c.tab, false, readyCache()), c.signedOutReady);
        EXPECT_EQ(detail(c.tab, false, staleCache()), c.signedOutStale);
    }
}

// The cache is of the current generation but holds no store yet, so being current is not enough to
// show a native view. The session is there throughout, which leaves the missing store as the only
// reason for Progress.
TEST(FrameRoutes, ACurrentCacheWithoutTheStoreShowsProgress) {
    for (const qint64 tab : {1, 2, 8, 9})
        EXPECT_EQ(detail(tab, true, CacheView{true, false, false, false, false}), Detail::Progress) << tab;
}

// Starts from the one state that shows the banner and then takes away a single condition per line.
// The last line keeps the other three stores, so none of them can stand in for the account store.
TEST(FrameRoutes, TheBannerNeedsSessionCurrentCacheAndAccountStore) {
    EXPECT_TRUE(bannerShown(true, readyCache()));
    EXPECT_FALSE(bannerShown(false, readyCache()));
    EXPECT_FALSE(bannerShown(true, staleCache()));
    EXPECT_FALSE(bannerShown(true, CacheView{true, false, true, true, true}));
}

TEST(FrameRoutes, HomeRowsAndTheNotice) {
    using R = HomeRow;
    // Builds settings that differ in the notice alone. The optional parameter keeps a missing
    // notice apart from an empty one.
    const auto settings = [](std::optional<QString> notice) {
        DesktopSettings s;
        s.notice = std::move(notice);
        return std::optional<DesktopSettings>(s);
    };
    struct Case {
        const char* what;
        std::optional<DesktopSettings> settings;
        bool signedIn;
        QList<HomeRow> rows;
        QString notice;
    };
    // The notice row comes first and only for a text that is not empty. Nothing is trimmed, so
    // three spaces still make a row. The session chooses between SignInCard and the pair Cards and
    // MailGroup, while ServiceCards and UpdateRow close the list either way.
    const Case cases[] = {
        {"signed in, no settings",
         std::nullopt,
         true,
         {R::Cards, R::MailGroup, R::ServiceCards, R::UpdateRow},
         {}},
        {"signed out, no settings", std::nullopt, false, {R::SignInCard, R::ServiceCards, R::UpdateRow}, {}},
        {"missing notice", settings(std::nullopt), false, {R::SignInCard, R::ServiceCards, R::UpdateRow}, {}},
        {"empty notice", settings(u""_s), true, {R::Cards, R::MailGroup, R::ServiceCards, R::UpdateRow}, {}},
        {"notice of spaces",
         settings(u"   "_s),
         false,
         {R::Notice, R::SignInCard, R::ServiceCards, R::UpdateRow},
         u"   "_s},
        {"notice kept as sent",
         settings(u"<b>Работы</b> & ремонт"_s),
         true,
         {R::Notice, R::Cards, R::MailGroup, R::ServiceCards, R::UpdateRow},
         u"<b>Работы</b> & ремонт"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HomePage page = homePage(c.settings, c.signedIn);
        EXPECT_EQ(page.rows, c.rows);
        // The text must come through unchanged: tags and the ampersand are neither stripped nor
        // escaped at this stage.
        EXPECT_EQ(page.notice, c.notice);
    }
}

// Being busy swaps two things at once: recovery is disabled and the link to cancel appears. The
// info text is passed through as given.
TEST(FrameRoutes, TheMailGroupWhileTheAccountIsBusy) {
    const MailGroup idle = mailGroup(false, u"Письмо отправлено"_s);
    EXPECT_TRUE(idle.recoveryEnabled);
    EXPECT_FALSE(idle.cancelLinkShown);
    EXPECT_EQ(idle.info, u"Письмо отправлено"_s);
    const MailGroup busy = mailGroup(true, {});
    EXPECT_FALSE(busy.recoveryEnabled);
    EXPECT_TRUE(busy.cancelLinkShown);
}
