/*
 * Tests downloading media files through the model and the hub client: who may start one, where a
 * redirect may lead, and what is left on disk afterwards. The fixture joins a real model and
 * transport to a local far-end server, and signIn has to run first because it sets the portal
 * origin and stores the session cookie. A download goes from nativeFile to the portal, possibly
 * through the tunnel, then to an accepted redirect target, and ends as a file in the temporary
 * folder. The last test exercises NativeMediaRedirects alone, without a network.
 */
#include "AppDefaults.h"
#include "CookieStore.h"
#include "FakeClock.h"
#include "MemoryUserDefaults.h"
#include "ModelHarness.h"
#include "NativeHubClient.h"
#include "NativeMediaRedirects.h"
#include "Service.h"
#include "TestTunnel.h"
#include "TunnelEnvironment.h"
#include "VelmoraModel.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// The text a hub call failed with; empty when it succeeded. (Waiting on a task that throws never ends.)
template <typename T>
QCoro::Task<QString> hubFailure(QCoro::Task<T> call) {
    // The value of a successful call is dropped. Just Failure is turned into text; another kind of
    // exception would still leave the coroutine.
    try {
        co_await std::move(call);
    } catch (const NativeHubClient::Failure& failure) {
        const QString text = failure.text;
        co_return text;
    }
    co_return QString();
}

const QString image = u"/api/miniapp/ai/images/5"_s;

// The model with a session, its portal at `portalOrigin`, and downloads landing in a folder of the test.
class NativeFileTest : public ::testing::Test {
protected:
    // Members are built before this body runs, so the store and the folder exist when they are
    // handed out. TMPDIR is what Qt takes as its temporary folder on Unix, so downloads land where
    // leftovers() looks.
    NativeFileTest() {
        AppDefaults::useStore(&defaults);
        qputenv("TMPDIR", QFile::encodeName(downloads.path()));
    }
    // Runs before the members are destroyed, so AppDefaults lets go of the store while it still
    // exists. The origins are process-wide too and would otherwise carry over into the next test.
    ~NativeFileTest() override {
        qunsetenv("TMPDIR");
        AppDefaults::useStore(nullptr);
        Service::configure(ServiceOrigins{});
    }

    void signIn(const QUrl& portalOrigin) {
        ServiceOrigins origins;
        origins.portal = portalOrigin;
        ASSERT_TRUE(Service::configure(origins));
        QNetworkCookie cookie(VelmoraModel::authCookieName.toUtf8(), "secret-session");
        cookie.setDomain(u"127.0.0.1"_s);
        cookie.setPath(u"/"_s);
        cookie.setSecure(true);
        QCoro::waitFor(cookies.setCookie(cookie));
        model.isAuthenticated.set(true);
    }

    NativeFileResult download(const QString& path) { return QCoro::waitFor(model.nativeFile(path)); }
    // Hidden files are listed as well, so a partial download under a dotted name would not go
    // unnoticed.
    QStringList leftovers() const { return QDir(downloads.path()).entryList(QDir::Files | QDir::Hidden); }

    TunnelEnvironment env;
    QTemporaryDir dir;
    QTemporaryDir downloads;
    MemoryUserDefaults defaults;
    CookieStore cookies{dir.filePath(u"cookies.json"_s)};
    HttpTransport transport;
    FakeClock clock{QDateTime::currentDateTimeUtc()};
    SystemScheduler scheduler;
    ApiTunnel tunnel{transport, clock, scheduler, testTunnelSettings()};
    ModelSeams seams{clock, transport, defaults};
    // Built from the members above, so it has to stay below them: they must exist first and
    // outlive it.
    VelmoraModel model{modelServices(defaults, cookies, transport, clock, tunnel, seams)};
};

} // namespace

// Signed out, the session is what is missing; a path that is no media file's names no file, which is
// no fault of the session.
TEST_F(NativeFileTest, RefusedAtOnceWhenSignedOutOrNotAMediaPath) {
    signIn(QUrl(env.farEnd.origin()));
    // The second row is wrong in both ways and reports the session, so sign-in is checked before
    // the path. The last path begins with two slashes, which as a relative URL would name another
    // host, and it must not count as a media path.
    const struct {
        QString path;
        bool signedIn;
        NetError error;
    } cases[] = {
        {image, false, NetError::UserAuthenticationRequired},
        {u"/api/miniapp/ai/images/0"_s, false, NetError::UserAuthenticationRequired},
        {u"/api/miniapp/ai/images/0"_s, true, NetError::FileDoesNotExist},
        {u"/api/miniapp/ai/images/-1"_s, true, NetError::FileDoesNotExist},
        {u"/api/miniapp/ai/images/7?x=1"_s, true, NetError::FileDoesNotExist},
        {u"//elsewhere.example/api/miniapp/ai/images/7"_s, true, NetError::FileDoesNotExist},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        model.isAuthenticated.set(c.signedIn);
        std::optional<NativeFileResult> result;
        // The callback form is used because it shows whether the answer comes within the call
        // itself; awaiting the task would hide that.
        model.nativeFile(c.path, [&](const NativeFileResult& r) { result = r; });
        ASSERT_TRUE(result) << "completes before the call returns";
        EXPECT_EQ(result->error, c.error) << netErrorName(result->error).toStdString();
    }
    // Each of the refusals happened before anything was sent.
    EXPECT_TRUE(env.farEnd.requests().isEmpty());
}

TEST_F(NativeFileTest, RedirectThroughTheTunnelLandsOwnerOnlyWithoutTheSessionCookie) {
    // The portal is blocked directly; its redirect target is a name only the tunnel's far end resolves.
    signIn(QUrl(u"http://127.0.0.1:"_s + QString::number(unusedLoopbackPort())));
    // The portal's port has no listener, so this answer can arrive through the tunnel alone.
    env.farEnd.route(image, FakeResponse::redirect("http://media.example/files/5.png"));
    env.farEnd.route(u"/files/5.png"_s, FakeResponse::text("PNG bytes"));

    const NativeFileResult result = download(image);
    ASSERT_EQ(result.error, NetError::None) << result.detail.toStdString();
    QFile file(result.file);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "PNG bytes");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(result.file).constData(), &info), 0);
    // Readable and writable by the owner and nobody else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // value(0) gives an empty request when none was recorded, so a missing one fails the checks
    // below without an out-of-range access.
    const FakeRequest target = env.farEnd.requests(u"/files/5.png"_s).value(0);
    EXPECT_EQ(target.header("Host"), "media.example");
    EXPECT_TRUE(target.header("Cookie").isEmpty());
    EXPECT_EQ(target.header("Accept"), "application/octet-stream");
    // The portal did get the session cookie, so its absence at the target means it was dropped on
    // the redirect, not that it was missing from the start.
    EXPECT_EQ(env.farEnd.requests(image).value(0).header("Cookie"), "velmoravpn_session=secret-session");
    EXPECT_EQ(model.nativeTransferCount(), 0);
    // A finished download belongs to the caller, who has to remove it.
    QFile::remove(result.file);
}

TEST_F(NativeFileTest, RefusedTargetsAndErrorRepliesLeaveNoFile) {
    signIn(QUrl(env.farEnd.origin()));
    env.farEnd.route(u"/api/miniapp/ai/images/6"_s, FakeResponse::text("not found", 404));
    // Here the server redirects to its own loopback address. Nothing but the target rule stands in
    // the way, since the file exists there and would be served.
    env.farEnd.route(image, FakeResponse::redirect(env.farEnd.url(u"/files/5.png"_s).toEncoded()));
    env.farEnd.route(u"/files/5.png"_s, FakeResponse::text("PNG bytes"));
    EXPECT_EQ(download(image).error, NetError::BadServerResponse) << "a loopback target is refused";
    EXPECT_EQ(download(u"/api/miniapp/ai/images/6"_s).error, NetError::BadServerResponse);
    // The error alone could also come from a failed fetch; the empty list shows that the target
    // was not contacted.
    EXPECT_TRUE(env.farEnd.requests(u"/files/5.png"_s).isEmpty());
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
}

TEST_F(NativeFileTest, SignOutDuringTheDownloadCancelsItAndLeavesNoFile) {
    signIn(QUrl(env.farEnd.origin()));
    // 4096 bytes in pieces of 256 make 16 pieces, at 100 ms each about 1.6 seconds. Signing out
    // 150 ms after the request arrives therefore falls in the middle of the body.
    FakeResponse slow = FakeResponse::text(QByteArray(4096, 'x'));
    slow.chunkSize = 256;
    slow.chunkDelay = std::chrono::milliseconds(100);
    env.farEnd.route(image, slow);
    auto task = model.nativeFile(image);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !env.farEnd.requests(image).isEmpty(); }));
    QTest::qWait(150);
    // isAuthenticated stays true here, so it is the new generation that cancels the transfer.
    model.raiseAuthGeneration();
    const NativeFileResult result = QCoro::waitFor(std::move(task));
    EXPECT_EQ(result.error, NetError::Cancelled);
    EXPECT_EQ(model.nativeTransferCount(), 0);
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(NativeFileTest, HubClientFileIsBoundToItsAccount) {
    signIn(QUrl(env.farEnd.origin()));
    FakeResponse slow = FakeResponse::text("PNG bytes");
    // The late headers leave 300 ms to sign out after the request has reached the server but
    // before any answer.
    slow.headerDelay = std::chrono::milliseconds(300);
    env.farEnd.route(image, slow);
    NativeHubClient client(model);
    auto task = client.file(image);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !env.farEnd.requests(image).isEmpty(); }));
    model.isAuthenticated.set(false); // signed out by a reply, without a new generation
    // The file itself could still arrive intact, but the account it was asked for is gone, so the
    // client reports that the account changed and leaves nothing on disk.
    EXPECT_EQ(QCoro::waitFor(hubFailure(std::move(task))), u"Аккаунт изменился."_s);
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST(NativeMediaRedirectsTest, TargetsHopsAndHeaders) {
    ServiceOrigins origins;
    origins.portal = QUrl(u"https://portal.example"_s);
    ASSERT_TRUE(Service::configure(origins));
    NativeMediaRedirects redirects;
    HttpRequest original;
    original.url = QUrl(u"https://portal.example/api/miniapp/ai/images/5"_s);
    // A proposed redirect with everything that must not go on to another host: the POST method,
    // the session cookie and an unrelated header. Range is the one header worth keeping.
    auto next = [](const QString& url) {
        HttpRequest r;
        r.url = QUrl(url);
        r.method = "POST";
        r.headers = {{"Cookie", "velmoravpn_session=s"}, {"Range", "bytes=0-"}, {"X-Other", "1"}};
        return r;
    };
    redirects.begin(original.url);

    // Refused are plain http, loopback and link-local addresses, local names, and URLs with a user
    // name, with or without a password.
    for (const QString& refused :
         {u"http://cdn.example/a"_s, u"https://localhost/a"_s, u"https://printer.local/a"_s,
          u"https://[::1]/a"_s, u"https://127.0.0.1/a"_s, u"https://169.254.1.1/a"_s,
          u"https://user@cdn.example/a"_s, u"https://user:pw@cdn.example/a"_s})
        EXPECT_FALSE(redirects.decide(original, {1001, 302, original.url, 1}, next(refused)))
            << refused.toStdString();
    HttpRequest notMedia = original;
    notMedia.url = QUrl(u"https://portal.example/api/miniapp/ai/images/0"_s);
    // The target is fine this time; the request it comes from is not for a media file, as 0 is no
    // valid id.
    EXPECT_FALSE(redirects.decide(notMedia, {1002, 302, notMedia.url, 1}, next(u"https://cdn.example/a"_s)));

    const quint64 task = 1003;
    for (int hop = 1; hop <= NativeMediaRedirects::maxHops; ++hop) {
        const QString target = u"https://cdn%1.example/a"_s.arg(hop);
        const std::optional<HttpRequest> follow =
            redirects.decide(original, {task, 302, original.url, hop}, next(target));
        ASSERT_TRUE(follow) << hop;
        EXPECT_EQ(follow->method, "GET");
        // Headers are picked from a short list, not copied: Cookie and X-Other are gone, Range is
        // kept and Accept is added.
        EXPECT_EQ(follow->headers,
                  (HttpHeaders{{"Range", "bytes=0-"}, {"Accept", "application/octet-stream"}}));
        // A target that was followed is remembered for the original URL, so a reply from it is
        // then accepted.
        EXPECT_TRUE(redirects.accepts(original.url, QUrl(target)));
    }
    EXPECT_FALSE(redirects.decide(original, {task, 302, original.url, 5}, next(u"https://cdn5.example/a"_s)));
    // A refused target is not remembered; otherwise a reply from it could still pass.
    EXPECT_FALSE(redirects.accepts(original.url, QUrl(u"https://cdn5.example/a"_s)));
    EXPECT_TRUE(
        redirects.decide(original, {task + 1, 302, original.url, 1}, next(u"https://cdn5.example/a"_s)))
        << "hops are counted per task";

    // Two downloads of one file share the entry; the first to end keeps the targets for the second.
    redirects.begin(original.url);
    // begin has now been called twice for this URL, so the first end leaves one download open and
    // the second drops the targets.
    redirects.end(original.url);
    EXPECT_TRUE(redirects.accepts(original.url, QUrl(u"https://cdn1.example/a"_s)));
    redirects.end(original.url);
    EXPECT_FALSE(redirects.accepts(original.url, QUrl(u"https://cdn1.example/a"_s)));
    // The original URL needs no entry: it is accepted even after the targets are gone.
    EXPECT_TRUE(redirects.accepts(original.url, original.url));
    // This test has no fixture to restore the process-wide origins, so it does so itself.
    Service::configure(ServiceOrigins{});
}
