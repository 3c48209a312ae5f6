/*
 * Drives the sync engine's HTTP calls against a fake cloud and checks what is sent, what lands on
 * disk and how a reply becomes a listing. The tests share the fixture's engine, cloud, cookie
 * store and folder: they prepare files or a fault, make a call, then compare its result with the
 * cloud's log and the folder's contents. A fault serves one request on its route, so it is set
 * right before the call it is meant for. The earlier tests pass the session header by hand, while
 * the later ones obtain it through the cookie store or run a whole pass.
 */
#include "CloudTree.h"
#include "FileMode.h"
#include "SyncFixture.h"

#include <QElapsedTimer>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A ready Cookie header for the tests that call the engine directly, so they do not depend on the
// cookie store answering.
const QByteArray session = "velmoravpn_session=cloud-session";

class CloudApiTest : public SyncFixture {
protected:
    // There is no JSON and no file to upload; the target path `to` is what makes the call a
    // download.
    CloudSync::CallResult download(const QString& path, const QString& to) {
        return sync->call("GET", u"api/cloud/download"_s, {{u"path"_s, path}}, std::nullopt, {}, to, session);
    }
    // Replaces the next tree reply with `body` and reads it the way the sync would. An empty
    // optional means that the reply was refused as a whole, which is different from a listing with
    // no entries.
    std::optional<CloudSync::Listing> treeAnswering(const QByteArray& body, int status = 200) {
        cloud.fail(FakeCloud::Route::Tree, FakeCloud::Fault{.status = status, .body = body});
        return sync->remoteTree(session);
    }
};

} // namespace

TEST_F(CloudApiTest, QueryValuesArriveAsSentAtAFormDecodingServer) {
    // Each value breaks under some careless encoding: a bare + is read as a space by a server that
    // decodes forms, & and = would split the query, # would end it, and %20 must arrive as those
    // three characters. The letter e with a separate accent has to arrive uncomposed.
    const QString values[] = {u""_s,        u" a b "_s, u"/"_s,          u"a/b c"_s,   u"+"_s,
                              u"a+b.txt"_s, u"&"_s,     u"x&y=z"_s,      u"="_s,       u"#"_s,
                              u"%"_s,       u"%20"_s,   u"Привет мир"_s, u"e\u0301"_s, u"日本/😀"_s};
    write(u"body.bin"_s, "payload");
    for (const QString& value : values) {
        SCOPED_TRACE(value.toStdString());
        cloud.clearLog();
        // The result is not looked at, since no such file is in the cloud; only the logged path
        // counts.
        download(value, dir.filePath(u"out"_s));
        sync->call("PUT", u"api/cloud/upload"_s, {{u"path"_s, value}, {u"name"_s, u"n+1 & m=2"_s}},
                   std::nullopt, local(u"body.bin"_s), {}, session);
        // The log joins folder and name with a slash, and leaves the slash out for the empty
        // folder. For example, "a/b c" gives "PUT upload a/b c/n+1 & m=2".
        const QString folder = value.isEmpty() ? QString() : value + u'/';
        EXPECT_EQ(cloud.log(),
                  (QStringList{u"GET download "_s + value, u"PUT upload "_s + folder + u"n+1 & m=2"_s}));
    }
    EXPECT_TRUE(cloud.violations().isEmpty()) << cloud.violations().join(u'\n').toStdString();
    // With no query values there must be no bare question mark at the end either.
    EXPECT_FALSE(CloudRequest::url(u"api/cloud/tree"_s).toString().contains(u'?'));
    EXPECT_EQ(CloudRequest::url(u"api/cloud/tree"_s), portal.server.url(u"/api/cloud/tree"_s));
}

// Passes several kinds of body at once to pin down which one wins: the download target first, then
// the file to upload, and the JSON only when it stands alone.
TEST_F(CloudApiTest, OneKindOfRequestAndItsBody) {
    write(u"up.bin"_s, "file bytes");
    cloud.putFile(u"x"_s, "cloud x");
    const QString target = dir.filePath(u"target"_s);
    const QJsonObject json{{u"path"_s, u"ignored"_s}};

    // A target makes it a download, whatever else is given.
    EXPECT_EQ(sync->call("GET", u"api/cloud/download"_s, {{u"path"_s, u"x"_s}}, json, local(u"up.bin"_s),
                         target, session)
                  .status,
              200);
    // `at` throws when the file is missing, which fails the test just as wrong bytes would.
    EXPECT_EQ(SyncWorld::contents(dir.filePath(u"."_s)).at(u"target"_s), "cloud x");
    // A file makes it an upload of that file, without the JSON and without a content type.
    const CloudSync::CallResult upload =
        sync->call("PUT", u"api/cloud/upload"_s, {{u"path"_s, u""_s}, {u"name"_s, u"y"_s}}, json,
                   local(u"up.bin"_s), {}, session);
    EXPECT_EQ(upload.status, 200);
    // An upload hands back the parsed reply, whereas a download leaves `data` empty because its
    // body goes to the file.
    EXPECT_TRUE(upload.data.has_value());
    EXPECT_EQ(cloud.node(u"y"_s)->bytes, "file bytes");
    // JSON alone is the body of a data request.
    EXPECT_EQ(sync->call("POST", u"api/cloud/mkdir"_s, {}, QJsonObject{{u"path"_s, u"F"_s}}, {}, {}, session)
                  .status,
              200);
    EXPECT_TRUE(cloud.node(u"F"_s)->dir);
    // One entry for each call, in order, shows that the arguments that lost caused no request of
    // their own.
    EXPECT_EQ(cloud.log(), (QStringList{u"GET download x"_s, u"PUT upload y"_s, u"POST mkdir F"_s}));
    EXPECT_TRUE(cloud.violations().isEmpty()) << cloud.violations().join(u'\n').toStdString();
}

TEST_F(CloudApiTest, ADownloadIsPutInPlaceWholeByOneRenameOrNotAtAll) {
    const QString target = dir.filePath(u"box/target.txt"_s);
    QDir().mkpath(dir.filePath(u"box"_s));
    // Reads the whole subfolder, not just the target, so a temporary file left beside it would
    // also break the comparisons below.
    const auto targetNow = [&] { return SyncWorld::contents(dir.filePath(u"box"_s)); };
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    cloud.putFile(u"f.txt"_s, QByteArray(1000, 'n'));

    EXPECT_EQ(download(u"missing.txt"_s, target).status, 404);
    EXPECT_EQ(targetNow(), (std::map<QString, QByteArray>{{u"target.txt"_s, "old"}}));

    // The bodies of these replies must not end up in the target: the status is passed on, and the
    // old contents stay.
    for (const int status : {500, 401}) {
        cloud.fail(FakeCloud::Route::Download, FakeCloud::Fault{.status = status, .body = "error page"});
        const CloudSync::CallResult failed = download(u"f.txt"_s, target);
        EXPECT_EQ(failed.status, status);
        EXPECT_FALSE(failed.data);
        EXPECT_EQ(targetNow(), (std::map<QString, QByteArray>{{u"target.txt"_s, "old"}}));
    }

    // A body cut short after a 200 is no download: nothing is replaced, nothing is left behind.
    cloud.fail(FakeCloud::Route::Download, FakeCloud::Fault{.truncateAfter = 400});
    // Only 400 of the 1000 bytes arrive. The call reports 0 and not the 200 that opened the reply,
    // so a caller that checks the status cannot take it for a success.
    EXPECT_EQ(download(u"f.txt"_s, target).status, 0);
    EXPECT_EQ(targetNow(), (std::map<QString, QByteArray>{{u"target.txt"_s, "old"}}));

    // The fault is used up, so the same call now succeeds and replaces the old file.
    const CloudSync::CallResult whole = download(u"f.txt"_s, target);
    EXPECT_EQ(whole.status, 200);
    EXPECT_FALSE(whole.data);
    EXPECT_EQ(targetNow(), (std::map<QString, QByteArray>{{u"target.txt"_s, QByteArray(1000, 'n')}}));
    // The mask can be read only by setting it, so the next line puts the old one back at once.
    // With a mask of 022 the expected mode is 0666 & ~022 = 0644.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    EXPECT_EQ(fileMode(target), 0666u & ~mask) << "owner-only only while it is on its way";
}

TEST_F(CloudApiTest, TreeReplies) {
    struct Case {
        const char* what;
        QByteArray body;
        // No value means the reply must be refused. An empty map means it is accepted and says
        // that the cloud holds nothing, so a broken reply must never turn into one.
        std::optional<std::map<QString, std::tuple<bool, qint64, double>>> listing; // dir, size, mtime
        int status = 200;
    };
    using L = std::map<QString, std::tuple<bool, qint64, double>>;
    // Some rows worth tracing: `dir` counts as true for true and 1, but not for 2 or "true", so d2
    // and d3 are files and need a size. A wrong `mtime` becomes 0, and so does a directory's
    // unusable size. Entries with ignored names are dropped even when their size is missing,
    // negative or text. "/a//b/" is cleaned to "a/b", and the later "a/b" then replaces its size 1
    // with 3.
    const Case cases[] = {
        {"an empty tree", R"({"items":[]})", L{}},
        {"items not an array", R"({"items":{}})", std::nullopt},
        {"no items", R"({"files":[]})", std::nullopt},
        {"not JSON", "<html>", std::nullopt},
        {"an array", "[]", std::nullopt},
        {"no body", "", std::nullopt},
        {"an array holding a number", R"({"items":[1]})", std::nullopt},
        {"an object and a number", R"({"items":[{"path":"a","size":1},2]})", std::nullopt},
        {"a good reply with another status", R"({"items":[]})", std::nullopt, 500},
        // An item the sync cannot name would look deleted in the cloud.
        {"an item without a path", R"({"items":[{"path":"a","size":1},{"dir":true}]})", std::nullopt},
        {"a null path", R"({"items":[{"path":"a","size":1},{"path":null}]})", std::nullopt},
        {"a path that is a number", R"({"items":[{"path":"a","size":1},{"path":7}]})", std::nullopt},
        {"fields and their defaults",
         R"({"items":[{"path":"f","size":0},{"path":"s.txt","size":12,"mtime":"x"},)"
         R"({"path":"n.bin","size":12,"mtime":1767268800.25},{"path":"d1","dir":1},{"path":"d2","dir":2,"size":3},)"
         R"({"path":"d3","dir":"true","size":0},{"path":"d4","dir":true,"size":"any"}]})",
         L{{u"f"_s, {false, 0, 0}},
           {u"s.txt"_s, {false, 12, 0}},
           {u"n.bin"_s, {false, 12, 1767268800.25}},
           {u"d1"_s, {true, 0, 0}},
           {u"d2"_s, {false, 3, 0}},
           {u"d3"_s, {false, 0, 0}},
           {u"d4"_s, {true, 0, 0}}}},
        {"ignored names anywhere in the path",
         R"({"items":[{"path":"Docs","dir":true},{"path":"Docs/.git/config","size":1},{"path":"~$lock.docx"},)"
         R"({"path":"a.crdownload","size":"x"},{"path":"Icon\r"},{"path":".hidden/a","size":-1}]})",
         L{{u"Docs"_s, {true, 0, 0}}}},
        {"slashes, composition and a later duplicate",
         R"({"items":[{"path":"/a//b/","size":1},{"path":"e\u0301","size":2},{"path":"a/b","size":3}]})",
         L{{u"a/b"_s, {false, 3, 0}}, {u"\u00e9"_s, {false, 2, 0}}}},
        // A path the sync cannot take as an item of the folder fails the tree even in an ignored name,
        // and so does a file without its size, whatever else its entry says (the sync's own table has
        // the rest).
        {"a NUL in an ignored name", R"({"items":[{"path":".x\u0000y","size":1}]})", std::nullopt},
        {"a lone surrogate", R"({"items":[{"path":"x\ud800","size":1}]})", std::nullopt},
        {"a parent component inside an ignored folder", R"({"items":[{"path":".git/../a","size":1}]})",
         std::nullopt},
        {"a file by a dir that is no boolean, without a size", R"({"items":[{"path":"d","dir":"true"}]})",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<CloudSync::Listing> listing = treeAnswering(c.body, c.status);
        // Stops the test on a mismatch, because the comparison below reads both optionals.
        ASSERT_EQ(listing.has_value(), c.listing.has_value());
        if (!listing)
            continue;
        L found;
        // Copied into a sorted map of plain tuples, so the order of the listing does not matter.
        // The times are compared exactly, which works for 1767268800.25 because a quarter has an
        // exact binary form.
        for (auto it = listing->cbegin(); it != listing->cend(); ++it)
            found[it.key()] = {it->dir, it->size, it->mtime};
        EXPECT_EQ(found, *c.listing);
    }
}

TEST_F(CloudApiTest, ExcludedPathsLeaveTheListingButNotTheFullTree) {
    // An exclusion names a path from the root and covers what lies under it. "Photos2" only begins
    // with the same letters and "Old/Photos" is a different path, so both stay.
    defaults.setStringList(SyncKeys::excluded, {u"Photos"_s});
    cloud.putFile(u"Photos/2024/a.jpg"_s, "a");
    cloud.putFile(u"Photos2/b.jpg"_s, "b");
    cloud.putFile(u"Old/Photos/c.jpg"_s, "c");
    const std::optional<CloudSync::Listing> listing = sync->remoteTree(session);
    ASSERT_TRUE(listing);
    QStringList paths = listing->keys();
    paths.sort();
    EXPECT_EQ(paths, (QStringList{u"Old"_s, u"Old/Photos"_s, u"Old/Photos/c.jpg"_s, u"Photos2"_s,
                                  u"Photos2/b.jpg"_s}));
    EXPECT_TRUE(sync->fullRemote().isEmpty()) << "replaced on the main thread, later";
    QCoreApplication::processEvents();
    // Three files and the five folders above them: Photos, Photos/2024, Photos2, Old and
    // Old/Photos. The excluded ones are counted here.
    EXPECT_EQ(sync->fullRemote().size(), 8);
    EXPECT_TRUE(sync->fullRemote().contains(u"Photos/2024/a.jpg"_s));

    // A failed listing keeps the last one.
    treeAnswering("{}");
    // Gives a queued replacement its chance to run, since without this the check below would pass
    // even if the failed reply had cleared the tree.
    QCoreApplication::processEvents();
    EXPECT_EQ(sync->fullRemote().size(), 8);
}

TEST_F(CloudApiTest, TheSessionIsTakenFromTheStoreAndNothingGoesWithoutIt) {
    // A second cookie of the portal's own host, to show that the header carries every cookie that
    // applies and not only the session.
    QNetworkCookie other("theme", "dark");
    other.setDomain(u"127.0.0.1"_s);
    QCoro::waitFor(cookies.setCookie(other));
    std::optional<QByteArray> header;
    std::atomic<bool> done = false;
    // cookie() blocks its caller until the store answers, and the store needs this thread's event
    // loop. So the call runs on a worker while this thread waits with events turning; joining
    // straight away would hold up the answer. `header` is read only after the join, so the two
    // threads never use it at once.
    std::thread worker([&] {
        header = sync->cookie();
        done = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(header, "velmoravpn_session=cloud-session; theme=dark");

    // Signed out, or only other hosts' cookies: the pass asks nothing and says so.
    QCoro::waitFor(cookies.deleteCookie(cloudSessionCookie()));
    // The same name and value under another host, so only the domain can be the reason for leaving
    // it out.
    QNetworkCookie foreign = cloudSessionCookie();
    foreign.setDomain(u"127.0.0.2"_s);
    QCoro::waitFor(cookies.setCookie(foreign));
    runPass();
    EXPECT_TRUE(cloud.log().isEmpty());
    EXPECT_EQ(sync->status(), u"Войдите в аккаунт, чтобы синхронизировать"_s);
}

TEST_F(CloudApiTest, ASilentCookieStoreEndsTheWaitInTime) {
    CloudSyncServices quick = services();
    // Shortens the wait so the test ends quickly; it must be set before the engine is built from
    // these services.
    quick.cookieWait = 200ms;
    CloudSync engine(quick);
    QElapsedTimer timer;
    timer.start();
    // Starts with a value, so an empty result proves that cookie() returned one.
    std::optional<QByteArray> header = "unset";
    std::thread([&] { header = engine.cookie(); }).join(); // this thread, the store's, never turns
    EXPECT_FALSE(header);
    // The lower bound shows that the call really waited for the store instead of giving up at
    // once.
    EXPECT_GE(timer.elapsed(), 200);
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST_F(CloudApiTest, TheOlderAppRunningStopsThePassBeforeAnything) {
    CloudSyncServices withOlderApp = services();
    // Only this engine is told that the other app is running. The empty log below shows that the
    // check comes before the first request, not just before the first change.
    withOlderApp.standaloneRunning = [] { return true; };
    CloudSync engine(withOlderApp);
    runPass(engine);
    EXPECT_TRUE(cloud.log().isEmpty());
    EXPECT_EQ(engine.status(),
              u"Закройте отдельное приложение Velmora Cloud — синхронизация теперь в VelmoraHub"_s);
}

TEST_F(CloudApiTest, QuittingCancelsARunningExchange) {
    cloud.fail(FakeCloud::Route::Tree, FakeCloud::Fault{.silent = true});
    sync->enqueue([this] { sync->pass(); });
    // A logged request means that the exchange is open on the server's side, so the engine is
    // destroyed in the middle of it and not before it began.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cloud.log().isEmpty(); }, 10'000));
    QElapsedTimer timer;
    timer.start();
    sync.reset(); // the exchange would otherwise wait 600 s for the silent server
    EXPECT_LT(timer.elapsed(), 5000);
    // A pass cut off before it received the tree must not leave a saved state behind.
    EXPECT_FALSE(QFile::exists(statePath()));
}
