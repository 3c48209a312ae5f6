// The cloud web app on the real browser engine: pages from the fake portal, the real folder sync.
#include "BrowserCache.h"
#include "CloudSummary.h"
#include "CloudWeb.h"
#include "CloudWebSync.h"
#include "ExpiryNotice.h"
#include "FakeDialogs.h"
#include "FakeFileChooser.h"
#include "FakeNotificationCenter.h"
#include "FakePasteboard.h"
#include "HubWebView.h"
#include "PageScript.h"
#include "SharePicker.h"
#include "SiteRoute.h"
#include "SyncFixture.h"
#include "WebProfile.h"

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebEngineProfile>
#include <csignal>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Runs the cloud web app in real browser views against a fake portal and checks the bridge between
// page and folder sync, downloads, new windows and recovery from failed loads. The fixture points
// the Downloads folder into the test's directory, builds the services and hands them to a
// BrowserCache, which creates the views. Tests register routes on the portal, load a view, act
// through page scripts or mouse clicks, and read the results from page variables, files on disk or
// the fakes. Browser work is asynchronous, so expected effects are polled with a time limit, while
// effects that must not happen get a fixed wait before the check. The reload timer runs on a fake
// scheduler that the tests advance by hand.
class NoSharePicker final : public SharePicker {
public:
    void show(const QUrl&, QWidget&, const QRect&) override {}
};

// Assigning headers replaces the whole list, so the text response's own content type does not
// remain beside this one.
FakeResponse html(const QByteArray& body) {
    FakeResponse response = FakeResponse::text(body);
    response.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    return response;
}

// The Content-Disposition header makes the browser download the body rather than show it. The name
// goes between the quotes unescaped, so it must not contain a quote itself.
FakeResponse attachment(const QByteArray& name, const QByteArray& body) {
    FakeResponse response = FakeResponse::text(body);
    response.headers = {{"Content-Type", "application/octet-stream"},
                        {"Content-Disposition", "attachment; filename=\"" + name + "\""}};
    return response;
}

// Records every toast the page shows, and the sections the application asks it to show.
const QByteArray cloudPage = R"(<html><body><a id="dl" href="/api/cloud/download?path=/report.pdf">r</a>
<script>
window.toasts = []; window.tabs = [];
window.vcHubTab = t => window.tabs.push(t);
new MutationObserver(list => list.forEach(m => m.addedNodes.forEach(n => {
    if (n.tagName === 'DIV') window.toasts.push(n.textContent); }))).observe(document.body, {childList: true});
</script></body></html>)";

// Member order matters here: each service is declared after those it is built from, down to web,
// which takes of, which in turn takes summary. The cache comes last and is filled in the
// constructor body, once everything it refers to exists.
class CloudWebPageTest : public SyncFixture {
protected:
    // Qt finds the Downloads location by reading user-dirs.dirs under XDG_CONFIG_HOME, so both the
    // variable and the file must be in place before a download asks for it.
    CloudWebPageTest() {
        // The desktop's Downloads folder, as the XDG user directories name it.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(u"config"_s)));
        QDir().mkpath(dir.filePath(u"config"_s));
        QFile dirs(dir.filePath(u"config/user-dirs.dirs"_s));
        EXPECT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DOWNLOAD_DIR=\"" + QFile::encodeName(downloads()) + "\"\n");
        // Closing flushes the buffered line to disk; until then a reader could find the file
        // empty.
        dirs.close();
        QDir().mkpath(downloads());
        portal.server.route(u"/cloud/app"_s, html(cloudPage));
        cache = std::make_unique<BrowserCache>(WebHubServices{*profile, route, timers, notice, files});
        cache->setCloudWeb(&web);
    }
    ~CloudWebPageTest() override {
        // A QWebEngineProfile must outlive the pages that use it, and profile is a raw pointer, so
        // the order is written out here instead of being left to member destruction.
        cache.reset(); // the views go before their profile
        delete profile;
        qunsetenv("XDG_CONFIG_HOME");
    }

    QString downloads() const { return dir.filePath(u"Downloads"_s); }

    // Waits until the view has a current address and is no longer loading. A timeout is reported
    // as a failure, but the view is still returned.
    HubWebView* loaded(const QUrl& url) {
        HubWebView* view = cache->view(url);
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->currentUrl() && !view->isLoading(); }, 20000));
        return view;
    }
    // Polls the script because a change in the application reaches the page some time after the
    // call that caused it.
    bool pageHolds(HubWebView* view, const QString& script) {
        return QTest::qWaitFor([&] { return evaluate(view, script).toBool(); }, 10000);
    }
    QStringList toasts(HubWebView* view) { return evaluate(view, u"window.toasts"_s).toStringList(); }
    // Waits for at least n toasts since the page loaded. The list only grows, so callers pass
    // running totals, and they compare the list itself where the exact texts matter.
    bool toastsReach(HubWebView* view, qsizetype n) {
        return QTest::qWaitFor([&] { return toasts(view).size() >= n; }, 20000);
    }
    // The marker keeps a missing file apart from an empty one, which would give an empty array.
    QByteArray downloaded(const QString& name) const {
        QFile file(downloads() + u'/' + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }

    QWebEngineProfile* profile = WebProfile::create(dir.filePath(u"web"_s));
    // The timers get a clock of their own, separate from the fixture's clock that route, notice
    // and summary use.
    FakeClock timersClock;
    FakeScheduler timers{timersClock};
    // Answers true to each request at once, so routing never holds a load back in these tests.
    SiteRoute route{[](QString, std::optional<int>) -> QCoro::Task<bool> { co_return true; }, clock};
    FakeNotificationCenter center;
    ExpiryNotice notice{{center, defaults, clock, timers, [] {}, opener}};
    FakeFileChooser files;
    FakeDialogs dialogs;
    FakePasteboard pasteboard;
    NoSharePicker share;
    CloudSummary summary{CloudSummaryServices{cookies, transport, clock}};
    CloudSyncOfWeb of{*sync, summary};
    CloudWeb web{{of, pasteboard, share, opener, timers, dialogs, files}};
    std::unique_ptr<BrowserCache> cache;
};

TEST_F(CloudWebPageTest, ThePageDrivesTheSyncAndSeesItsState) {
    FakeHttpServer other; // another site, on loopback under another host name
    // Each attempt has its own try block, because an exception from one, such as a denied access
    // to the parent across origins, would otherwise keep the next from running. A message that got
    // through would leave its text on the pasteboard.
    other.route(u"/frame"_s, html(R"(<script>
        try { parent.webkit.messageHandlers.vcApp.postMessage('copy:frame'); } catch (e) {}
        try { window.webkit.messageHandlers.vcApp.postMessage('copy:frame'); } catch (e) {}
        try { parent.VelmoraApp.copy('frame'); } catch (e) {}
        </script>)"));
    portal.server.route(u"/cloud/framed"_s, html("<iframe src=\"http://localhost:" +
                                                 QByteArray::number(other.port()) + "/frame\"></iframe>"));

    HubWebView* view = loaded(CloudWeb::url());
    EXPECT_TRUE(evaluate(view, u"document.documentElement.classList.contains('hub')"_s).toBool());
    EXPECT_EQ(evaluate(view, u"VelmoraApp.version()"_s).toString(), u"VelmoraHub ");

    // Without this the wait below could pass on a sync that was paused from the start.
    ASSERT_FALSE(sync->paused());
    // This is a full round trip: the page's call pauses the real sync, and the new state must then
    // come back to the page as VelmoraApp.sync.
    evaluate(view, u"VelmoraApp.syncAction('pause')"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sync->paused(); }, 10000));
    EXPECT_TRUE(pageHolds(view, u"VelmoraApp.sync && VelmoraApp.sync.paused === true"_s));
    EXPECT_TRUE(pageHolds(view, u"VelmoraApp.sync.folder === 'Velmora Cloud'"_s));

    // The page reports its own tab first, then the application opens another. An exact match on
    // 'files' shows that 'albums' was taken in but not sent back to the page.
    evaluate(view, u"window.webkit.messageHandlers.vcApp.postMessage('tab:albums')"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return summary.section() == u"albums"; }, 10000));
    web.open(u"files"_s);
    EXPECT_TRUE(pageHolds(view, u"window.tabs.join() === 'files'"_s))
        << "the page's own tab change came back";

    // The text has to survive being passed into a script: quotes, a backslash, a newline and
    // U+2028 can break a string literal. The tags must arrive as text, since the page records
    // textContent, from which real markup would vanish.
    const QString text = u"a \"quoted\" \\ back\nslash \u2028 </div><b>x</b> «Загрузки»"_s;
    web.toast(text);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toasts(view).isEmpty(); }, 10000));
    EXPECT_EQ(toasts(view), QStringList{text});

    HubWebView* framed = loaded(portal.server.url(u"/cloud/framed"_s));
    QTest::qWait(500); // the frame has run by now
    EXPECT_FALSE(pasteboard.text().has_value()) << "a frame of another site reaches nothing";
    // The bridge does exist in the framed page itself, so the empty pasteboard is not explained by
    // a page without one.
    EXPECT_EQ(evaluate(framed, u"typeof window.VelmoraApp"_s).toString(), u"object");
}

TEST_F(CloudWebPageTest, DownloadsLandNumberedInDownloadsAndNeverOutside) {
    // The existing report.pdf forces the first download to take number 2, and its content shows
    // later that it was not overwritten.
    QFile old(downloads() + u"/report.pdf"_s);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    portal.server.route(u"/api/cloud/download"_s, attachment("report.pdf", "new report"));
    portal.server.route(u"/files/readme"_s, attachment("README", "read me"));
    portal.server.route(u"/files/hostile"_s, attachment("../../evil.txt", "evil"));
    // Half of the 200,000 bytes are sent, so the browser sees the transfer end early.
    FakeResponse cut = attachment("cut.bin", QByteArray(200'000, 'x'));
    cut.truncateAfter = 100'000;
    portal.server.route(u"/files/cut"_s, cut);

    HubWebView* view = loaded(CloudWeb::url());
    // These lambdas shorten the calls by fixing the view; this-> is needed because the lambda
    // hides the fixture method of the same name.
    const auto toastsReach = [&](qsizetype n) { return this->toastsReach(view, n); };
    const auto contents = [&](const QString& name) { return downloaded(name); };

    // A link to the download route, clicked.
    evaluate(view, u"document.getElementById('dl').click()"_s);
    // Each download adds two toasts, one at the start and one at the end, so the awaited totals in
    // this test rise by two: 2, 4, 6, 8, 10.
    ASSERT_TRUE(toastsReach(2));
    EXPECT_EQ(toasts(view),
              (QStringList{u"⬇️ Скачиваю «report (2).pdf» в «Загрузки»"_s,
                           u"✅ Скачано в «Загрузки»"_s}));
    EXPECT_EQ(contents(u"report (2).pdf"_s), "new report");
    EXPECT_EQ(contents(u"report.pdf"_s), "old");
    EXPECT_EQ(view->currentUrl(), CloudWeb::url()) << "the page stays";

    // An attachment the page navigates to, twice.
    for (int i = 0; i < 2; ++i) {
        evaluate(view, u"location.href = '/files/readme'"_s);
        // Waits for 4 toasts in the first round and 6 in the second. The first README is therefore
        // complete before the second is requested, which then becomes "README (2)".
        ASSERT_TRUE(toastsReach(4 + 2 * i));
    }
    EXPECT_EQ(contents(u"README"_s), "read me");
    EXPECT_EQ(contents(u"README (2)"_s), "read me");

    // A body cut off halfway leaves nothing that looks whole.
    evaluate(view, u"location.href = '/files/cut'"_s);
    ASSERT_TRUE(toastsReach(8));
    EXPECT_EQ(toasts(view).last(), u"Не удалось скачать файл") << toasts(view).join(u" | "_s).toStdString();
    EXPECT_FALSE(QFileInfo::exists(downloads() + u"/cut.bin"_s));

    // A hostile name stays inside the folder.
    const QStringList before = QDir(downloads()).entryList(QDir::Files | QDir::Hidden);
    evaluate(view, u"location.href = '/files/hostile'"_s);
    ASSERT_TRUE(toastsReach(10));
    const QStringList after = QDir(downloads()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(after.size(), before.size() + 1);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(u"evil.txt"_s)));
    // Downloads lies directly in dir, so "../../evil.txt" taken literally would end up beside dir,
    // which is this path. The check before it covers a name that climbs one level only.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(u"../evil.txt"_s)));

    // Another hub view's download is not the cloud's.
    portal.server.route(u"/kino"_s, html("<p>films</p>"));
    portal.server.route(u"/files/other"_s, attachment("other.bin", "other"));
    HubWebView* films = loaded(Service::kino());
    evaluate(films, u"location.href = '/files/other'"_s);
    // There is no event to wait for when nothing should happen, so the download gets a second in
    // which it could have appeared.
    QTest::qWait(1000);
    EXPECT_FALSE(QFileInfo::exists(downloads() + u"/other.bin"_s));
    // The cloud page still has its ten toasts, so the other view's download was not announced
    // there either.
    EXPECT_EQ(toasts(view).size(), 10);
}

// Downloads still on their way: a slow body, or one cut off halfway, its whole length announced.
FakeResponse slowAttachment(const QByteArray& name, const QByteArray& body, qsizetype cutAfter = -1) {
    FakeResponse response = attachment(name, body);
    // The 800-byte bodies below go out in eight chunks of 100 bytes with 250 ms between them,
    // roughly two seconds in all. That leaves time to act while the download runs. A body under 8
    // bytes would give a chunk size of zero.
    response.chunkSize = body.size() / 8;
    response.chunkDelay = 250ms;
    response.truncateAfter = cutAfter;
    return response;
}

TEST_F(CloudWebPageTest, DownloadsUnderWayHoldTheirNamesAndEndOnlyTheirOwnFiles) {
    const QByteArray slowBody(800, 's');
    portal.server.route(u"/files/twin-slow"_s, slowAttachment("twin.txt", slowBody));
    portal.server.route(u"/files/twin-fast"_s, attachment("twin.txt", "fast"));
    portal.server.route(u"/files/late"_s, slowAttachment("late.txt", slowBody));
    portal.server.route(u"/files/cut"_s, slowAttachment("keep.txt", slowBody, 400));
    HubWebView* view = loaded(CloudWeb::url());
    // Opening with WriteOnly creates the file or empties an existing one, just as a user's own
    // save would.
    const auto userWrites = [&](const QString& name) {
        QFile file(downloads() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("mine");
    };
    const QString done = u"✅ Скачано в «Загрузки»"_s;

    // Two of one name at once: the second starts while the first is on its way, and both arrive.
    evaluate(view, u"location.href = '/files/twin-slow'"_s);
    // The first toast shows that the slow download has started and taken its name; only then is
    // the second requested.
    ASSERT_TRUE(toastsReach(view, 1));
    evaluate(view, u"location.href = '/files/twin-fast'"_s);
    // Two starts and two ends make four. Both end toasts read the same, so the comparison holds
    // whichever download finishes first.
    ASSERT_TRUE(toastsReach(view, 4));
    EXPECT_EQ(
        toasts(view),
        (QStringList{u"⬇️ Скачиваю «twin.txt» в «Загрузки»"_s,
                     u"⬇️ Скачиваю «twin (2).txt» в «Загрузки»"_s, done, done}));
    EXPECT_EQ(downloaded(u"twin.txt"_s), slowBody);
    EXPECT_EQ(downloaded(u"twin (2).txt"_s), "fast");

    // The user puts a file under the name a download holds: it stays, the download takes the next.
    evaluate(view, u"location.href = '/files/late'"_s);
    // The fifth toast is the start of late.txt. The user's file must be written between it and the
    // sixth, while the body is still arriving.
    ASSERT_TRUE(toastsReach(view, 5));
    userWrites(u"late.txt"_s);
    ASSERT_TRUE(toastsReach(view, 6));
    EXPECT_EQ(toasts(view).last(), done);
    EXPECT_EQ(downloaded(u"late.txt"_s), "mine");
    EXPECT_EQ(downloaded(u"late (2).txt"_s), slowBody);

    // The same before a download fails: its end removes nothing of the user's.
    evaluate(view, u"location.href = '/files/cut'"_s);
    // This body stops after 400 of its 800 bytes, about a second in, so the user's file has to be
    // written right after the start toast.
    ASSERT_TRUE(toastsReach(view, 7));
    userWrites(u"keep.txt"_s);
    ASSERT_TRUE(toastsReach(view, 8));
    EXPECT_EQ(toasts(view).last(), u"Не удалось скачать файл");
    EXPECT_EQ(downloaded(u"keep.txt"_s), "mine");

    // Hidden and system entries are listed too, so a leftover temporary or partial file would show
    // up whatever its name. Sorting by name makes the order predictable.
    EXPECT_EQ(
        QDir(downloads()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
        (QStringList{u"keep.txt"_s, u"late (2).txt"_s, u"late.txt"_s, u"twin (2).txt"_s, u"twin.txt"_s}))
        << "nothing the downloads wrote is left behind";
}

TEST_F(CloudWebPageTest, NewWindowsStayInTheViewOrGoToTheOpener) {
    // Replaces the fixture's page for this route. The buttons sit at fixed places, x 0 to 200 and
    // 300 to 500, so the clicks at (100, 100) and (400, 100) land in their centres.
    portal.server.route(u"/cloud/app"_s, html(R"html(<body style="margin:0">
        <button id="out" style="position:fixed;left:0;top:0;width:200px;height:200px"
                onclick="window.open('https://example.com/x')">out</button>
        <button id="in" style="position:fixed;left:300px;top:0;width:200px;height:200px"
                onclick="window.open('/cloud/other')">in</button></body>)html"));
    portal.server.route(u"/cloud/other"_s, html("<p>other</p>"));
    HubWebView* view = cache->view(CloudWeb::url());
    view->resize(800, 600);
    // Mouse events need a visible view with a size, so this test shows it before waiting for the
    // load.
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->currentUrl() && !view->isLoading(); }, 20000));
    // The focus proxy is the inner widget that takes input for the page. It may appear later than
    // the view, and clicks sent to the view itself would not reach the page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->focusProxy() != nullptr; }, 5000));
    QTest::qWait(300);

    // A script's own window.open, without a click, opens nothing.
    evaluate(view, u"window.open('https://example.com/script')"_s);
    // Gives a wrongly opened window time to reach the opener before the list is checked.
    QTest::qWait(300);
    EXPECT_TRUE(opener.opened.isEmpty());

    QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opener.opened.isEmpty(); }, 10000));
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl(u"https://example.com/x"_s)});
    EXPECT_EQ(view->currentUrl(), CloudWeb::url());

    QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, QPoint(400, 100));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return view->currentUrl() == portal.server.url(u"/cloud/other"_s); }, 10000));
    // The count is still one from the first button, so the second address loaded in the view
    // without also going to the opener.
    EXPECT_EQ(opener.opened.size(), 1);
}

TEST_F(CloudWebPageTest, AStoppedLoadIsNotReloaded) {
    FakeResponse silent;
    silent.silent = true;
    portal.server.route(u"/cloud/slow"_s, silent);
    // The view's first load, stopped before any page was shown.
    HubWebView* view = cache->view(portal.server.url(u"/cloud/slow"_s));
    // Stop has an effect only on a load under way, so the test first waits for it to begin.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isLoading(); }, 10000));
    view->page()->triggerAction(QWebEnginePage::Stop);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isLoading(); }, 10000));
    QTest::qWait(300);
    // 4000 ms is the delay of the start page reload; its absence shows that none was scheduled
    // after the stop.
    EXPECT_FALSE(timers.pendingDelays().contains(4000ms));
    EXPECT_FALSE(view->currentUrl().has_value());
}

// A port nobody answers until the test opens it.
class LatePort {
public:
    // Listening without a port number lets the system pick a free one. Closing again keeps the
    // number but makes connections to it refused, which gives a quick and certain load failure.
    LatePort() {
        server_.listen(QHostAddress::LocalHost);
        port_ = server_.serverPort();
        server_.close();
    }
    QString origin() const { return u"http://127.0.0.1:%1"_s.arg(port_); }
    bool open(const QByteArray& body) {
        // Another process may have taken the port in the meantime; the caller then gets false and
        // no handler is installed.
        if (!server_.listen(QHostAddress::LocalHost, port_))
            return false;
        QObject::connect(&server_, &QTcpServer::newConnection, [this, body] {
            QTcpSocket* socket = server_.nextPendingConnection();
            // With the socket as context object, the handler goes away together with the socket.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, body] {
                // Counts only requests for the page itself, since a browser may ask for other
                // things such as an icon. The space after the path keeps longer paths out.
                if (socket->readAll().startsWith("GET /cloud/app "))
                    ++pages;
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                // Closes only after the pending bytes are written, so the response is not cut
                // short.
                socket->disconnectFromHost();
            });
        });
        return true;
    }
    int pages = 0;

private:
    QTcpServer server_;
    quint16 port_ = 0;
};

TEST_F(CloudWebPageTest, FailedLoadsComeBackEveryFourSecondsAndACrashReloads) {
    LatePort late;
    ServiceOrigins origins;
    origins.portal = QUrl(late.origin());
    // The portal's address has to change before the view is created, because both CloudWeb::url()
    // and the first load depend on it.
    ASSERT_TRUE(Service::configure(origins));
    HubWebView* view = cache->view(CloudWeb::url());
    int starts = 0;
    QObject::connect(view, &QWebEngineView::loadStarted, [&] { ++starts; });
    // Waits until the failed load has scheduled its reload. Advancing the scheduler earlier would
    // pass over a timer that does not exist yet.
    const auto reloadPending = [&] {
        return QTest::qWaitFor([&] { return timers.pendingDelays().contains(4000ms); }, 20000);
    };

    // Two rounds show that a reload that fails schedules the next one, not just that the first
    // failure does.
    for (int failure = 1; failure <= 2; ++failure) {
        SCOPED_TRACE(failure);
        ASSERT_TRUE(reloadPending()) << "a refused connection brings the start page back after 4 s";
        const int before = starts;
        // Tests the limit exactly: after 3999 ms, and a short real wait for stray events, no load
        // has started; one more millisecond makes 4000 and starts it.
        timers.advance(3999ms);
        QTest::qWait(200);
        EXPECT_EQ(starts, before);
        timers.advance(1ms);
        ASSERT_TRUE(QTest::qWaitFor([&] { return starts > before; }, 10000));
    }

    // The load started by the second round must fail as well before the port opens, so that the
    // successful load is the one the timer brings.
    ASSERT_TRUE(reloadPending());
    ASSERT_TRUE(late.open("<p>cloud</p>"));
    timers.advance(4s);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view->currentUrl() == CloudWeb::url() && !view->isLoading(); }, 20000));
    EXPECT_EQ(late.pages, 1);

    // A renderer that dies takes the page with it; the view loads it again.
    ::kill(view->page()->renderProcessPid(), SIGKILL);
    EXPECT_TRUE(QTest::qWaitFor([&] { return late.pages == 2; }, 20000));
}

} // namespace
