// The portal page tab on the real browser engine: its heading by tab, and one web view per address
// that stays the same while the address does.
#include "BrowserCache.h"
#include "ExpiryNotice.h"
#include "FakeClock.h"
#include "FakeFileChooser.h"
#include "FakeNotificationCenter.h"
#include "FakeScheduler.h"
#include "FakeUrlOpener.h"
#include "HubWebView.h"
#include "Look.h"
#include "ModelHarness.h"
#include "ScreenshotCheck.h"
#include "ServicePageView.h"
#include "SiteRoute.h"
#include "WebProfile.h"
#include "WebTestFolder.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineProfile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Presents portal tabs in the page view and checks its heading, its address and the identity of
// the web view behind it. A tab number gives a page, the page's key gives an address through the
// model's settings, and the cache holds one engine view per address. The tests compare pointers
// from the cache, so a replaced view shows up as another object. Fakes supply time, notifications,
// link opening and file choice.
class ServicePage : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Look::apply(*qApp); }

    ServicePage() {
        FakeResponse page = FakeResponse::text("<html><body><h1>Каталог</h1></body></html>");
        // Names the charset, so the engine decodes the Cyrillic heading as UTF-8 instead of
        // guessing.
        page.headers = {{"Content-Type", "text/html; charset=utf-8"}};
        h.portal.server.route(u"/kino"_s, page);
        h.portal.server.route(u"/account"_s, page);
        view.resize(700, 500);
    }
    // The order matters: the pane is hidden, the cache with its web views goes next, and the
    // profile last. Qt WebEngine requires a profile to outlive the pages that use it.
    ~ServicePage() override {
        view.hide();
        pages.reset();
        delete profile;
    }

    QString heading() const {
        return view.findChild<QLabel*>(u"servicePageTitle"_s)->text() + u" / "_s +
               view.findChild<QLabel*>(u"servicePageSubtitle"_s)->text();
    }
    // What the pane shows for `tab` with the model's settings.
    Website* show(qint64 tab) {
        const ServicePageRoutes::Page page = ServicePageRoutes::servicePage(tab);
        // The address is asked from the model on each call, so showing the same tab again after a
        // settings change is how a test sees the new address take effect.
        view.present(page, h.model.destination(page.key), *pages);
        return view.website();
    }

    ModelHarness h;
    WebTestFolder dir;
    QWebEngineProfile* profile = WebProfile::create(dir.filePath(u"web"_s));
    FakeClock clock;
    FakeScheduler timers{clock};
    SiteRoute route{[](QString, std::optional<int>) -> QCoro::Task<bool> { co_return true; }, clock};
    FakeNotificationCenter center;
    FakeUrlOpener urls;
    ExpiryNotice notice{{center, h.defaults, clock, timers, [] {}, urls}};
    FakeFileChooser files;
    // Held by pointer so that the destructor can end it before the profile. It is declared after
    // the objects it is given, which must exist when it is built.
    std::unique_ptr<BrowserCache> pages =
        std::make_unique<BrowserCache>(WebHubServices{*profile, route, timers, notice, files});
    ServicePageView view;
};

} // namespace

TEST_F(ServicePage, Pictures) {
    view.show();
    for (const auto& [tab, name] : {std::pair{qint64(3), "films-page"}, {qint64(7), "account-page"}}) {
        SCOPED_TRACE(name);
        Website* page = show(tab);
        ASSERT_NE(page, nullptr);
        HubWebView* engine = pages->view(page->url);
        // A view whose load has not begun is not loading either, so the address must be non-empty
        // as well before the page counts as loaded.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !engine->isLoading() && !engine->url().isEmpty(); }, 20000));
        EXPECT_FALSE(ScreenshotCheck::save(view, QString::fromLatin1(name)).isEmpty());
        EXPECT_EQ(ScreenshotCheck::tightTexts(view), QStringList());
    }
}

TEST_F(ServicePage, OneViewPerAddressKeptWhileTheAddressStays) {
    Website* films = show(3);
    ASSERT_NE(films, nullptr);
    EXPECT_EQ(heading(), u"VelmoraКино / Фильмы и сериалы"_s);
    EXPECT_EQ(films->url, Service::kino()) << "the built-in page without remote settings";
    view.show();
    HubWebView* engine = pages->view(films->url);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !engine->isLoading() && !engine->url().isEmpty(); }, 20000));

    // Another tab and back: the same view of the same page, not a reload.
    EXPECT_EQ(show(7)->url, h.model.destination(u"account"_s));
    EXPECT_EQ(heading(), u"Личный кабинет / Подписки и платежи"_s);
    Website* again = show(3);
    // Asks the cache by address and compares engine views, which shows that the visit to the other
    // tab did not replace the first one.
    EXPECT_EQ(pages->view(again->url), engine);
    EXPECT_EQ(show(3), again) << "the same address keeps the pane's page";

    // A valid remote link is another address, so another view; a rejected one leaves the built-in page.
    DesktopSettings settings;
    // links is optional, so it needs a value before kino can be written through it.
    settings.links = DesktopSettings::Links{};
    settings.links->kino = u"https://"_s + Service::portalHost() + u"/kino"_s;
    h.model.remoteSettings.set(settings);
    Website* remote = show(3);
    EXPECT_EQ(remote->url, QUrl(*settings.links->kino));
    EXPECT_NE(pages->view(remote->url), engine);
    // Differs from the accepted link in the scheme alone, http for https, so the scheme is what
    // gets it rejected.
    settings.links->kino = u"http://"_s + Service::portalHost() + u"/kino"_s;
    h.model.remoteSettings.set(settings);
    EXPECT_EQ(show(3)->url, Service::kino());
    EXPECT_EQ(pages->view(Service::kino()), engine);
    // Three addresses were shown: the built-in films page, the cabinet and the remote films link.
    // The rejected link and the returns to earlier addresses added no view.
    EXPECT_EQ(pages->viewCount(), 3);
}
