/*
 * Runs rule set updates against a local HTTP server and checks what ends up on disk and which
 * requests were made. publish() puts a manifest and two rule sets on the server, update() fetches
 * them into a folder under a temporary root, and inForce() reads the result back through
 * RemoteRouting::current. The tests share one rule: an update that fails at any checked point
 * leaves the earlier set in use. Request logs pile up on the server, so tests clear them before
 * counting.
 */
#include "RemoteRouting.h"

#include "FakeHttpServer.h"
#include "HttpTransport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace {

// The size includes the three magic bytes, so it must be at least 3. Different fill letters give
// different digests, which is how the tests tell one publication from another.
QByteArray ruleSet(char fill, qsizetype size = 200) {
    return "SRS" + QByteArray(size - 3, fill);
}

// The marker for an unreadable file differs from any rule set, so a missing file cannot pass for
// the expected content.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

unsigned modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class RemoteRoutingTest : public ::testing::Test {
protected:
    // Publishes a manifest for two rule sets at their usual addresses; returns its bytes.
    QByteArray publish(const QString& version, const QByteArray& geosite, const QByteArray& geoip,
                       QJsonObject extra = {}) {
        server.route("/routing/geosite-ru.srs", FakeResponse::text(geosite));
        server.route("/routing/geoip-ru.srs", FakeResponse::text(geoip));
        QJsonObject manifest = extra;
        manifest["version"] = version;
        // A caller that passes its own "files" in extra keeps it, which lets a test publish wrong
        // addresses or digests while the server still serves the given bytes.
        if (!manifest.contains("files")) {
            manifest["files"] = QJsonObject{
                {"geosite-ru.srs", QJsonObject{{"url", server.url("/routing/geosite-ru.srs").toString()},
                                               {"sha256", RemoteRouting::sha256(geosite)}}},
                {"geoip-ru.srs", QJsonObject{{"url", server.url("/routing/geoip-ru.srs").toString()},
                                             {"sha256", RemoteRouting::sha256(geoip)}}},
            };
        }
        const QByteArray body = QJsonDocument(manifest).toJson();
        server.route("/routing/manifest.json", FakeResponse::text(body));
        return body;
    }

    void update() { routing.update(folder); }
    // Matching bytes are not enough: current() must also accept the folder as a complete set.
    bool inForce(const QByteArray& geosite, const QByteArray& geoip) {
        return RemoteRouting::current(folder).folder == folder &&
               readFile(folder + "/geosite-ru.srs") == geosite && readFile(folder + "/geoip-ru.srs") == geoip;
    }

    // Members are built in this order: routing needs the transport and the origin of a server that
    // already exists, and folder is derived from root.
    FakeHttpServer server;
    HttpTransport transport;
    RemoteRouting routing{transport, RemoteRouting::Settings::forPortal(QUrl(server.origin()))};
    QTemporaryDir root;
    // Neither the folder nor its parent exists at first, so a test can see whether an update
    // created anything.
    QString folder = root.filePath("VelmoraVPN/routing");
};

TEST(RemoteRoutingDigest, MatchesPublishedVectors) {
    EXPECT_EQ(RemoteRouting::sha256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(RemoteRouting::sha256("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(RemoteRoutingTest, HappyPathInstallsTheVerifiedSet) {
    // The capitals and the trailing space are there to be cleaned: current() later reports
    // "bank.ru", while the stored manifest keeps the bytes as they were sent.
    const QByteArray manifest =
        publish("1", ruleSet('a'), ruleSet('b'), {{"direct_domains", QJsonArray{"Bank.RU "}}});
    update();
    EXPECT_TRUE(inForce(ruleSet('a'), ruleSet('b')));
    EXPECT_EQ(readFile(folder + "/manifest.json"), manifest);
    EXPECT_EQ(RemoteRouting::current(folder).directDomains, QStringList{"bank.ru"});
    EXPECT_EQ(modeOf(folder), 0755u);
    EXPECT_EQ(modeOf(folder + "/geoip-ru.srs"), 0644u);
    EXPECT_FALSE(QFileInfo::exists(folder + ".next"));

    // A new version replaces only what changed.
    server.clearLog();
    publish("2", ruleSet('a'), ruleSet('c'));
    update();
    EXPECT_TRUE(inForce(ruleSet('a'), ruleSet('c')));
    EXPECT_TRUE(server.requests("/routing/geosite-ru.srs").isEmpty());
    EXPECT_EQ(server.requests("/routing/geoip-ru.srs").size(), 1);
}

TEST_F(RemoteRoutingTest, SameVersionDownloadsNothingMore) {
    publish("7", ruleSet('a'), ruleSet('b'));
    update();
    // One extra byte breaks the installed file without changing the manifest. The next update sees
    // the same version and stops after the manifest, so the file stays damaged and current() no
    // longer offers the folder.
    QFile damaged(folder + "/geoip-ru.srs");
    ASSERT_TRUE(damaged.open(QIODevice::Append));
    damaged.write("x");
    damaged.close();
    server.clearLog();
    update();
    EXPECT_EQ(server.requests().size(), 1); // the manifest only
    EXPECT_EQ(RemoteRouting::current(folder).folder, std::nullopt);
}

TEST_F(RemoteRoutingTest, ManifestWithoutVersionEndsBeforeTheFolderExists) {
    // These are an empty version, none, a number instead of a string, an array instead of an
    // object, and cut-off JSON. Each must end the update before it touches the disk.
    for (const QByteArray& body : {QByteArray(R"({"version":""})"), QByteArray(R"({"files":{}})"),
                                   QByteArray(R"({"version":3})"), QByteArray("[]"), QByteArray("{")}) {
        server.route("/routing/manifest.json", FakeResponse::text(body));
        update();
        EXPECT_FALSE(QFileInfo::exists(root.filePath("VelmoraVPN"))) << body.toStdString();
    }
    publish("1", ruleSet('a'), ruleSet('b'));
    server.overrideStatus("/routing/manifest.json", 500);
    update();
    EXPECT_FALSE(QFileInfo::exists(root.filePath("VelmoraVPN")));
}

// Each broken publication of version 2 leaves version 1 in force.
TEST_F(RemoteRoutingTest, FailedUpdatesKeepTheSetInForce) {
    publish("1", ruleSet('a'), ruleSet('b'));
    update();
    ASSERT_TRUE(inForce(ruleSet('a'), ruleSet('b')));
    const QString geoipURL = server.url("/routing/geoip-ru.srs").toString();

    struct Case {
        const char* what;
        QByteArray geoip;
        QString url;    // empty: the usual address
        QString digest; // empty: the right one
        int status = 200;
    };
    // Unless a case gives its own digest, it is computed from the bytes served, so the size and
    // magic cases can only fail on the check they name. The upper-case digest is right in value
    // and is still refused.
    const Case cases[] = {
        {"another host", ruleSet('c'), "https://cdn.invalid/routing/geoip-ru.srs", {}},
        {"outside the routing path", ruleSet('c'), server.url("/files/geoip-ru.srs").toString(), {}},
        {"too small", ruleSet('c', 100), {}, {}},
        {"wrong magic", "SRX" + QByteArray(200, 'c'), {}, {}},
        {"digest mismatch", ruleSet('c'), {}, RemoteRouting::sha256(ruleSet('d'))},
        {"upper-case digest", ruleSet('c'), {}, RemoteRouting::sha256(ruleSet('c')).toUpper()},
        {"download fails", ruleSet('c'), {}, {}, 500},
    };
    for (const Case& c : cases) {
        server.clearLog();
        // With a new geosite set, the update has one good file in hand when the second fails, so
        // the check below would notice a half-replaced set.
        const QByteArray geosite = ruleSet('n'); // the first file would change too
        QJsonObject files{
            {"geosite-ru.srs", QJsonObject{{"url", server.url("/routing/geosite-ru.srs").toString()},
                                           {"sha256", RemoteRouting::sha256(geosite)}}},
            {"geoip-ru.srs",
             QJsonObject{{"url", c.url.isEmpty() ? geoipURL : c.url},
                         {"sha256", c.digest.isEmpty() ? RemoteRouting::sha256(c.geoip) : c.digest}}},
        };
        publish("2", geosite, c.geoip, {{"files", files}});
        server.overrideStatus("/routing/geoip-ru.srs", c.status);
        update();
        EXPECT_TRUE(inForce(ruleSet('a'), ruleSet('b'))) << c.what;
        if (!c.url.isEmpty()) {
            // An address outside the routing path is refused before any request is sent to it.
            EXPECT_TRUE(server.requests("/files/geoip-ru.srs").isEmpty()) << c.what;
        }
        // The status override would otherwise last into the next publication.
        server.overrideStatus("/routing/geoip-ru.srs", 200);
    }

    // The next good publication completes, reusing the first file the failed attempts already fetched.
    server.clearLog();
    publish("2", ruleSet('n'), ruleSet('c'));
    update();
    EXPECT_TRUE(inForce(ruleSet('n'), ruleSet('c')));
    EXPECT_TRUE(server.requests("/routing/geosite-ru.srs").isEmpty());
}

TEST_F(RemoteRoutingTest, SizeLimitsAreInclusive) {
    struct Case {
        qsizetype size;
        bool accepted;
    };
    for (const Case c :
         {Case{100, false}, Case{101, true}, Case{19'999'999, true}, Case{20'000'000, false}}) {
        // A failed update keeps the earlier set, so without this removal the refused 20,000,000
        // bytes would still find the set accepted at 19,999,999.
        QDir(folder).removeRecursively();
        publish(QString::number(c.size), ruleSet('a'), ruleSet('s', c.size));
        update();
        EXPECT_EQ(RemoteRouting::current(folder).folder.has_value(), c.accepted) << c.size;
    }
}

TEST_F(RemoteRoutingTest, OversizedRuleSetIsCutOffAtTheLimit) {
    publish("1", ruleSet('a'), ruleSet('b'));
    update();
    ASSERT_TRUE(inForce(ruleSet('a'), ruleSet('b')));
    const QByteArray huge = ruleSet('h', 30'000'000);
    for (const bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "announced length" : "length unannounced");
        publish(announced ? "2" : "3", ruleSet('a'), huge);
        // This route replaces the plain reply that publish() registered for the same path.
        FakeResponse reply = FakeResponse::text(huge);
        reply.unannounced = !announced;
        reply.chunkSize = 1 << 20; // the body keeps coming while the download runs
        server.route("/routing/geoip-ru.srs", reply);

        // Watches the files beside the folder while the update runs.
        std::atomic<bool> done = false;
        // The watcher is the only writer, so loading the value and then storing the larger one
        // loses nothing. It is atomic because it is shared between threads.
        std::atomic<qint64> largest = 0;
        std::thread watcher([&] {
            while (!done) {
                for (const QFileInfo& file :
                     QDir(folder + ".next").entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
                    largest = std::max(largest.load(), file.size());
            }
        });
        update();
        // The flag must be set before join(), since the watcher loops until it sees it. The
        // largest size is read only after the thread has ended.
        done = true;
        watcher.join();
        EXPECT_TRUE(inForce(ruleSet('a'), ruleSet('b')));
        EXPECT_LE(largest.load(), 19'999'999);
        if (!announced) { // an announced length is refused before the body is read
            EXPECT_GT(largest.load(), 0) << "the watcher saw the download";
        }
    }
}

TEST_F(RemoteRoutingTest, CurrentCleansTheDirectDomains) {
    EXPECT_EQ(RemoteRouting::current(folder).folder, std::nullopt);
    EXPECT_TRUE(RemoteRouting::current(folder).directDomains.isEmpty());

    QDir().mkpath(folder);
    // Spaces and tabs at the ends are trimmed and capitals lowered, but a leading newline drops
    // the entry. A single letter, an inner space, an underscore and non-ASCII letters are refused
    // too. Length is limited to 253 inclusive: the y's stay and the 254 x's go.
    const QJsonArray domains{" Example.COM\t",  "a",         "a b.ru",
                             "under_score.ru",  "пример.рф", QString(254, 'x'),
                             QString(253, 'y'), "ok-1.ru",   "\nline.ru"};
    QFile manifest(folder + "/manifest.json");
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    manifest.write(QJsonDocument(QJsonObject{{"version", "1"}, {"direct_domains", domains}}).toJson());
    manifest.close();
    const RemoteRouting::Current current = RemoteRouting::current(folder);
    EXPECT_EQ(current.folder, std::nullopt); // no files: the domains still count
    EXPECT_EQ(current.directDomains, (QStringList{"example.com", QString(253, 'y'), "ok-1.ru"}));
}

} // namespace
