// The web hub on the real browser engine, against pages served on loopback.
#include "BrowserCache.h"

#include "CloudWebHook.h"
#include "ExpiryNotice.h"
#include "FakeClock.h"
#include "FakeNotificationCenter.h"
#include "FakePortal.h"
#include "FakeScheduler.h"
#include "FakeUrlOpener.h"
#include "HubWebView.h"
#include "MemoryUserDefaults.h"
#include "PageScript.h"
#include "SiteRoute.h"
#include "WebProfile.h"
#include "WebTestFolder.h"
#include "Website.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineProfile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Plays a user who cancels every dialog. Only choose() keeps a record: one entry per call, telling
// whether several files were allowed.
class NoFiles final : public FileChooser {
public:
    QStringList choose(bool multiple) override {
        asked.append(multiple);
        return {};
    }
    std::optional<QStringList> chooseFiles() override { return std::nullopt; }
    std::optional<QStringList> chooseFilesOrFolders(const QString&) override { return std::nullopt; }
    std::optional<QString> chooseSavePath(const QString&) override { return std::nullopt; }
    QList<bool> asked;
};

FakeResponse page(const QByteArray& body) {
    FakeResponse response = FakeResponse::text(body);
    // Replaces the whole header list, so the body is taken as a page and not as plain text. The
    // charset matters for the Cyrillic title in the chat page.
    response.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    return response;
}

// An address nobody answers at first. Once opened it serves a small page, and records each request for
// its page (not the engine's own asks, such as the icon).
class LateServer {
public:
    // Listening without a port makes the system pick a free one. It is noted and closed again, so
    // connections to url() are refused until open().
    LateServer() {
        server_.listen(QHostAddress::LocalHost);
        port_ = server_.serverPort();
        server_.close();
    }
    QUrl url() const { return QUrl(u"http://127.0.0.1:%1/page"_s.arg(port_)); }
    // Takes the same port again, so an address that failed before now answers. Returns false if
    // the port can't be had.
    bool open() {
        if (!server_.listen(QHostAddress::LocalHost, port_))
            return false;
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            // With the socket as context, the handler goes away together with the socket it
            // captures.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                const QByteArray request = socket->readAll();
                // The space after the path makes the match exact, so a longer path isn't counted.
                if (request.startsWith("GET /page "))
                    requests.append(request);
                // The page may be cached for an hour, so a later load could be met from the cache
                // unless the view asks to go past it.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nCache-Control: max-age=3600\r\n"
                              "Content-Length: 2\r\nConnection: close\r\n\r\nok");
                socket->disconnectFromHost();
            });
        });
        return true;
    }

    QList<QByteArray> requests;

private:
    QTcpServer server_;
    quint16 port_ = 0;
};

// The portal on 127.0.0.1 and the chat on "localhost": two hosts, both on loopback.
class BrowserCacheTest : public ::testing::Test {
protected:
    // The servers are members and already have their ports here. The origins are set for the whole
    // process, so each test sets them anew before it makes a cache.
    BrowserCacheTest() {
        ServiceOrigins origins;
        origins.portal = QUrl(portal.server.origin());
        origins.chat = QUrl(u"http://localhost:%1"_s.arg(chat.port()));
        Service::configure(origins);
    }
    // The engine needs a profile to outlive its pages, so the cache goes first and the profile
    // after it. The services that the cache refers to are members and are destroyed only after
    // this body.
    ~BrowserCacheTest() override {
        cache.reset();
        delete profile;
    }

    // Replaces any earlier cache, so views taken from that one must not be used again. The focus
    // is read through a lambda, which lets a test change it later.
    BrowserCache& makeCache(const QString& resources = u":/web"_s) {
        cache = std::make_unique<BrowserCache>(
            WebHubServices{*profile, route, timers, notice, files, [this] { return focus; }, resources});
        return *cache;
    }
    // The view once its load has ended.
    HubWebView* loaded(const QUrl& url) {
        // Not loading is also the state before a load begins, so the first wait looks for an
        // address. After a failed load currentUrl() stays empty, and then the engine's own url()
        // ends the wait.
        HubWebView* view = cache->view(url);
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->currentUrl() || !view->url().isEmpty(); }, 20000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view->isLoading(); }, 20000));
        return view;
    }

    FakePortal portal;
    FakeHttpServer chat;
    WebTestFolder dir;
    // Members are set up in the order they are declared, so the folder has to come before the
    // profile, and the clocks before the services that use them.
    QWebEngineProfile* profile = WebProfile::create(dir.filePath(u"web"_s));
    FakeClock clock;
    // Separate from the clock that the route and the notice read, so moving the timers on doesn't
    // change the time for those two.
    FakeClock timersClock;
    FakeScheduler timers{timersClock};
    SiteRoute route{[](QString, std::optional<int>) -> QCoro::Task<bool> { co_return true; }, clock};
    FakeNotificationCenter center;
    MemoryUserDefaults defaults;
    FakeUrlOpener urls;
    ExpiryNotice notice{{center, defaults, clock, timers, [] {}, urls}};
    NoFiles files;
    ChatFocus focus;
    std::unique_ptr<BrowserCache> cache;
};

} // namespace

// Whether a handler exists and whether its messages count are separate matters: the handler comes
// with the view, but a message passes only from the main frame while it shows the chat's own host.
TEST_F(BrowserCacheTest, ChatPageNotifiesFromItsMainFrameOnly) {
    // The chat page holds a frame of another host, which tells the page what it sees of the handlers
    // and tries every road to them; then the page itself posts once.
    portal.server.route(u"/frame"_s, page(R"(<script>
        parent.postMessage('webkit: ' + typeof window.webkit, '*');
        try { window.webkit.messageHandlers.vvpnNotify.postMessage({title: 'frame'}); } catch (e) {}
        try { parent.webkit.messageHandlers.vvpnNotify.postMessage({title: 'frame-parent'}); } catch (e) {}
        try { parent.document.dispatchEvent(new CustomEvent('velmora-script-message',
              {detail: JSON.stringify({name: 'vvpnNotify', body: {title: 'frame-event'}})})); } catch (e) {}
        </script>)"));
    // The listener is set up before the frame so that its report isn't missed. The page posts from
    // the frame's onload, after the frame's script has run and made its attempts. The html
    // delimiter is needed because the text holds a bracket followed by a quote, which would end a
    // plain raw string.
    chat.route(u"/"_s, page(QByteArray(R"(<script>
        addEventListener('message', event => { window.frameSaw = event.data; });
        </script><iframe src=")") +
                            portal.server.origin().toUtf8() +
                            R"html(/frame" onload="window.webkit.messageHandlers.vvpnNotify.postMessage(
                                {kind: 'call', title: 'Оля', chat: 5, video: true})"></iframe>)html"));
    // Looking at the chat in front: a call still passes.
    focus = {true, true, true};
    makeCache();
    HubWebView* view = loaded(QUrl(u"http://localhost:%1/"_s.arg(chat.port())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !center.added.isEmpty(); }, 10000));
    QTest::qWait(300); // anything the frame managed to send would have arrived by now
    // Fatal, so that the entry read below exists. The page's message, a call with video set to
    // true, becomes the chat-call notice with the video text.
    ASSERT_EQ(center.added.size(), 1);
    EXPECT_EQ(center.added[0].title, u"Оля");
    EXPECT_EQ(center.added[0].identifier, u"chat-call");
    EXPECT_EQ(center.added[0].body, u"🎥 Входящий видеозвонок");
    EXPECT_EQ(evaluate(view, u"window.frameSaw"_s).toString(), u"webkit: undefined")
        << "the frame of another host gets no handlers";

    // The chat's view, once it shows another host's page, passes nothing on from it.
    portal.server.route(u"/poster"_s, page(R"(<script>
        window.webkit.messageHandlers.vvpnNotify.postMessage({kind: 'call', title: 'poster'});
        </script><p>poster</p>)"));
    const QUrl poster = portal.server.url(u"/poster"_s);
    // The same view moves on to the portal. The handler is still there for the page to call, so
    // the unchanged count shows that the message was dropped because of the page it came from.
    view->loadAddress(poster);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->currentUrl() == poster && !view->isLoading(); }, 20000));
    QTest::qWait(300);
    EXPECT_EQ(center.added.size(), 1);

    // The portal's pages get no handler at all.
    portal.server.route(u"/kino"_s, page("<p>films</p>"));
    HubWebView* films = loaded(Service::kino());
    EXPECT_EQ(evaluate(films, u"typeof window.webkit"_s).toString(), u"undefined");
    EXPECT_EQ(evaluate(view, u"typeof window.webkit.messageHandlers.vvpnNotify.postMessage"_s).toString(),
              u"function")
        << "the chat's view keeps its handler whatever page it shows";
}

TEST_F(BrowserCacheTest, ThemeStyleOnlyOnTheAIPageAndTheScriptEverywhere) {
    for (const QString& path : {u"/ai"_s, u"/ai/"_s, u"/kino"_s})
        portal.server.route(path, page("<html><head></head><body>page</body></html>"));
    // The style goes by the path, with or without the closing slash, and the script goes to every
    // page. Both come from the resources folder, so an empty folder yields neither, even on the AI
    // page.
    struct Case {
        QString path;
        bool resources;
        bool style;
        bool script;
    };
    const Case cases[] = {
        {u"/ai"_s, true, true, true},
        {u"/ai/"_s, true, true, true},
        {u"/kino"_s, true, false, true},
        {u"/ai"_s, false, false, false},
    };
    QTemporaryDir empty;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString() + (c.resources ? "" : " without resources"));
        // Each case needs a new cache, because views are kept by address: the last case would
        // otherwise get back the first one's view, made with the resources.
        makeCache(c.resources ? u":/web"_s : empty.path());
        HubWebView* view = loaded(portal.server.url(c.path));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return evaluate(view, u"document.readyState"_s) == u"complete"_s; }));
        EXPECT_EQ(evaluate(view, u"document.getElementById('velmora-desktop-theme') !== null"_s).toBool(),
                  c.style);
        // Looks into the style's text as well, since an empty element would pass the check above.
        if (c.style) {
            EXPECT_TRUE(evaluate(view, u"document.getElementById('velmora-desktop-theme').textContent"_s)
                            .toString()
                            .contains(u"overscroll-behavior"));
        }
        EXPECT_EQ(
            evaluate(view, u"document.documentElement.classList.contains('velmora-desktop')"_s).toBool(),
            c.script);
    }
    EXPECT_TRUE(profile->httpUserAgent().endsWith(u" VelmoraVPN-macOS"));
}

TEST_F(BrowserCacheTest, OneViewPerAddressAndAFailedViewReloadsIgnoringTheCache) {
    makeCache();
    EXPECT_EQ(cache->view(Service::ai()), cache->view(Service::ai()));
    EXPECT_NE(cache->view(portal.server.url(u"/ai/"_s)), cache->view(Service::ai()));
    // Repeated requests added nothing, and the closing slash makes a different address: /ai and
    // /ai/ are two views.
    EXPECT_EQ(cache->viewCount(), 2);
    {
        // The widget takes the cached view in as a child, and a Qt parent deletes its children.
        // The view therefore has to be let go before the widget is destroyed at the end of this
        // block.
        Website shown(*cache, Service::ai());
        EXPECT_EQ(shown.findChild<HubWebView*>(), cache->view(Service::ai()));
    }
    // A QPointer turns null once its view is deleted, and the events still waiting are run before
    // it is read.
    QPointer<HubWebView> kept = cache->view(Service::ai());
    QCoreApplication::processEvents();
    EXPECT_TRUE(kept) << "the view outlives the widget that showed it";

    // A port nobody listens on: the first load fails and leaves the view without a page.
    LateServer later;
    const QUrl address = later.url();
    HubWebView* view = cache->view(address);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !timers.pendingDelays().isEmpty(); }, 20000))
        << "the failed load is due for a retry";
    EXPECT_FALSE(view->currentUrl());
    EXPECT_FALSE(view->isLoading());

    // Now the address answers; asking for the view again loads it at once, past the local cache.
    const QList<QByteArray>& requests = later.requests;
    // The retry timer stands still because nobody advances it, so the load that follows can only
    // come from asking for the view again.
    ASSERT_TRUE(later.open());
    EXPECT_EQ(cache->view(address), view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->currentUrl().has_value(); }, 20000));
    ASSERT_EQ(requests.size(), 1);
    // Header names may come in either case, so the request is lowered before the search.
    EXPECT_TRUE(requests[0].toLower().contains("cache-control: no-cache")) << requests[0].toStdString();

    // A view showing its page comes back as it is.
    EXPECT_EQ(cache->view(address), view);
    // Gives a needless reload time to reach the server before the count is checked again.
    QTest::qWait(200);
    EXPECT_EQ(requests.size(), 1);
}

TEST_F(BrowserCacheTest, ALoadWithoutAnswerEndsAfter60sAndIsRetried) {
    FakeResponse silent;
    silent.silent = true;
    portal.server.route(u"/slow"_s, silent);
    makeCache();
    HubWebView* view = cache->view(portal.server.url(u"/slow"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isLoading(); }, 20000));
    // The limit is measured on the fake timers: 59 seconds leave the load running and one more
    // ends it. The short real waits only let the engine's events through.
    timers.advance(59s);
    QTest::qWait(100);
    EXPECT_TRUE(view->isLoading());
    timers.advance(1s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isLoading(); }, 10000));
    // Compares the whole list, so the time limit of the load that ended must be gone as well.
    EXPECT_EQ(timers.pendingDelays(), QList<std::chrono::milliseconds>{3s}) << "the retry is due in 3 s";
}

TEST_F(BrowserCacheTest, RefreshReloadsEveryPageOnceAndNoViewWithoutOne) {
    portal.server.route(u"/kino"_s, page("<p>films</p>"));
    portal.server.route(u"/ai"_s, page("<p>ai</p>"));
    makeCache();
    loaded(Service::kino());
    loaded(Service::ai());
    // A view whose only load failed shows the engine's error page, which is no page of its own.
    LateServer failing;
    // Two addresses tell the states apart: url() holds the error page's address, while
    // currentUrl() stays empty because no page of the view's own has loaded. The refresh goes by
    // the second.
    HubWebView* failed = cache->view(failing.url());
    ASSERT_TRUE(QTest::qWaitFor([&] { return timers.pendingDelays().contains(3s); }, 20000))
        << "the failed load is due for a retry";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failed->isLoading() && !failed->url().isEmpty(); }, 20000));
    EXPECT_FALSE(failed->currentUrl());
    // Opened before the refresh, so a mistaken reload of this view would be recorded and not just
    // fail unnoticed.
    ASSERT_TRUE(failing.open());

    // Drops the first loads from the log, so the counts below are those of the refresh alone.
    portal.server.clearLog();
    cache->refreshAuthenticatedPages();
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.server.requests().size() >= 2; }, 20000));
    // Two requests end the wait above, so this pause lets a duplicate reload show up in the
    // counts.
    QTest::qWait(200);
    EXPECT_EQ(portal.server.requests(u"/kino"_s).size(), 1);
    EXPECT_EQ(portal.server.requests(u"/ai"_s).size(), 1);
    EXPECT_TRUE(failing.requests.isEmpty()) << "the view without a page stays as it is";
}

TEST_F(BrowserCacheTest, CloudPagesGoToTheCloudBridge) {
    // Claims addresses by their path and notes the order of the calls. It has to outlive its use
    // by the cache, which gets only a pointer to it.
    struct StubCloud final : CloudWebHook {
        bool isCloud(const QUrl& url) const override { return url.path().startsWith(u"/cloud"); }
        void configure(HubWebView&) override { steps.append(u"configure"_s); }
        void attach(HubWebView& view) override {
            steps.append(u"attach"_s);
            // Takes the hub's retry and media handling off the view, which is why the failed load
            // further down sets no timer.
            view.setRetry(nullptr);
            view.setMedia(nullptr);
        }
        QStringList steps;
    } cloud;
    makeCache().setCloudWeb(&cloud);
    cache->view(Service::kino());
    EXPECT_TRUE(cloud.steps.isEmpty());
    HubWebView* view = cache->view(portal.server.url(u"/cloud/files"_s));
    // A cloud view is configured first and attached second, once each, while the page asked for
    // before it reached neither step.
    EXPECT_EQ(cloud.steps, (QStringList{u"configure"_s, u"attach"_s}));

    // Its failed loads are not retried by the hub.
    view->loadAddress(QUrl(u"http://127.0.0.1:1/"_s));
    // The load begins a little after the call, so waiting at once for the end of loading could
    // pass before it had started.
    QTest::qWait(500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isLoading(); }, 20000));
    // 3 seconds is the delay the hub uses for its own pages after a failed load. Timers of other
    // lengths may still be pending.
    EXPECT_FALSE(timers.pendingDelays().contains(3s)) << "no retry is due";
}

TEST_F(BrowserCacheTest, MediaAndFilesFollowTheDelegate) {
    makeCache();
    HubWebView* view = cache->view(Service::chat());
    // The chooser's empty list reaches the page as no files chosen. The two modes arrive as false
    // for a single file and true for several.
    EXPECT_TRUE(view->hubPage().chooseFiles(QWebEnginePage::FileSelectOpen, {}, {}).isEmpty());
    view->hubPage().chooseFiles(QWebEnginePage::FileSelectOpenMultiple, {}, {});
    EXPECT_EQ(files.asked, (QList<bool>{false, true}));

    // Goes back from the loopback origins to the default ones, which the checks below are about.
    // The next test's fixture sets its own again.
    Service::configure(ServiceOrigins{});
    // Capture is granted by scheme and whole host together. Plain http fails, the parent domain
    // fails, and so does a longer host that merely begins with the chat's name.
    EXPECT_TRUE(ChatMediaDelegate::grantsMediaCapture(QUrl(u"https://chat.velmoravpn.ru"_s)));
    EXPECT_FALSE(ChatMediaDelegate::grantsMediaCapture(QUrl(u"http://chat.velmoravpn.ru"_s)));
    EXPECT_FALSE(ChatMediaDelegate::grantsMediaCapture(QUrl(u"https://velmoravpn.ru"_s)));
    EXPECT_FALSE(ChatMediaDelegate::grantsMediaCapture(QUrl(u"https://chat.velmoravpn.ru.example.com"_s)));
}
