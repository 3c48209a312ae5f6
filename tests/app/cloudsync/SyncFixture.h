#pragma once

#include "AtomicFile.h"
#include "CloudSync.h"
#include "CookieStore.h"
#include "FakeClock.h"
#include "FakeCloud.h"
#include "FakePortal.h"
#include "FakeScheduler.h"
#include "FakeUrlOpener.h"
#include "FileOperations.h"
#include "HttpTransport.h"
#include "MemoryUserDefaults.h"
#include "ProcessTrash.h"
#include "Sha256.h"
#include "SyncKeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

// A session cookie of the fake portal; the cloud's session unless a test says otherwise.
inline QNetworkCookie cloudSessionCookie(const QByteArray& value = "cloud-session") {
    QNetworkCookie cookie("velmoravpn_session", value);
    cookie.setDomain(QStringLiteral("127.0.0.1"));
    cookie.setPath(QStringLiteral("/"));
    cookie.setSecure(true);
    return cookie;
}

// A signed-in user, the fake cloud on the fake portal, a sync folder and an emptied data folder (state
// file and Trash; the process's scratch one, since the Trash stays where it was first used), and the
// engine over them.
struct SyncWorld {
    SyncWorld() {
        QDir(data()).removeRecursively();
        qputenv("XDG_DATA_HOME", QFile::encodeName(data()));
        QDir().mkpath(root());
        defaults.setString(SyncKeys::folder, root());
        QCoro::waitFor(cookies.setCookie(cloudSessionCookie()));
    }

    // The signed-in user's portal id.
    static constexpr qint64 account = 1001;

    // An engine for the signed-in user.
    std::unique_ptr<CloudSync> makeEngine(CloudSyncServices services) {
        auto engine = std::make_unique<CloudSync>(std::move(services));
        engine->setAccount(account);
        return engine;
    }

    CloudSyncServices services() {
        return CloudSyncServices{defaults, cookies, transport, clock, scheduler, opener};
    }

    QString root() const { return dir.filePath(QStringLiteral("Velmora Cloud")); }
    QString data() const { return ProcessTrash::dataFolder(); }
    QString local(const QString& relative) const { return root() + u'/' + relative; }
    QString statePath() const { return data() + QStringLiteral("/Velmora Cloud/sync-state.json"); }

    // Runs one pass on the engine's queue, then lets its status lines reach this thread.
    void runPass() { runPass(*sync); }
    static void runPass(CloudSync& engine) {
        std::atomic<bool> finished = false;
        engine.enqueue([&] {
            engine.pass();
            finished = true;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished.load(); }, 120'000));
        QCoreApplication::processEvents();
    }

    // The requests of one pass, and that pass's effects.
    QStringList requestsOfPass() {
        cloud.clearLog();
        runPass();
        return cloud.log();
    }

    // Runs passes until one has nothing left to do; false when that takes more than a few.
    bool converge() {
        for (int i = 0; i < 5; ++i) {
            if (requestsOfPass() == QStringList{QStringLiteral("GET tree")})
                return true;
        }
        return false;
    }

    // The version is still somewhere the user can find it: the folder, the cloud or the Trash.
    bool survives(const QByteArray& version) const {
        for (const auto& found : {localContents(), cloudContents(), trashContents()}) {
            for (const auto& [path, content] : found) {
                if (content == version)
                    return true;
            }
        }
        return false;
    }

    // Nothing of the sync's own is left in the folder: no partial or temporary download.
    bool noLeftovers() const {
        for (const auto& [path, content] : localContents()) {
            if (path.contains(QStringLiteral(".vcsync-")) || path.contains(QStringLiteral(".download-")))
                return false;
        }
        return true;
    }

    // A Mac file with this content and, when given, this modification time (seconds, with fraction).
    void write(const QString& relative, const QByteArray& bytes, std::optional<double> mtime = std::nullopt) {
        QDir().mkpath(QFileInfo(local(relative)).absolutePath());
        QFile file(local(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        if (mtime)
            setTime(relative, *mtime);
    }

    void setTime(const QString& relative, double mtime) {
        timespec times[2];
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = time_t(mtime);
        times[1].tv_nsec = long((mtime - double(times[1].tv_sec)) * 1e9);
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(local(relative)).constData(), times, 0), 0);
    }

    double timeOf(const QString& relative) const {
        struct stat info {};
        if (::lstat(QFile::encodeName(local(relative)).constData(), &info) != 0)
            return -1;
        return FileOperations::modificationTime(info);
    }

    QByteArray read(const QString& relative) const {
        QFile file(local(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    // Everything under a folder, hidden items too: relative path to content ("/" for a folder).
    static std::map<QString, QByteArray> contents(const QString& folder) {
        std::map<QString, QByteArray> found;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            found[QDir(folder).relativeFilePath(path)] =
                it.fileInfo().isDir() ? QByteArray("/")
                                      : (file.open(QIODevice::ReadOnly) ? file.readAll() : "?");
        }
        return found;
    }
    std::map<QString, QByteArray> localContents() const { return contents(root()); }
    std::map<QString, QByteArray> trashContents() const {
        return contents(data() + QStringLiteral("/Trash/files"));
    }

    std::map<QString, QByteArray> cloudContents() const {
        std::map<QString, QByteArray> found;
        for (const auto& [path, node] : cloud.nodes())
            found[path] = node.dir ? QByteArray("/") : node.bytes;
        return found;
    }

    QByteArray stateBytes() const {
        QFile file(statePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    SyncState state() const { return SyncStateFile::decode(stateBytes()).value_or(SyncState()); }
    void writeState(const SyncState& state) {
        QDir().mkpath(QFileInfo(statePath()).absolutePath());
        ASSERT_TRUE(AtomicFile::write(statePath(), SyncStateFile::encode(state), 0644));
    }

    // An item both sides have and the state knows, as the last pass left it.
    void known(const QString& path, const QByteArray& bytes, double mtime = 1'767'000'000.5) {
        write(path, bytes, mtime);
        cloud.putFile(path, bytes);
        remember(path);
    }
    void knownFolder(const QString& path) {
        QDir().mkpath(local(path));
        cloud.makeFolder(path);
        remember(path);
    }
    // Puts the path and its folders into the state file as the two sides have them now.
    void remember(const QString& path) {
        SyncState s = state();
        for (QString p = path; !p.isEmpty(); p = SyncPaths::parent(p))
            s.insert(p, entryNow(p));
        writeState(s);
    }

    // The entry of a path found in step on both sides as they are now, as a pass records it.
    SyncEntry entryNow(const QString& path) const {
        const std::optional<FakeCloud::Node> node = cloud.node(path);
        if (!node || node->dir)
            return SyncEntry{true, 0, 0, 0};
        struct stat info {};
        const bool here = ::lstat(QFile::encodeName(local(path)).constData(), &info) == 0;
        return SyncEntry{false,
                         node->bytes.size(),
                         qint64(node->mtime),
                         timeOf(path),
                         here ? quint64(info.st_ino) : 0,
                         here ? hashOf(read(path)) : QByteArray(),
                         node->mtime,
                         here ? FileOperations::changeTime(info) : 0};
    }

    // The state as a release that kept neither inode, hash nor exact times wrote it.
    static SyncState olderState(SyncState state) {
        for (SyncEntry& entry : state)
            entry = SyncEntry{entry.dir, entry.size, entry.rmtime, entry.lmtime};
        return state;
    }
    // The state as the release before change times wrote it: with inodes and hashes.
    static SyncState previousReleaseState(SyncState state) {
        for (SyncEntry& entry : state) {
            entry.ctime = 0;
            entry.knownAt = 0;
        }
        return state;
    }
    // Writes the state as an older release did: once its pass had looked at the files, so later than
    // their last change by the file system's clock, which moves in steps of a few milliseconds.
    void writeStateOfOlderRelease(const SyncState& state) {
        const auto fileTimeNow = [probe = dir.filePath(QStringLiteral("clock probe"))] {
            QFile file(probe);
            if (file.open(QIODevice::WriteOnly | QIODevice::Append))
                file.write("x");
            file.close();
            struct stat info {};
            return ::lstat(QFile::encodeName(probe).constData(), &info) == 0
                       ? FileOperations::changeTime(info)
                       : 0;
        };
        const qint64 first = fileTimeNow();
        for (int tries = 0; tries < 100'000 && fileTimeNow() == first; ++tries) {
        }
        writeState(state);
    }

    // The hash an entry records of these bytes.
    static QByteArray hashOf(const QByteArray& bytes) { return Sha256::of(bytes).toLatin1(); }

    QTemporaryDir dir;
    FakePortal portal;
    FakeCloud cloud{portal.server};
    MemoryUserDefaults defaults;
    CookieStore cookies{dir.filePath(QStringLiteral("cookies.json"))};
    HttpTransport transport;
    FakeClock clock;
    FakeScheduler scheduler{clock};
    FakeUrlOpener opener;
    std::unique_ptr<CloudSync> sync = makeEngine(services());
};

class SyncFixture : public ::testing::Test, public SyncWorld {};
