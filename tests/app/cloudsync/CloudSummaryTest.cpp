#include "CloudSummary.h"

#include "CookieStore.h"
#include "FakeClock.h"
#include "FakeCloud.h"
#include "FakePortalAccount.h"
#include "HttpTransport.h"
#include "SyncFixture.h"
#include "Translation.h"
#include "UploadDrop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <chrono>
#include <gtest/gtest.h>
#include <semaphore>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using Route = FakeCloud::Route;
using Fault = FakeCloud::Fault;

namespace {

// A signed-in user, the fake cloud and a folder of files to drop, with the summary over them.
class CloudSummaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QCoro::waitFor(cookies.setCookie(cloudSessionCookie()));
    }
    // Nothing of the summary may be left suspended when the test ends.
    void TearDown() override { settle(); }

    void settle() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !summary.busy() && summary.refreshing() == 0; }, 20'000));
        QCoreApplication::processEvents();
    }

    void signOut() {
        for (const QNetworkCookie& cookie : QCoro::waitFor(cookies.allCookies()))
            QCoro::waitFor(cookies.deleteCookie(cookie));
    }

    QString path(const QString& relative) const { return dir.filePath(relative); }
    QString write(const QString& relative, const QByteArray& bytes = "bytes") const {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QFile file(path(relative));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(relative);
    }
    static QList<QUrl> urls(const QStringList& paths) {
        QList<QUrl> list;
        for (const QString& p : paths)
            list.append(QUrl::fromLocalFile(p));
        return list;
    }

    void refreshWith(int status, const QByteArray& body) {
        cloud.fail(Route::Info, Fault{.status = status, .body = body});
        summary.refresh();
        settle();
    }

    QStringList requests(const QString& kind) const { return cloud.log().filter(kind); }

    QTemporaryDir dir;
    FakeCloud cloud;
    CookieStore cookies{dir.filePath(u"cookies.json"_s)};
    HttpTransport transport;
    FakeClock clock;
    CloudSummary summary{CloudSummaryServices{cookies, transport, clock}};
};

struct Figures {
    qint64 used, quota;
    bool unlimited;
    qint64 files;
    bool loaded;
};

void expectFigures(const CloudSummary& summary, const Figures& want) {
    EXPECT_EQ(summary.used(), want.used);
    EXPECT_EQ(summary.quota(), want.quota);
    EXPECT_EQ(summary.unlimited(), want.unlimited);
    EXPECT_EQ(summary.files(), want.files);
    EXPECT_EQ(summary.loaded(), want.loaded);
}

TEST_F(CloudSummaryTest, InfoReplySetsTheFiguresOrChangesNothing) {
    const Figures before{7, 8, true, 9, true};
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        Figures want;
    };
    const Case cases[] = {
        {"99999 GB is a quota",
         200,
         R"({"used":5,"quota":10,"quota_gb":99999,"files":3})",
         {5, 10, false, 3, true}},
        {"100000 GB is unlimited",
         200,
         R"({"used":5,"quota":10,"quota_gb":100000,"files":3})",
         {5, 10, true, 3, true}},
        {"no files member", 200, R"({"used":5,"quota":10})", {5, 10, false, 0, true}},
        {"members of other types",
         200,
         R"({"used":"5","quota":null,"quota_gb":"200000","files":[1]})",
         {0, 0, false, 0, true}},
        {"beyond 32 bits",
         200,
         R"({"used":5000000000,"quota":10000000000,"files":1})",
         {5'000'000'000, 10'000'000'000, false, 1, true}},
        {"401", 401, R"({"used":1,"quota":1,"files":1})", before},
        {"500", 500, "oops", before},
        {"an array", 200, "[1,2]", before},
        {"not JSON", 200, "<html>", before},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        refreshWith(200, R"({"used":7,"quota":8,"quota_gb":100001,"files":9})");
        expectFigures(summary, before);
        refreshWith(c.status, c.body);
        expectFigures(summary, c.want);
    }
    EXPECT_EQ(cloud.violations(), QStringList());
}

TEST_F(CloudSummaryTest, TheFakeCloudsOwnReplyIsRead) {
    cloud.putFile(u"a.txt"_s, "12345");
    cloud.setQuota(1000);
    summary.refresh();
    settle();
    expectFigures(summary, {5, 1000, false, 1, true});
}

// Only a valid session cookie of the portal counts as signed in: an expired one, or one of a host
// that merely contains the portal's domain, sends nothing.
TEST_F(CloudSummaryTest, SignedOutSendsNothing) {
    QNetworkCookie expired = cloudSessionCookie();
    expired.setExpirationDate(clock.now().addSecs(-60));
    QNetworkCookie lookAlike = cloudSessionCookie();
    lookAlike.setDomain(u"127.0.0.10"_s);
    const std::optional<QNetworkCookie> cases[] = {std::nullopt, expired, lookAlike};
    for (const std::optional<QNetworkCookie>& stored : cases) {
        SCOPED_TRACE(stored ? stored->toRawForm().toStdString() : "no cookie");
        signOut();
        QCoro::waitFor(cookies.setCookie(cloudSessionCookie()));
        refreshWith(200, R"({"used":7,"quota":8,"files":9})");
        ASSERT_TRUE(summary.loaded());
        signOut();
        if (stored)
            QCoro::waitFor(cookies.setCookie(*stored));
        cloud.clearLog();

        summary.refresh();
        settle();
        expectFigures(summary, {7, 8, false, 9, false});

        summary.upload(urls({write(u"a.txt"_s), write(u"b.txt"_s)}));
        settle();
        EXPECT_EQ(summary.uploading(), u"Войдите в аккаунт, чтобы загружать в облако"_s);
        EXPECT_EQ(cloud.log(), QStringList());
    }
    // Nothing of the signed-out drops was kept for later.
    QCoro::waitFor(cookies.setCookie(cloudSessionCookie()));
    summary.upload(urls({write(u"c.txt"_s)}));
    settle();
    EXPECT_EQ(requests(u"upload"_s), QStringList{u"PUT upload С компьютера/c.txt"_s});
}

// A slow reply of an earlier refresh must not replace the figures of a later one.
TEST_F(CloudSummaryTest, ALateOlderReplyKeepsTheNewerFigures) {
    using namespace std::chrono_literals;
    cloud.fail(Route::Info, Fault{.body = R"({"used":1,"files":1})", .delay = 3000ms});
    summary.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cloud.log().size() == 1; }, 10'000));
    cloud.fail(Route::Info, Fault{.body = R"({"used":2,"files":2})"});
    summary.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return summary.files() == 2; }, 10'000));
    settle();
    expectFigures(summary, {2, 0, false, 2, true});
}

// A cloud that accepts a request and then says nothing fails it after the idle time: the figures stay,
// the run goes on.
TEST_F(CloudSummaryTest, ASilentCloudFailsAfterTheIdleTime) {
    using namespace std::chrono_literals;
    CloudSummary quick{CloudSummaryServices{cookies, transport, clock, 300ms, 300ms}};
    const auto idle = [&] { return !quick.busy() && quick.refreshing() == 0; };
    cloud.fail(Route::Info, Fault{.body = R"({"used":3,"files":1})"});
    quick.refresh();
    ASSERT_TRUE(QTest::qWaitFor(idle, 10'000));
    cloud.fail(Route::Info, Fault{.silent = true});
    quick.refresh();
    ASSERT_TRUE(QTest::qWaitFor(idle, 10'000));
    expectFigures(quick, {3, 0, false, 1, true});

    cloud.fail(Route::Upload, Fault{.silent = true});
    quick.upload(urls({write(u"a.txt"_s), write(u"b.txt"_s)}));
    ASSERT_TRUE(QTest::qWaitFor(idle, 10'000));
    EXPECT_EQ(quick.uploading(), u"Загружено 1, не удалось 1"_s);
    EXPECT_TRUE(cloud.node(u"С компьютера/b.txt"_s));
}

TEST_F(CloudSummaryTest, CloudFolderOfEachFile) {
    struct Case {
        const char* name;
        QString file;
        QStringList roots;
        QString want;
    };
    const Case cases[] = {
        {"a dropped file", u"/home/u/a.txt"_s, {u"/home/u"_s}, u"С компьютера"_s},
        {"a file of a dropped folder",
         u"/home/u/Pictures/Trip/x.jpg"_s,
         {u"/home/u/Pictures"_s},
         u"С компьютера/Trip"_s},
        {"deeper in it",
         u"/home/u/Pictures/Trip/Day1/x.jpg"_s,
         {u"/home/u/Pictures"_s},
         u"С компьютера/Trip/Day1"_s},
        {"the longest root wins", u"/a/b/c/d/x/f"_s, {u"/a"_s, u"/a/b/c"_s}, u"С компьютера/d/x"_s},
        {"a shorter root holds the rest", u"/a/b/y/f"_s, {u"/a/b/c"_s, u"/a"_s}, u"С компьютера/b/y"_s},
        {"a root is a whole folder name", u"/a/bc/f"_s, {u"/a/b"_s}, u"С компьютера"_s},
        {"no root holds it", u"/x/f"_s, {u"/a"_s}, u"С компьютера"_s},
        {"a folder dropped from the top of the disk",
         u"/srv/photos/2024/f"_s,
         {u"/"_s},
         u"С компьютера/srv/photos/2024"_s},
        {"a file at the top of the disk", u"/f"_s, {u"/"_s}, u"С компьютера"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UploadDrop::remoteDir(c.file, c.roots), c.want);
    }
    EXPECT_EQ(UploadDrop::parentOf(u"/srv"_s), u"/"_s);
}

// Folders become their regular files, hidden names and links left out; every file keeps its place
// below the dropped folder's name, with its own name sent exactly.
TEST_F(CloudSummaryTest, DroppedFolderAndFilesAreUploaded) {
    write(u"Trip/Day1/x.jpg"_s, "x");
    write(u"Trip/a+b & c=d #1.txt"_s, "plus");
    write(u"Trip/.hidden"_s);
    write(u"Trip/.cache/inside.txt"_s);
    write(u"Trip/Day1/.DS_Store"_s);
    write(u"Trip/Пустая/ещё/файл.txt"_s, "deep");
    const QString outside = write(u"outside/secret.txt"_s);
    ASSERT_TRUE(QFile::link(outside, path(u"Trip/link.txt"_s)));
    ASSERT_TRUE(QFile::link(path(u"outside"_s), path(u"Trip/linked-folder"_s)));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(u"Trip/pipe"_s)).constData(), 0600), 0);
    const QString single = write(u"single.txt"_s, "one");
    summary.uploading.set(u"old"_s);

    summary.upload(urls({path(u"Trip/"_s), single}));
    settle();

    const std::map<QString, QByteArray> stored = cloud.files();
    const std::map<QString, QByteArray> want{
        {u"С компьютера/Trip/Day1/x.jpg"_s, "x"},
        {u"С компьютера/Trip/a+b & c=d #1.txt"_s, "plus"},
        {u"С компьютера/Trip/Пустая/ещё/файл.txt"_s, "deep"},
        {u"С компьютера/single.txt"_s, "one"},
    };
    EXPECT_EQ(stored, want);
    EXPECT_EQ(cloud.violations(), QStringList());
    EXPECT_EQ(summary.uploading(), u"✅ Загружено в облако: 4 — папка «С компьютера»"_s);
    // The figures follow the run.
    EXPECT_EQ(cloud.log().last(), u"GET info"_s);
    EXPECT_EQ(summary.files(), 4);
}

TEST_F(CloudSummaryTest, SecondOfThreeFailsAndTheRunGoesOn) {
    const QStringList files{write(u"1.txt"_s), write(u"2.txt"_s), write(u"3.txt"_s)};
    cloud.fail(Route::Upload, Fault{.status = 500, .body = "error", .skip = 1});
    QStringList shown;
    summary.uploading.setObserver([&](const QString&) { shown.append(summary.uploading()); });

    summary.upload(urls(files));
    settle();

    EXPECT_EQ(shown, (QStringList{u"Загружаю «1.txt»… осталось 3"_s, u"Загружаю «2.txt»… осталось 2"_s,
                                  u"Загружаю «3.txt»… осталось 1"_s, u"Загружено 2, не удалось 1"_s}));
    EXPECT_EQ(requests(u"upload"_s),
              (QStringList{u"PUT upload С компьютера/1.txt"_s, u"PUT upload С компьютера/2.txt"_s,
                           u"PUT upload С компьютера/3.txt"_s}));
    EXPECT_EQ(requests(u"info"_s).size(), 1);
    EXPECT_FALSE(cloud.node(u"С компьютера/2.txt"_s));

    // The next run counts afresh. A file gone since the drop, a pipe, a device and what is not a local
    // file fail at their turn without a request: the bytes of a pipe or a device might never end.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(u"pipe"_s)).constData(), 0600), 0);
    shown.clear();
    cloud.clearLog();
    summary.upload(urls({path(u"gone.txt"_s), path(u"pipe"_s), u"/dev/zero"_s, files[0]}) +
                   QList<QUrl>{QUrl(u"about:blank"_s)});
    settle();
    EXPECT_EQ(shown.last(), u"Загружено 1, не удалось 4"_s);
    EXPECT_EQ(requests(u"upload"_s), QStringList{u"PUT upload С компьютера/1 (2).txt"_s})
        << "1.txt is in the cloud";
    summary.uploading.setObserver({});
}

// A drop whose folder is still being listed belongs to the running run: the run must not end (and
// forget that drop's folder) when the file before it is done.
TEST_F(CloudSummaryTest, ADropStillListedJoinsTheRun) {
    using namespace std::chrono_literals;
    write(u"B/sub/x.txt"_s);
    cloud.fail(Route::Upload, Fault{.delay = 1500ms});
    QStringList shown;
    summary.uploading.setObserver([&](const QString&) { shown.append(summary.uploading()); });
    summary.upload(urls({write(u"a.txt"_s)}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !requests(u"upload"_s).isEmpty(); }, 10'000));

    // Every worker busy: the folder's listing waits until the first upload is over.
    QThreadPool* pool = QThreadPool::globalInstance();
    std::counting_semaphore<1024> release{0};
    const int workers = pool->maxThreadCount();
    for (int i = 0; i < workers; ++i)
        pool->start([&] { release.acquire(); });
    summary.upload(urls({path(u"B"_s)}));
    QTest::qWait(2500);
    release.release(workers);
    settle();
    summary.uploading.setObserver({});

    EXPECT_EQ(requests(u"upload"_s),
              (QStringList{u"PUT upload С компьютера/a.txt"_s, u"PUT upload С компьютера/B/sub/x.txt"_s}));
    EXPECT_EQ(shown, (QStringList{u"Загружаю «a.txt»… осталось 1"_s, u"Загружаю «x.txt»… осталось 1"_s,
                                  u"✅ Загружено в облако: 2 — папка «С компьютера»"_s}));
    EXPECT_EQ(requests(u"info"_s).size(), 1);
}

// Files of one name dropped from different places, or again later, or onto a name the cloud holds: each
// gets a name of its own, numbered as downloads are, and nothing in the cloud is replaced.
TEST_F(CloudSummaryTest, ANameTheCloudHoldsIsNumbered) {
    cloud.putFile(u"С компьютера/Trip/day.jpg"_s, "already in the cloud");
    cloud.putFile(u"С компьютера/notes"_s, "a file without an extension");
    write(u"Trip/day.jpg"_s, "new day");
    summary.upload(urls({write(u"x/report.pdf"_s, "first"), write(u"y/report.pdf"_s, "second"),
                         path(u"Trip"_s), write(u"notes"_s, "new notes")}));
    settle();
    summary.upload(urls({path(u"x/report.pdf"_s)}));
    settle();
    const std::map<QString, QByteArray> stored = cloud.files();
    const std::map<QString, QByteArray> want{
        {u"С компьютера/report.pdf"_s, "first"},
        {u"С компьютера/report (2).pdf"_s, "second"},
        {u"С компьютера/report (3).pdf"_s, "first"},
        {u"С компьютера/Trip/day.jpg"_s, "already in the cloud"},
        {u"С компьютера/Trip/day (2).jpg"_s, "new day"},
        {u"С компьютера/notes"_s, "a file without an extension"},
        {u"С компьютера/notes (2)"_s, "new notes"},
    };
    EXPECT_EQ(stored, want);
    EXPECT_EQ(requests(u"tree"_s).size(), 2) << "one listing a run";
    EXPECT_EQ(cloud.violations(), QStringList());

    // Without a listing no name is known to be free: the file fails rather than risk replacing one.
    cloud.fail(Route::Tree, Fault{.status = 500, .body = "error"});
    cloud.clearLog();
    summary.upload(urls({path(u"y/report.pdf"_s)}));
    settle();
    EXPECT_EQ(summary.uploading(), u"Загружено 0, не удалось 1"_s);
    EXPECT_TRUE(requests(u"upload"_s).isEmpty());
}

// What waits in the queue at a sign-in or sign-out is dropped with a line that says so: it was dropped
// for the last account and must not reach the next one's cloud. An upload already sent finishes into the
// last account's cloud; a listing not yet answered sends nothing.
TEST_F(CloudSummaryTest, TheQueueEndsWithTheAccount) {
    const QString stopped = u"Аккаунт сменился — загрузка остановлена, остальные файлы не загружены"_s;
    struct Case {
        const char* name;
        std::optional<Route> held; // none: the session cookie's read, which answers on a later turn
        QStringList uploads;
    };
    const Case cases[] = {
        {"upload held", Route::Upload, {u"PUT upload С компьютера/a.txt"_s}},
        {"listing held", Route::Tree, {}},
        {"cookie read under way", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePortalAccount account;
        CloudSummary queue{CloudSummaryServices{cookies, transport, clock}};
        queue.followAccount(account);
        const auto changeAccount = [&] {
            account.changeAccount();
            EXPECT_EQ(queue.uploading(), stopped);
            queue.upload(urls({write(u"c.txt"_s, "B's")})); // the next account's own drop goes ahead
        };
        std::binary_semaphore release{0};
        std::atomic<bool> held = false;
        if (c.held) {
            cloud.fail(*c.held, Fault{.gate = [&] {
                held = true;
                release.acquire();
            }});
        } else {
            // The line of a.txt's turn is set just before its cookie is asked for; the change comes
            // queued after it, before the store's answer.
            queue.uploading.setObserver([&](const QString&) {
                if (!held && queue.uploading().startsWith(u"Загружаю «a.txt»"_s)) {
                    held = true;
                    QMetaObject::invokeMethod(&queue, changeAccount, Qt::QueuedConnection);
                }
            });
        }
        cloud.clearLog();
        queue.upload(urls({write(u"a.txt"_s, "A's"), write(u"b.txt"_s, "A's too")}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return held.load(); }, 10'000));
        if (c.held) {
            changeAccount();
            release.release();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !queue.busy() && queue.uploading() != stopped; }, 20'000));
        QCoreApplication::processEvents();

        EXPECT_EQ(requests(u"upload"_s), c.uploads + QStringList{u"PUT upload С компьютера/c.txt"_s});
        EXPECT_FALSE(cloud.node(u"С компьютера/b.txt"_s));
        EXPECT_EQ(queue.uploading(), u"✅ Загружено в облако: 1 — папка «С компьютера»"_s)
            << "B's run counts alone";
        ASSERT_TRUE(QTest::qWaitFor([&] { return queue.refreshing() == 0; }, 10'000));
        for (const QString& name : {u"a.txt"_s, u"c.txt"_s})
            cloud.remove(u"С компьютера/"_s + name);
    }
}

TEST_F(CloudSummaryTest, NothingToUploadEndsTheRunAtOnce) {
    write(u"Hidden/.a"_s);
    write(u"Hidden/.b/c.txt"_s);
    const QList<QUrl> drops[] = {urls({path(u"Hidden"_s)}), {}};
    for (const QList<QUrl>& drop : drops) {
        summary.uploading.set(u"old"_s);
        cloud.clearLog();
        summary.upload(drop);
        settle();
        EXPECT_EQ(summary.uploading(), QString());
        EXPECT_EQ(cloud.log(), QStringList{u"GET info"_s});
    }
}

// The queue's lines and the upload folder read whole in English, names and numbers kept.
TEST(CloudSummaryEnglishTest, TextsTranslateWhole) {
    I18n::Translator english(true, u":/i18n/i18n-en.json"_s);
    const std::pair<QString, QString> cases[] = {
        {u"Загружаю «Отчёт.pdf»… осталось 3"_s, u"Uploading “Отчёт.pdf”… left: 3"_s},
        {u"Загружено 2, не удалось 1"_s, u"Uploaded 2, failed 1"_s},
        {u"✅ Загружено в облако: 4 — папка «С компьютера»"_s,
         u"✅ Uploaded to the cloud: 4 — folder “From computer”"_s},
        {u"Войдите в аккаунт, чтобы загружать в облако"_s,
         u"Sign in to your account to upload to the cloud"_s},
        {u"Аккаунт сменился — загрузка остановлена, остальные файлы не загружены"_s,
         u"The account changed — the upload stopped; the remaining files were not uploaded"_s},
        {u"С компьютера/"_s, u"From computer/"_s},
    };
    for (const auto& [russian, expected] : cases)
        EXPECT_EQ(english.translate(russian), expected);
}

} // namespace
