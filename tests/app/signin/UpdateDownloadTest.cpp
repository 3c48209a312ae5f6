/*
 * Runs the model's update download against a fake portal and checks the Downloads folder, the
 * error text and the addresses opened afterwards. A model test registers a reply under the package
 * name, publishes an address with a digest as remote settings, starts the download and waits until
 * the model stops updating. The fixture first points the home variables at a temporary folder, and
 * only then looks up Downloads. The last two tests leave the model out and hand files of their own
 * to the step that checks a package and places it, which reaches size limits and name clashes that
 * would be costly to bring about over a connection.
 */
#include "ModelHarness.h"
#include "Sha256.h"
#include "UpdatePackage.h"
#include "VelmoraModel.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::string_literals;

namespace {

// Serves both as the last part of the published address and as the route on the portal, so the two
// have to stay the same for a request to be answered.
const QString packageName = u"VelmoraHub-1.3.0.deb"_s;
const QString addressText = u"Не удалось скачать обновление по защищённому адресу."_s;
// The model shows this prefix before the reason, while UpdatePackage::place returns the bare
// reason. The tests at the end therefore compare the reason without it.
const QString digestPrefix = u"Проверка SHA-256 обновления не удалась: "_s;
const QString sizeText = digestPrefix + u"Размер файла вне допустимых пределов."_s;

// Gives the same bytes for the same size, so a second call can stand in for the first when a
// digest is computed. The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is
// 0, while byte 256 is 1792 + 1, which wraps to 1.
QByteArray package(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 251);
    return bytes;
}

// Every name that appears in a folder, made there or moved in, as the kernel recorded it: a file that
// shows only for a moment is seen too.
class NamesSeen {
public:
    // Only what happens after construction is recorded, and the folder must already exist. The
    // non-blocking descriptor lets names() stop once the queue is empty instead of waiting for
    // another event.
    explicit NamesSeen(const QString& folder)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(::inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_CREATE | IN_MOVED_TO),
                  0);
    }
    ~NamesSeen() { ::close(fd_); }
    // A copy would close the same descriptor a second time.
    NamesSeen(const NamesSeen&) = delete;
    NamesSeen& operator=(const NamesSeen&) = delete;

    // Drains the queue into seen_, so a later call returns the earlier names as well. A name that
    // appears twice is listed twice.
    QStringList names() {
        // Aligned because the bytes are read in place as inotify_event. The kernel hands over
        // whole events only, and the buffer has room for one with the longest file name.
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;)
            for (const char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0)
                    seen_.append(QFile::decodeName(event->name));
                // Events vary in length: len counts the name together with its null padding, so
                // the next header starts right after it.
                at += sizeof(inotify_event) + event->len;
            }
        return seen_;
    }

private:
    int fd_;
    QStringList seen_;
};

// The model with a home of its own, so the Downloads folder is one of the test's.
class UpdateDownloadTest : public ::testing::Test, public ModelHarness {
protected:
    UpdateDownloadTest() {
        store(sessionCookie()); // there only to be left out
        // The old values are read before they are overwritten. An unset variable gives a null
        // array, which the destructor tells apart from an empty value.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            saved.append({name, qgetenv(name)});
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(u".config"_s)));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(u".cache"_s)));
        // Has to follow the changes above, since Qt works out this folder from the home and
        // configuration folders in the environment.
        downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    }
    // A fatal failure here skips the test body, so no test runs against a Downloads folder outside
    // the temporary home.
    void SetUp() override { ASSERT_TRUE(downloads.startsWith(home.path())) << downloads.toStdString(); }
    // Puts the environment back before the temporary home is removed, because members are
    // destroyed after this body.
    ~UpdateDownloadTest() override {
        for (const auto& [name, value] : saved) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }

    void publish(const QString& url, const QString& digest) {
        DesktopSettings settings;
        settings.ok = true;
        settings.updateUrl = url;
        settings.updateSha256 = digest;
        model.remoteSettings.set(settings);
    }
    // Publishes the digest that matches the body. A test that wants a mismatch passes its own
    // digest to the other overload.
    void publish(const QByteArray& body) {
        publish(u"https://127.0.0.1/downloads/"_s + packageName, Sha256::of(body));
    }
    // Returns at once if the model refused or has already finished; otherwise it runs the event
    // loop for up to 10 seconds. A timeout ends only this helper, not the test that called it.
    void download() {
        model.downloadUpdate();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isUpdating(); }, 10000));
    }
    // Everything in the Downloads folder, hidden files too.
    QStringList inDownloads() const {
        // A folder that doesn't exist gives an empty list too, so a test need not create Downloads
        // before it asks.
        return QDir(downloads).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    qsizetype sent() const { return portal.server.requests(FakePortal::downloadPath(packageName)).size(); }

    QTemporaryDir home;
    QString downloads;
    QList<std::pair<const char*, QByteArray>> saved;
};

} // namespace

// The flag and the error are read right after the call, with no event loop in between, so the
// refusal has to happen inside downloadUpdate itself.
TEST_F(UpdateDownloadTest, RefusedAtOnceAndSilently) {
    const QString digest = Sha256::of("package");
    const QString deb = u"https://127.0.0.1/downloads/"_s + packageName;
    struct Case {
        const char* name;
        std::optional<QString> url;
        QString digest;
        bool busy = false;
    };
    // Each case departs from an acceptable publication in one point. The digest has 64 characters,
    // so left(63) and one added zero give the lengths on either side of it.
    const Case cases[] = {
        {"a digest of 63 characters", deb, digest.left(63)},
        {"a digest of 65 characters", deb, digest + u'0'},
        {"an address the link check refuses", u"https://127.0.0.1/files/"_s + packageName, digest},
        {"the disk image", u"https://127.0.0.1/downloads/VelmoraHub-1.3.0.dmg"_s, digest},
        {"a download already running", deb, digest, true},
        {"no settings", std::nullopt, digest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.url)
            publish(*c.url, c.digest);
        else
            model.remoteSettings.set(std::nullopt);
        // Set after the settings, to pose as a running download. The refused call must leave the
        // flag as it was, or it would end a download that isn't its own.
        model.isUpdating.set(c.busy);
        // A download that runs to its end replaces this text, as the next test shows, so finding
        // it unchanged means the refusal didn't touch the error.
        model.updateError.set(u"earlier"_s);
        model.downloadUpdate();
        EXPECT_EQ(model.isUpdating(), c.busy);
        EXPECT_EQ(model.updateError(), u"earlier");
    }
    // Leaves time for a request sent by mistake to reach the portal. The log covers all the cases
    // together.
    QTest::qWait(50);
    EXPECT_TRUE(portal.server.requests().isEmpty());
    EXPECT_TRUE(seams.urls.opened.isEmpty());
}

TEST_F(UpdateDownloadTest, ACheckedPackageLandsInDownloadsAndGoesToTheInstaller) {
    const QByteArray body = package(10'001); // the smallest plausible package
    portal.serveDownload(packageName, FakeResponse::text(body));
    // A digest written in capitals has to pass the check as well.
    publish(u"https://127.0.0.1/downloads/"_s + packageName, Sha256::of(body).toUpper());
    model.updateError.set(u"earlier"_s);
    download();

    EXPECT_TRUE(model.updateError().isEmpty());
    const QStringList files = inDownloads();
    // Fatal, because first() below needs a list that isn't empty.
    ASSERT_EQ(files.size(), 1) << files.join(u' ').toStdString();
    // The name on disk is a fresh identifier in capitals, in groups of 8, 4, 4, 4 and 12 digits,
    // and not the file name from the address.
    static const QRegularExpression name(
        u"^VelmoraVPN-Update-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.deb$"_s);
    EXPECT_TRUE(name.match(files.first()).hasMatch()) << files.first().toStdString();
    const QString path = QDir(downloads).filePath(files.first());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), body);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask covers the execute bits of owner, group and others: mode 0644 gives 0, while 0755
    // would give 0111.
    EXPECT_EQ(info.st_mode & 0111, 0u) << "never made executable";
    EXPECT_EQ(seams.urls.opened, QList{QUrl::fromLocalFile(path)});
}

TEST_F(UpdateDownloadTest, FailuresLeaveNothingInDownloads) {
    // Would serve the right package at the same path, so the redirect to it can fail only because
    // of where it leads.
    FakeHttpServer elsewhere;
    const QByteArray body = package(20'000);
    elsewhere.route(FakePortal::downloadPath(packageName), FakeResponse::text(body));
    portal.serveDownload(u"other.deb"_s, FakeResponse::text(body));
    // Announces one byte over the limit but is cut before any body, so the size error has to come
    // from the announced length.
    FakeResponse tooLarge = FakeResponse::text({});
    tooLarge.headers.append(qMakePair(QByteArray("Content-Length"), QByteArray("250000001")));
    tooLarge.truncateAfter = 0;
    struct Case {
        const char* name;
        FakeResponse reply;
        QString digest;
        QString error;
    };
    // Each reply is wrong in one way only. The 10,000 bytes come with their true digest, so the
    // size alone fails them, and the 203 reply carries the right body, so the status alone does.
    const Case cases[] = {
        {"10,000 bytes", FakeResponse::text(package(10'000)), Sha256::of(package(10'000)), sizeText},
        {"more than 250,000,000 bytes announced", tooLarge, Sha256::of(body), sizeText},
        {"a wrong digest", FakeResponse::text(body), Sha256::of(package(20'001)),
         digestPrefix + u"Контрольная сумма не совпадает."_s},
        {"a redirect to another path of the portal",
         FakeResponse::redirect(portal.server.url(FakePortal::downloadPath(u"other.deb"_s)).toEncoded()),
         Sha256::of(body), addressText},
        {"a redirect to another host",
         FakeResponse::redirect("http://localhost:" + QByteArray::number(elsewhere.port()) +
                                FakePortal::downloadPath(packageName).toUtf8()),
         Sha256::of(body), addressText},
        {"a status other than 200", FakeResponse::text(body, 203), Sha256::of(body), addressText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        portal.serveDownload(packageName, c.reply);
        publish(u"https://127.0.0.1/downloads/"_s + packageName, c.digest);
        download();
        EXPECT_EQ(model.updateError(), c.error);
        EXPECT_TRUE(inDownloads().isEmpty()) << inDownloads().join(u' ').toStdString();
    }
    EXPECT_TRUE(elsewhere.requests().isEmpty())
        << "a redirect off the portal is refused before it is followed";
    // A redirect within the portal is followed, so the other path gets one request, and the
    // download is then refused although the body matches the digest.
    EXPECT_EQ(portal.server.requests(FakePortal::downloadPath(u"other.deb"_s)).size(), 1);
    EXPECT_TRUE(seams.urls.opened.isEmpty());
}

// Only the checked package ever shows in Downloads, under its final name: the download grows and is
// checked elsewhere, so neither a download cut off midway nor a crash during the check leaves a file
// there.
TEST_F(UpdateDownloadTest, OnlyTheCheckedPackageEverShowsInDownloads) {
    // The cut-off reply sends chunks of 20,000 bytes 10 ms apart and stops at 100,000, so half of
    // the package arrives over several steps. A partial file kept in Downloads would have time to
    // show.
    const QByteArray body = package(200'000);
    FakeResponse cutOff = FakeResponse::text(body);
    cutOff.chunkSize = 20'000;
    cutOff.chunkDelay = std::chrono::milliseconds(10);
    cutOff.truncateAfter = 100'000;
    struct Case {
        const char* what;
        FakeResponse reply;
        bool arrives;
    };
    const Case cases[] = {
        {"a download cut off midway", cutOff, false},
        {"a whole package", FakeResponse::text(body), true},
    };
    // The kernel can't watch a folder that doesn't exist yet.
    ASSERT_TRUE(QDir().mkpath(downloads));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new watcher for each case starts before its download and so records that case alone.
        // The case that leaves nothing runs first, which keeps the folder empty for the second.
        NamesSeen seen(downloads);
        portal.serveDownload(packageName, c.reply);
        publish(body);
        download();
        EXPECT_EQ(model.updateError().isEmpty(), c.arrives) << model.updateError().toStdString();
        EXPECT_EQ(inDownloads().size(), c.arrives ? 1 : 0);
        // Compares every recorded appearance with what is there now. A temporary name, or a second
        // event for the final name, would make the lists differ.
        EXPECT_EQ(seen.names(), inDownloads());
    }
}

TEST_F(UpdateDownloadTest, TwoQuickCallsDownloadOnce) {
    const QByteArray body = package(50'000);
    FakeResponse slow = FakeResponse::text(body);
    // Holds the first download open for 100 ms, so the second call, made by download(), finds it
    // still running and then waits for its end.
    slow.headerDelay = std::chrono::milliseconds(100);
    portal.serveDownload(packageName, slow);
    publish(body);
    model.downloadUpdate();
    download();
    EXPECT_EQ(sent(), 1);
    EXPECT_EQ(inDownloads().size(), 1);
    EXPECT_EQ(seams.urls.opened.size(), 1);
}

// The digest belongs to none of the files, so each one fails and the reason tells which check
// stopped it. The size is judged first, and 10,001 and 250,000,000 both lie within the limits.
TEST(UpdatePackageTest, SizeBoundsWithoutSendingThatMuch) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"Downloads"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    // Sparse files: the size is what counts, not the disk it takes.
    auto sparse = [&](qint64 size) {
        const QString path = dir.filePath(u".download-"_s + QString::number(size));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(size));
        return path;
    };
    const QString other = Sha256::of("other");
    const std::pair<qint64, QString> cases[] = {
        {10'000, u"Размер файла вне допустимых пределов."_s},
        {10'001, u"Контрольная сумма не совпадает."_s},
        {250'000'000, u"Контрольная сумма не совпадает."_s},
        {250'000'001, u"Размер файла вне допустимых пределов."_s},
    };
    for (const auto& [size, failure] : cases) {
        const QString downloaded = sparse(size);
        const UpdatePackage::Placed placed =
            UpdatePackage::place(downloaded, other, folder, UpdatePackage::newName());
        EXPECT_EQ(placed.failure, failure) << size;
        EXPECT_TRUE(placed.file.isEmpty());
        EXPECT_FALSE(QFile::exists(downloaded)) << "removed on failure";
    }
    EXPECT_TRUE(QDir(folder).isEmpty());
}

// A checked package never takes a name the user's own file has, whether it comes from a cache on the
// same file system as Downloads or on another one; and nothing of it stays behind either way.
TEST(UpdatePackageTest, ACheckedPackageNeverReplacesAFileOfTheSameName) {
    // Moving a file within one file system needs no copy, but crossing to another does, so both
    // kinds of cache are tried.
    QTemporaryDir downloads;
    QTemporaryDir sameFileSystem;
    QTemporaryDir otherFileSystem(u"/dev/shm/velmora-update-XXXXXX"_s);
    ASSERT_TRUE(otherFileSystem.isValid());
    auto device = [](const QString& path) {
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        return info.st_dev;
    };
    // Stops the test where both folders share a device, since the second half would then only
    // repeat the first.
    ASSERT_NE(device(otherFileSystem.path()), device(downloads.path()))
        << "/dev/shm is wanted on a file system other than the temporary folder's";
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    };
    // A missing file reads as empty, which can't be mistaken for either content used below.
    auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    const QByteArray body = package(20'000);
    const QByteArray own = "the user's own file";
    const QString name = UpdatePackage::newName();
    const QString target = QDir(downloads.path()).filePath(name);
    for (const QTemporaryDir* cache : {&sameFileSystem, &otherFileSystem}) {
        for (const bool taken : {false, true}) {
            SCOPED_TRACE((cache == &sameFileSystem ? "same file system, "s : "another file system, "s) +
                         (taken ? "name taken" : "name free"));
            // Clears what the previous round left under this name, whether the package or the
            // user's file.
            QFile::remove(target);
            if (taken)
                write(target, own);
            const QString downloaded = cache->filePath(u".download-1"_s);
            write(downloaded, body);
            const UpdatePackage::Placed placed =
                UpdatePackage::place(downloaded, Sha256::of(body), downloads.path(), name);
            EXPECT_EQ(placed.file, taken ? QString() : target) << placed.failure.toStdString();
            EXPECT_EQ(placed.failure.isEmpty(), !taken);
            EXPECT_EQ(read(target), taken ? own : body);
            // Hidden files count too, so a partial copy left beside the target would show here.
            EXPECT_EQ(QDir(downloads.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                      QStringList{name});
            EXPECT_FALSE(QFile::exists(downloaded));
        }
    }
}
