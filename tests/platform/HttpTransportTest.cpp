/*
 * Runs an HTTP transport against a fake server in the same process and checks the one result each
 * task ends with. A request goes in through a callback, awaitable or blocking form; redirects pass
 * through the request's policy, which returns the next request or refuses. Any HTTP status counts
 * as a reply, while transport failures appear as a NetError, and with status 0 where the tests
 * look. The cases cover cookies, time-outs, cancellation, downloads, uploads, proxies and threads.
 * A test sets up its server routes before starting the request that uses them.
 */
#include "HttpTransport.h"

#include "FakeHttpServer.h"
#include "FileMode.h"
#include "HttpCookieJar.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

class HttpTransportTest : public ::testing::Test {
protected:
    // Runs one task in callback form and waits for its completion on this thread.
    HttpResult run(HttpRequest request) {
        // The loop serves both as the context the completion is delivered to and as the wait for
        // it. The result is copied out before quit(), since the callback's reference need not
        // outlive the call.
        QEventLoop loop;
        HttpResult result;
        transport.start(std::move(request), &loop, [&](const HttpResult& r) {
            result = r;
            loop.quit();
        });
        loop.exec();
        return result;
    }

    HttpRequest get(const QString& path) {
        HttpRequest r;
        r.url = server.url(path);
        // Bounds a test whose server stops answering; tests of time-outs set a shorter one.
        r.idleTimeout = 5s;
        return r;
    }

    // Members are destroyed in reverse order, so the transport goes first, while the server is
    // still there.
    FakeHttpServer server;
    HttpTransport transport;
};

TEST_F(HttpTransportTest, SendsTheRequestAsGivenAndReturnsTheReply) {
    server.route("/api/x", [](const FakeRequest& r) {
        return FakeResponse::text(r.body.isEmpty() ? "empty" : "got " + r.body, 201);
    });
    HttpRequest request = get("/api/x?a=1");
    request.method = "POST";
    request.body = "payload";
    request.headers = {{"Cookie", "velmoravpn_session=abc"}, {"Content-Type", "application/json"}};
    const HttpResult result = run(request);

    EXPECT_TRUE(result.isSuccess());
    EXPECT_EQ(result.status, 201);
    EXPECT_EQ(result.body, "got payload");
    // The server's header is looked up in lower case, so the search must ignore case.
    EXPECT_EQ(result.header("content-type"), "text/plain");
    EXPECT_EQ(result.url, request.url);
    const auto log = server.requests("/api/x");
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].url.query(), "a=1");
    EXPECT_EQ(log[0].header("Cookie"), "velmoravpn_session=abc");
}

TEST_F(HttpTransportTest, ErrorStatusesAreRepliesNotFailures) {
    server.route("/gone", FakeResponse::json({{"message", "no"}}, 200));
    // The override changes only the status; the JSON body of the 200 route must still arrive with
    // the 410.
    server.overrideStatus("/gone", 410);
    const HttpResult gone = run(get("/gone"));
    // ok() means that a reply came, whatever its status, whereas isSuccess() is what the tests
    // expect of a good reply.
    EXPECT_TRUE(gone.ok());
    EXPECT_EQ(gone.status, 410);
    EXPECT_EQ(gone.body, R"({"message":"no"})");

    const HttpResult missing = run(get("/nowhere"));
    EXPECT_TRUE(missing.ok());
    EXPECT_EQ(missing.status, 404);

    // Qt files some statuses under protocol or proxy errors rather than content or server ones.
    for (const int status : {400, 401, 403, 405, 407, 409, 418, 422, 429, 500, 501, 502, 503, 599}) {
        // Setting the route again replaces it, so each round answers with its own status. The body
        // is checked as well, because an error status must not cost the caller the server's
        // explanation.
        server.route("/status", FakeResponse::text("why", status));
        const HttpResult result = run(get("/status"));
        EXPECT_TRUE(result.ok()) << status << " " << netErrorName(result.error).toStdString();
        EXPECT_EQ(result.status, status);
        EXPECT_EQ(result.body, "why") << status;
    }
}

TEST_F(HttpTransportTest, EveryTaskGetsItsOwnId) {
    server.route("/a", FakeResponse::text("a"));
    HttpTransport other;
    QEventLoop loop;
    const quint64 first = transport.start(get("/a"), &loop, [](const HttpResult&) {});
    // Two transports are used, so an id must be unique across instances and not just within one.
    // Only the second completion ends the loop; the first captures nothing, so it does not matter
    // whether it has run by then.
    const quint64 second = other.start(get("/a"), &loop, [&](const HttpResult&) { loop.quit(); });
    EXPECT_NE(first, second);
    loop.exec();
}

TEST_F(HttpTransportTest, RedirectIsHandedToThePolicyAndRefused) {
    server.route("/start", FakeResponse::redirect("/elsewhere", 302));
    server.route("/elsewhere", FakeResponse::text("moved"));
    std::vector<HttpRedirect> seen;
    HttpRequest request = get("/start");
    // The policy gets the original request, the redirect and a ready-made next request. Returning
    // nullopt refuses, and the redirect reply itself becomes the final result with its 302 and its
    // own address.
    request.redirectPolicy = [&](const HttpRequest& original, const HttpRedirect& redirect,
                                 HttpRequest next) -> std::optional<HttpRequest> {
        EXPECT_EQ(original.url, server.url("/start"));
        EXPECT_EQ(next.url, server.url("/elsewhere"));
        seen.push_back(redirect);
        return std::nullopt;
    };
    const HttpResult result = run(request);

    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.status, 302);
    EXPECT_EQ(result.url, server.url("/start"));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].status, 302);
    // Hops count from 1, the first redirect.
    EXPECT_EQ(seen[0].hop, 1);
    EXPECT_EQ(seen[0].taskId, result.taskId);
    EXPECT_TRUE(server.requests("/elsewhere").isEmpty());

    request.redirectPolicy = nullptr; // no policy refuses as well
    EXPECT_EQ(run(request).status, 302);
    EXPECT_TRUE(server.requests("/elsewhere").isEmpty());
}

TEST_F(HttpTransportTest, ThePolicySeesTheRedirectRepliesHeaders) {
    server.route("/start", FakeResponse::redirect("/next").settingCookies({"a=1; Path=/", "b=2; Secure"}));
    server.route("/next", FakeResponse::text("next"));
    HttpHeaders seen;
    HttpRequest request = get("/start");
    request.redirectPolicy = [&](const HttpRequest&, const HttpRedirect& redirect,
                                 HttpRequest) -> std::optional<HttpRequest> {
        seen = redirect.headers;
        return std::nullopt;
    };
    const HttpResult result = run(request);

    EXPECT_EQ(result.status, 302);
    // The policy sees the same headers, in the same order, as the caller gets once the redirect is
    // refused.
    EXPECT_EQ(seen, result.headers);
    QByteArrayList setCookies;
    // Set-Cookie may occur more than once and its values cannot be joined, so the list is walked
    // instead of looking up one value.
    for (const auto& [name, value] : seen) {
        if (name.compare("Set-Cookie", Qt::CaseInsensitive) == 0)
            setCookies += value;
    }
    EXPECT_EQ(setCookies, QByteArrayList({"a=1; Path=/", "b=2; Secure"}));
    EXPECT_EQ(result.header("Location"), "/next");
}

// Each hop sets a cookie and gets those of the hops before it; the caller lists them all at the end.
TEST_F(HttpTransportTest, ACookieJarCarriesCookiesAcrossEveryHop) {
    server.route("/one", FakeResponse::redirect("/two").settingCookies({"a=1; Path=/", "gone=1; Path=/"}));
    server.route("/two", FakeResponse::redirect("/three/", 307).settingCookies({"b=2; Path=/; HttpOnly"}));
    server.route("/three/",
                 FakeResponse::text("end").settingCookies({"c=3; Path=/three", "gone=; Path=/; Max-Age=0"}));
    HttpRequest request = get("/one");
    request.setHeader("Cookie", "own=0");
    // Following is needed for the cookies to meet several hops; without a policy the first
    // redirect would end the task.
    request.redirectPolicy = HttpTransport::followSecure();

    const HttpResult plain = run(request);
    EXPECT_EQ(plain.body, "end");
    for (const FakeRequest& hop : server.requests())
        EXPECT_EQ(hop.header("Cookie"), "own=0") << "no jar, no cookie added: " << hop.path().toStdString();
    // Empties the log so that hops[0] to hops[2] below belong to the second run alone.
    server.clearLog();

    // The jar is shared by pointer: run() takes a copy of the request, yet the caller still sees
    // the cookies gathered along the way.
    request.cookieJar = std::make_shared<HttpCookieJar>();
    const HttpResult result = run(request);
    EXPECT_EQ(result.body, "end");
    const QList<FakeRequest> hops = server.requests();
    ASSERT_EQ(hops.size(), 3);
    // The caller's own Cookie header stays in front on every hop, and the jar's cookies are
    // appended to it.
    EXPECT_EQ(hops[0].header("Cookie"), "own=0");
    EXPECT_EQ(hops[1].header("Cookie"), "own=0; a=1; gone=1");
    // "gone" is still sent here, because the reply that deletes it answers this very request. "c"
    // is set by that same reply and so is not sent either.
    EXPECT_EQ(hops[2].header("Cookie"), "own=0; a=1; gone=1; b=2");

    QByteArrayList held;
    for (const QNetworkCookie& cookie : request.cookieJar->cookies())
        held +=
            cookie.name() + '=' + cookie.value() + '@' + cookie.domain().toUtf8() + cookie.path().toUtf8();
    // The path is part of what is held: "c" keeps /three, and "gone" is no longer there.
    EXPECT_EQ(held, QByteArrayList({"a=1@127.0.0.1/", "b=2@127.0.0.1/", "c=3@127.0.0.1/three"}));
}

TEST_F(HttpTransportTest, FollowedRedirectsChangeMethodAsTheStatusSays) {
    struct Case {
        int status;
        QByteArray method;
        QByteArray body;
    };
    // 303 and 302 turn the POST into a GET without a body; 307 repeats method and body unchanged.
    for (const Case& c : {Case{303, "GET", ""}, Case{302, "GET", ""}, Case{307, "POST", "data"}}) {
        server.route("/form", FakeResponse::redirect("/done", c.status));
        server.route("/done",
                     [](const FakeRequest& r) { return FakeResponse::text(r.method + " " + r.body); });
        HttpRequest request = get("/form");
        request.method = "POST";
        request.body = "data";
        request.redirectPolicy = HttpTransport::followSecure();
        const HttpResult result = run(request);
        EXPECT_EQ(result.status, 200) << c.status;
        // The server echoes method, space and body, so a GET without a body gives "GET " with the
        // trailing space.
        EXPECT_EQ(result.body, c.method + " " + c.body) << c.status;
        EXPECT_EQ(result.url, server.url("/done"));
    }
}

TEST_F(HttpTransportTest, SecurePolicyDropsCredentialsOffOriginAndRefusesPlainHttp) {
    // A second server on the same host has another port, which is enough to make it another
    // origin.
    FakeHttpServer other;
    other.route("/file", FakeResponse::text("file"));
    server.route("/media", FakeResponse::redirect(other.url("/file").toEncoded()));
    server.route("/plain", FakeResponse::redirect("http://portal.invalid/file"));
    HttpRequest request = get("/media");
    request.headers = {{"Cookie", "s=1"}, {"Authorization", "Bearer t"}, {"Accept", "x/y"}};
    request.redirectPolicy = HttpTransport::followSecure();
    EXPECT_EQ(run(request).body, "file");
    const auto log = other.requests("/file");
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].header("Cookie").isEmpty());
    EXPECT_TRUE(log[0].header("Authorization").isEmpty());
    // Only the credentials are dropped; an ordinary header still travels to the other origin.
    EXPECT_EQ(log[0].header("Accept"), "x/y");

    request.url = server.url("/plain");
    // The plain HTTP address is refused by the policy, so the caller gets the 302 back. The fake
    // servers are plain HTTP as well, but on loopback, which the policy lets through.
    EXPECT_EQ(run(request).status, 302);
}

TEST_F(HttpTransportTest, RedirectLoopStopsAtTheHopLimit) {
    server.route("/loop", FakeResponse::redirect("/loop", 301));
    HttpRequest request = get("/loop");
    request.maxRedirects = 3;
    request.redirectPolicy = HttpTransport::followSecure();
    const HttpResult result = run(request);
    EXPECT_EQ(result.error, NetError::TooManyRedirects);
    EXPECT_EQ(result.status, 0);
    // With a limit of 3 there is the first request and three followed ones, 4 in all; the redirect
    // in the fourth reply is one too many and ends the task with an error instead of a reply.
    EXPECT_EQ(server.requests("/loop").size(), 4);
}

TEST_F(HttpTransportTest, IdleTimeOutEndsASilentServerButNotASlowBody) {
    FakeResponse silent;
    silent.silent = true;
    server.route("/silent", silent);
    HttpRequest request = get("/silent");
    // Much shorter than the 5 s that get() sets, so the silent server ends the task quickly.
    request.idleTimeout = 200ms;
    const HttpResult stuck = run(request);
    EXPECT_EQ(stuck.error, NetError::TimedOut);
    EXPECT_EQ(stuck.status, 0);

    // Each pause is shorter than the idle time-out while the whole transfer takes far longer.
    FakeResponse slow = FakeResponse::text(QByteArray(10, 'x'));
    // Ten single bytes 80 ms apart take about 800 ms, twice the 400 ms idle time-out set below,
    // while no single pause comes near it.
    slow.chunkSize = 1;
    slow.chunkDelay = 80ms;
    server.route("/slow", slow);
    request.url = server.url("/slow");
    request.idleTimeout = 400ms;
    const HttpResult result = run(request);
    EXPECT_TRUE(result.isSuccess()) << netErrorName(result.error).toStdString();
    EXPECT_EQ(result.body, QByteArray(10, 'x'));
}

// Each byte of a trickle restarts the idle time-out; only the rate floor ends it, measured from the first
// byte across redirects, as an error of its own. Without a floor the same trickle arrives whole.
TEST_F(HttpTransportTest, RateFloorEndsATrickleThatTheIdleTimeOutLetsThrough) {
    FakeResponse trickle = FakeResponse::text(QByteArray(12, 't'));
    // Twelve single bytes 100 ms apart take about 1.2 s, roughly 10 bytes a second.
    trickle.chunkSize = 1;
    trickle.chunkDelay = 100ms;
    server.route("/trickle", trickle);
    server.route("/hop", FakeResponse::redirect(server.url("/trickle").toEncoded()));
    server.route("/quick", FakeResponse::text("q"));
    // The 400 ms lie well inside the trickle's 1.2 s, so the floor has time to act before the body
    // is complete. The one-byte /quick reply is over before that and passes.
    const HttpRateFloor floor{100, 400ms};
    const struct {
        const char* path;
        HttpRateFloor floor;
        NetError error;
        QByteArray body;
    } cases[] = {
        {"/trickle", floor, NetError::TooSlow, {}},
        {"/hop", floor, NetError::TooSlow, {}},
        {"/quick", floor, NetError::None, "q"},
        {"/trickle", {}, NetError::None, QByteArray(12, 't')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        HttpRequest request = get(c.path);
        // Ten times the pause between bytes, so TooSlow cannot be confused with an idle time-out.
        request.idleTimeout = 1s;
        request.rateFloor = c.floor;
        request.redirectPolicy = HttpTransport::followSecure();
        const HttpResult result = run(request);
        EXPECT_EQ(result.error, c.error) << netErrorName(result.error).toStdString();
        EXPECT_EQ(result.body, c.body);
    }
}

TEST_F(HttpTransportTest, RefusedConnectionAndBadAddresses) {
    quint16 closedPort = 0;
    {
        // Listening on port 0 gets a free port from the system; the probe closes at the end of
        // this block, which leaves a port that nobody listens on.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    HttpRequest request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort));
    EXPECT_EQ(run(request).error, NetError::CannotConnectToHost);

    // In turn: a scheme that is not HTTP, no scheme at all, and no host. Each fails as a bad
    // address rather than as a connection error.
    for (const char* url : {"ftp://127.0.0.1/x", "not a url", "http:///path"}) {
        request.url = QUrl(url);
        EXPECT_EQ(run(request).error, NetError::BadURL) << url;
    }
}

TEST_F(HttpTransportTest, CancelEndsTheTaskWithCancelled) {
    FakeResponse silent;
    silent.silent = true;
    server.route("/silent", silent);
    QEventLoop loop;
    HttpResult result;
    // Counts completions, since a cancelled task must report once, not twice.
    int calls = 0;
    const quint64 id = transport.start(get("/silent"), &loop, [&](const HttpResult& r) {
        result = r;
        ++calls;
        loop.quit();
    });
    // The wait lets the request get under way, so a running task is cancelled and not one that is
    // yet to start.
    QTimer::singleShot(50ms, [&] { transport.cancel(id); });
    loop.exec();
    EXPECT_EQ(result.error, NetError::Cancelled);
    EXPECT_EQ(result.taskId, id);
    transport.cancel(id); // a finished task ignores it
    // Gives a stray second completion time to arrive before the count is checked.
    QEventLoop settle;
    QTimer::singleShot(50ms, &settle, &QEventLoop::quit);
    settle.exec();
    EXPECT_EQ(calls, 1);
}

TEST_F(HttpTransportTest, TruncatedBodyIsAFailureNeverASuccess) {
    QTemporaryDir folder;
    // The body is announced as 100 bytes. The cuts fall before the first byte, early on, and one
    // byte short of the end, where a loose length check would let it pass.
    for (qsizetype sent : {0, 10, 99}) {
        FakeResponse cut = FakeResponse::text(QByteArray(100, 'b'));
        cut.truncateAfter = sent;
        server.route("/cut", cut);
        HttpRequest request = get("/cut");
        EXPECT_EQ(run(request).error, NetError::NetworkConnectionLost) << sent;

        request.downloadToFile = true;
        request.downloadFolder = folder.path();
        const HttpResult download = run(request);
        EXPECT_EQ(download.error, NetError::NetworkConnectionLost) << sent;
        // A failed download names no file, and the listing after the loop, hidden files included,
        // shows that no partial one stayed behind.
        EXPECT_TRUE(download.file.isEmpty());
    }
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(HttpTransportTest, DownloadGoesToAnOwnerOnlyFile) {
    QTemporaryDir folder;
    server.route("/video", FakeResponse::redirect("/video.bin"));
    server.route("/video.bin", FakeResponse::text(QByteArray(300000, 'v')));
    HttpRequest request = get("/video");
    request.downloadToFile = true;
    request.downloadFolder = folder.path();
    request.redirectPolicy = HttpTransport::followSecure();
    const HttpResult result = run(request);

    ASSERT_TRUE(result.isSuccess());
    // The content goes to the file alone, so the body stays empty.
    EXPECT_TRUE(result.body.isEmpty());
    ASSERT_FALSE(result.file.isEmpty());
    EXPECT_EQ(QFileInfo(result.file).absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(result.file).constData(), &info), 0);
    // The mask 07777 keeps the special bits along with the permissions, so exactly 0600 is
    // required whatever the umask.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    QFile file(result.file);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(300000, 'v'));
}

TEST_F(HttpTransportTest, ANamedDownloadIsMadeNewAndNeverTakesAnExistingFile) {
    QTemporaryDir folder;
    server.route("/file", FakeResponse::text("content"));
    HttpRequest request = get("/file");
    request.downloadToFile = true;
    request.downloadFolder = folder.path();
    // The caller picks the name here, so it may collide with a file already in the folder.
    request.downloadName = u".vcsync-NAMED"_s;
    const HttpResult result = run(request);
    ASSERT_TRUE(result.isSuccess());
    EXPECT_EQ(result.file, folder.filePath(u".vcsync-NAMED"_s));
    EXPECT_EQ(fileMode(result.file), 0600u);

    // Someone's file under that name stays as it is; the task fails without writing or removing it.
    const HttpResult taken = run(request);
    EXPECT_EQ(taken.error, NetError::CannotWriteToFile);
    QFile kept(result.file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "content");

    FakeResponse cut = FakeResponse::text(QByteArray(100, 'c'));
    // The cut comes after 40 of 100 bytes, when the named file may already hold data. Here the
    // task made the file itself, so it also removes it, unlike the existing file above.
    cut.truncateAfter = 40;
    server.route("/cut", cut);
    request.url = server.url(u"/cut"_s);
    request.downloadName = u".vcsync-CUT"_s;
    EXPECT_EQ(run(request).error, NetError::NetworkConnectionLost);
    EXPECT_FALSE(QFile::exists(folder.filePath(u".vcsync-CUT"_s))) << "a partial file is removed";
}

TEST_F(HttpTransportTest, SystemProxySettingsApplyOnlyWhenAsked) {
    // The environment names the fake server as the proxy for plain HTTP; the address asked for does not
    // listen at all, so only a request that went through the proxy gets an answer.
    server.route("/via-proxy", FakeResponse::text("proxied"));
    // The environment belongs to the whole process, so both variables are removed again before the
    // checks and before later tests run.
    qputenv("http_proxy", server.origin().toUtf8());
    // An empty list of exceptions keeps an inherited one from letting the loopback address bypass
    // the proxy.
    qputenv("no_proxy", "");
    HttpRequest request;
    request.url = QUrl(u"http://127.0.0.2:9/via-proxy"_s);
    request.idleTimeout = 5s;
    request.systemProxy = true;
    const HttpResult proxied = run(request);
    request.systemProxy = false;
    const HttpResult direct = run(request);
    qunsetenv("http_proxy");
    qunsetenv("no_proxy");

    EXPECT_EQ(proxied.body, "proxied");
    // One request in the log is the proxied one; the direct attempt did not reach the server.
    EXPECT_EQ(server.requests(u"/via-proxy"_s).size(), 1);
    EXPECT_EQ(direct.error, NetError::CannotConnectToHost);
}

TEST_F(HttpTransportTest, UploadSendsTheFileAsBody) {
    QTemporaryDir folder;
    QFile file(folder.filePath("up.bin"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(5000, 'u'));
    // Closing flushes the buffered bytes, so the transport reads all 5000 when it opens the file
    // by name.
    file.close();
    server.route("/upload",
                 [](const FakeRequest& r) { return FakeResponse::text(QByteArray::number(r.body.size())); });
    HttpRequest request = get("/upload");
    request.method = "PUT";
    request.uploadFile = file.fileName();
    const HttpResult result = run(request);
    EXPECT_EQ(result.body, "5000");
    EXPECT_EQ(server.requests("/upload").value(0).body, QByteArray(5000, 'u'));

    request.uploadFile = folder.filePath("missing");
    // A missing upload file is reported as an error of its own, distinct from a network failure.
    EXPECT_EQ(run(request).error, NetError::CannotOpenFile);
}

// A body made as it is read: gives `body` in pieces of at most 1000 bytes and fails its read once
// `failAt` bytes are out; serves a resend from its start.
class PieceDevice : public QIODevice {
public:
    PieceDevice(QByteArray body, qint64 failAt)
        : body_(std::move(body))
        , failAt_(failAt) {}
    // Random access makes size() count, so the length of the body is known before it is read, and
    // a resend can go back to the start.
    bool isSequential() const override { return false; }
    qint64 size() const override { return body_.size(); }
    // Only a return to the start is served; a seek to any other position fails.
    bool seek(qint64 to) override { return to == 0 && QIODevice::seek(0); }

protected:
    qint64 readData(char* data, qint64 most) override {
        // With failAt_ at 20000 and a body of 50000 bytes, reads succeed up to position 20000 and
        // the next one returns -1. For a whole body failAt_ equals its size, so the limit is met
        // only at the end.
        if (pos() >= failAt_)
            return -1;
        // The smallest of four limits: what the caller asked for, the piece size, what is left of
        // the body, and what is left before the failure. Reads therefore come up short, and the
        // transport must go on until it has everything.
        const qint64 n = std::min({most, qint64(1000), body_.size() - pos(), failAt_ - pos()});
        memcpy(data, body_.constData() + pos(), size_t(n));
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray body_;
    qint64 failAt_;
};

TEST_F(HttpTransportTest, UploadDeviceStreamsTheBodyAndFailsWithIt) {
    QByteArray body(50000, Qt::Uninitialized);
    // The pattern 0, 7, 14 and so on repeats every 251 bytes, which does not divide 1000, so a
    // lost, doubled or swapped piece changes the content and not just its length.
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char(i * 7 % 251);
    server.route("/upload", [](const FakeRequest&) { return FakeResponse::text("stored"); });
    // A 307 keeps the method and body, so the body has to be sent a second time.
    server.route("/moved", FakeResponse::redirect("/upload", 307));
    enum class Make { Whole, FailingMidway, Null, Unopenable };
    const struct {
        const char* name;
        const char* path;
        Make make;
        NetError error;
        int devices; // made: one per hop
    } cases[] = {
        {"whole body", "/upload", Make::Whole, NetError::None, 1},
        {"again after a 307", "/moved", Make::Whole, NetError::None, 2},
        {"read fails midway", "/upload", Make::FailingMidway, NetError::Unknown, 1},
        {"no device", "/upload", Make::Null, NetError::CannotOpenFile, 1},
        {"device does not open", "/upload", Make::Unopenable, NetError::CannotOpenFile, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one server and its log, so each looks only at the requests added after
        // this point.
        const qsizetype before = server.requests("/upload").size();
        int devices = 0;
        HttpRequest request = get(QString::fromLatin1(c.path));
        request.method = "POST";
        request.redirectPolicy = HttpTransport::followSecure();
        // A factory rather than a device: each hop asks for a fresh one. The call is counted
        // before the choice, so a null or unopenable device counts too.
        request.uploadDevice = [&devices, &body, make = c.make]() -> std::unique_ptr<QIODevice> {
            ++devices;
            if (make == Make::Null)
                return nullptr;
            if (make == Make::Unopenable)
                return std::make_unique<QFile>(QStringLiteral("/nonexistent/body"));
            return std::make_unique<PieceDevice>(body, make == Make::Whole ? body.size() : 20000);
        };
        const HttpResult result = run(request);
        EXPECT_EQ(result.error, c.error) << result.errorDetail.toStdString();
        EXPECT_EQ(devices, c.devices);
        const QList<FakeRequest> received = server.requests("/upload").mid(before);
        if (c.error == NetError::None) {
            EXPECT_EQ(result.body, "stored");
            ASSERT_EQ(received.size(), 1);
            EXPECT_EQ(received[0].body, body);
        } else {
            // The announced length is 50000 but only 20000 bytes can be read, so the server must
            // not log a complete request.
            EXPECT_TRUE(received.isEmpty()); // never a cut body taken for a whole one
        }
    }
}

TEST_F(HttpTransportTest, CompletionRunsOnTheContextThreadAndNotAfterItIsGone) {
    server.route("/a", FakeResponse::text("a"));
    QThread worker;
    worker.start();
    QObject onWorker;
    // From here on, what is delivered to this object runs on the worker's thread.
    onWorker.moveToThread(&worker);
    QEventLoop loop;
    QThread* ranOn = nullptr;
    transport.start(get("/a"), &onWorker, [&](const HttpResult&) {
        ranOn = QThread::currentThread();
        // The callback runs on the worker while the loop lives on the test's thread, so the call
        // is queued there. That also orders the write of ranOn before the read after exec().
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit);
    });
    loop.exec();
    EXPECT_EQ(ranOn, &worker);
    worker.quit();
    // The worker must have ended before the locals are destroyed, as destroying a running QThread
    // aborts the program.
    worker.wait();

    FakeResponse late = FakeResponse::text("late");
    // The delay makes sure the context object is destroyed before the reply arrives.
    late.headerDelay = 100ms;
    server.route("/late", late);
    bool called = false;
    {
        QObject gone;
        transport.start(get("/late"), &gone, [&](const HttpResult&) { called = true; });
    }
    // Started after the first request with the same delay, this one serves as the wait: when it is
    // done, the first would have reported too.
    EXPECT_EQ(run(get("/late")).body, "late");
    EXPECT_FALSE(called);
}

TEST_F(HttpTransportTest, AwaitableAndBlockingForms) {
    server.route("/a", FakeResponse::text("a"));
    // Runs an event loop on this thread until the coroutine finishes.
    const HttpResult awaited = QCoro::waitFor(transport.send(get("/a")));
    EXPECT_EQ(awaited.body, "a");

    HttpResult blocked;
    // The test's thread sits in join() without running its event loop, so the blocking form has to
    // finish without its help.
    std::thread caller([&] { blocked = transport.sendAndWait(get("/a"), 5s); });
    caller.join();
    EXPECT_EQ(blocked.body, "a");

    FakeResponse silent;
    silent.silent = true;
    server.route("/silent", silent);
    // The request itself would wait 5 s when idle; the 100 ms limit given to the call ends it
    // first, with the same error.
    EXPECT_EQ(transport.sendAndWait(get("/silent"), 100ms).error, NetError::TimedOut);

    // Without a limit of its own the wait lasts as long as the task keeps moving: a body that takes
    // longer in all than its idle time-out still arrives whole; a silent server ends by that time-out.
    FakeResponse slow = FakeResponse::text(QByteArray(6, 's'));
    // Six bytes 60 ms apart take about 360 ms, longer than the 200 ms idle time-out, while each
    // pause stays below it.
    slow.chunkSize = 1;
    slow.chunkDelay = 60ms;
    server.route("/slow", slow);
    HttpRequest moving = get("/slow");
    moving.idleTimeout = 200ms;
    EXPECT_EQ(transport.sendAndWait(moving).body, "ssssss");
    HttpRequest stuck = get("/silent");
    stuck.idleTimeout = 200ms;
    EXPECT_EQ(transport.sendAndWait(stuck).error, NetError::TimedOut);
}

} // namespace
