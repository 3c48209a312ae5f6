/*
 * Holds what the folder sync runs on: settings, the status line, cloud requests, the saved state
 * and the listings of both sides. pass() checks that a sync may run and then hands over to a
 * SyncPass, which is given this object. Work passed to enqueue() runs on the queue's own thread,
 * while status and the full cloud listing are handed back to this object's thread by queued calls.
 * Requests block their caller and share one cancel token, with which the destructor ends them
 * before it waits for the thread.
 */
#include "CloudSync.h"

#include "AtomicFile.h"
#include "Clock.h"
#include "CloudTree.h"
#include "CookieStore.h"
#include "FileOperations.h"
#include "FolderWatcher.h"
#include "HttpTransport.h"
#include "Service.h"
#include "SessionCookie.h"
#include "SyncKeys.h"
#include "SyncPass.h"
#include "Translation.h"
#include "Unseen.h"
#include "UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>

CloudSync::CloudSync(CloudSyncServices services, QObject* parent)
    : ObservableModel(parent)
    , status(this, L(QStringLiteral("Синхронизация выключена")))
    , services_(std::move(services))
    , quit_(std::make_shared<HttpCancelToken>())
    , queueAnchor_(new QObject) {
    queue_.setObjectName(QStringLiteral("cloud.sync"));
    // Queued calls run in the thread their receiver lives in, so the anchor is what brings work
    // onto queue_. It has no parent, because an object with a parent cannot be moved to another
    // thread; the destructor deletes it instead.
    queueAnchor_->moveToThread(&queue_);
    queue_.start();
}

CloudSync::~CloudSync() {
    stopWatching();
    timer_.reset();
    // The flag and the token come before the wait, or a request under way would hold up wait()
    // until it ended by itself. The anchor is deleted last, when its thread has finished and
    // nothing can run on it.
    stopping_ = true;
    quit_->cancel();
    queue_.quit();
    queue_.wait();
    delete queueAnchor_;
}

// ---- settings

bool CloudSync::enabled() const {
    return services_.defaults.boolValue(SyncKeys::enabled).value_or(false);
}

void CloudSync::setEnabled(bool on) {
    services_.defaults.setBool(SyncKeys::enabled, on);
}

bool CloudSync::paused() const {
    return services_.defaults.boolValue(SyncKeys::paused).value_or(false);
}

void CloudSync::setPaused(bool on) {
    // Pausing and resuming both clear the note, so pauseWith() must store its own after this call,
    // or it would be lost.
    setPauseNote({});
    services_.defaults.setBool(SyncKeys::paused, on);
}

void CloudSync::pauseWith(const QString& note) {
    setPaused(true);
    setPauseNote(note);
    set(note);
}

QString CloudSync::pauseNote() const {
    const std::lock_guard lock(pauseNoteLock_);
    return pauseNote_;
}

void CloudSync::setPauseNote(const QString& note) {
    const std::lock_guard lock(pauseNoteLock_);
    pauseNote_ = note;
}

QString CloudSync::folder() const {
    return services_.defaults.stringValue(SyncKeys::folder)
        .value_or(QDir::homePath() + QStringLiteral("/Velmora Cloud"));
}

void CloudSync::setFolder(const QString& path) {
    services_.defaults.setString(SyncKeys::folder, path);
}

// Paths are brought to key form here, not in setExcluded(), so an entry stored in another form
// still matches the keys of a listing.
QSet<QString> CloudSync::excluded() const {
    QSet<QString> paths;
    for (const QString& path : services_.defaults.stringListValue(SyncKeys::excluded).value_or(QStringList()))
        paths.insert(SyncPaths::key(path));
    return paths;
}

void CloudSync::setExcluded(const QSet<QString>& paths) {
    services_.defaults.setStringList(SyncKeys::excluded, QStringList(paths.begin(), paths.end()));
}

// ---- the pass

void CloudSync::pass() {
    // The first condition that fails sets a status line and ends the pass; a SyncPass starts only
    // when all of them hold.
    if (services_.standaloneRunning()) {
        set(L(QStringLiteral(
            "Закройте отдельное приложение Velmora Cloud — синхронизация теперь в VelmoraHub")));
        return;
    }
    const std::optional<QByteArray> session = cookie();
    if (!session) {
        set(L(QStringLiteral("Войдите в аккаунт, чтобы синхронизировать")));
        return;
    }
    // Read once, so that the test for zero and the claim below judge the same account even if it
    // changes in between.
    const qint64 account = account_.load();
    if (account == 0) {
        set(accountCheckFailed_.load() ? L(QStringLiteral("Не удалось проверить аккаунт — повторю позже"))
                                       : L(QStringLiteral("Войдите в аккаунт, чтобы синхронизировать")));
        return;
    }
    // A refused claim also pauses the sync, where the checks above only end this one pass.
    if (!claimState(account)) {
        pauseWith(L(
            QStringLiteral("Вы вошли в другой аккаунт — синхронизация на паузе. Нажмите «Продолжить», чтобы "
                           "синхронизировать папку с этим аккаунтом заново.")));
        return;
    }
    SyncPass(*this, *session, QDir::cleanPath(folder())).run();
}

// Logs a kind only when its count or first name differs from what was last logged for it, so
// passes that meet the same leftovers stay quiet: "3 a.txt" twice logs once, and "4 a.txt" after
// it logs again.
void CloudSync::noteSkipped(Skipped kind, qsizetype count, const QString& first) {
    const QString note = QString::number(count) + u' ' + first;
    QString& last = skippedNotes_[int(kind)];
    if (note == last)
        return;
    last = note;
    static const char* const what[] = {
        "local items cannot be synced (a name that is not UTF-8, a FIFO, a socket or a device)",
        "cloud items cannot be synced (a name longer than the file system takes)",
        "cloud items cannot be synced (listed under two spellings of one name, such as a composed and a "
        "decomposed accent; rename one of them)",
        "paths cannot be synced (a file on one side and a folder on the other)",
        "folders deleted on one side are kept on the other (they hold items the sync does not carry or "
        "cannot see, such as hidden names, excluded folders, links or folders it cannot read; those stay, "
        "the rest is deleted)",
    };
    // The texts are picked by the enum's number, so they must keep its order; a kind added without
    // a text fails to build here.
    static_assert(std::size(what) == size_t(Skipped::Kinds));
    qInfo("folder sync: %lld %s, first: %s", qlonglong(count), what[int(kind)], qUtf8Printable(first));
}

// ---- status and queue

void CloudSync::set(const QString& text) {
    // Queued even when called on this object's own thread, so onStatus never runs inside the
    // caller. The text is copied into the call, and a call still waiting when this object goes is
    // dropped.
    QMetaObject::invokeMethod(
        this,
        [this, text] {
            status.set(text);
            if (onStatus)
                onStatus(text);
        },
        Qt::QueuedConnection);
}

// Pieces of work run one after another. One queued from the queue's own thread waits until the
// current piece has returned.
void CloudSync::enqueue(std::function<void()> work) {
    QMetaObject::invokeMethod(queueAnchor_, std::move(work), Qt::QueuedConnection);
}

// ---- the cloud API

QUrl CloudSync::base() {
    return Service::base();
}

// Blocks the calling thread until the transport answers. The idle time-out set here replaces the
// one CloudRequest::make() gave the request.
HttpResult CloudSync::exchange(HttpRequest request) {
    request.cancelToken = quit_;
    request.idleTimeout = services_.idleTimeout;
    return services_.transport.sendAndWait(std::move(request));
}

// With `to`, the reply goes into that file and no data is returned; `file` and `json` are then not
// used. Otherwise `file` is streamed as the body, and `json` is sent only when there is no file.
CloudSync::CallResult CloudSync::call(const QByteArray& method, const QString& path,
                                      const CloudRequest::Query& query,
                                      const std::optional<QJsonObject>& json, const QString& file,
                                      const QString& to, const QByteArray& cookie) {
    if (!to.isEmpty()) {
        const QFileInfo target(to);
        const Fetched fetched = fetch(method, path, query, target.absolutePath(), cookie);
        // A 200 without a kept file must not read as success, so it is reported as 0, while a 404
        // stays 404.
        if (!fetched.name)
            return {fetched.status == 200 ? 0 : fetched.status, std::nullopt};
        // One rename puts the whole file in place; a failure leaves the target as it was.
        const std::optional<FileOperations::Folder> folder =
            FileOperations::openFolder(target.absolutePath(), QString(), false);
        // The mode is set before the rename, so the target's name never shows a file with the
        // temporary one's mode. When any of the steps fails, the temporary file is removed.
        if (!folder || !FileOperations::giveNewFileMode(*folder, *fetched.name) ||
            !FileOperations::replace(*folder, *fetched.name, target.fileName())) {
            QFile::remove(target.absolutePath() + u'/' + *fetched.name);
            return {0, std::nullopt};
        }
        return {fetched.status, std::nullopt};
    }
    HttpRequest request = CloudRequest::make(method, path, query, cookie);
    if (!file.isEmpty()) {
        request.uploadFile = file;
    } else if (json) {
        request.body = QJsonDocument(*json).toJson(QJsonDocument::Compact);
        request.setHeader("Content-Type", "application/json");
    }
    const HttpResult result = exchange(std::move(request));
    if (!result.ok())
        return {};
    return {result.status, result.body};
}

// Downloads under a temporary name in `folder`. When a name is returned, the file is the caller's
// to rename or remove; in every other case a file left by the transport is removed here.
CloudSync::Fetched CloudSync::fetch(const QByteArray& method, const QString& path,
                                    const CloudRequest::Query& query, const QString& folder,
                                    const QByteArray& cookie, qint64 limit) {
    HttpRequest request = CloudRequest::make(method, path, query, cookie);
    request.downloadToFile = true;
    request.downloadFolder = folder;
    request.downloadName = SyncPaths::temporaryName();
    request.maxBodyBytes = limit;
    const HttpResult result = exchange(std::move(request));
    // The transport refuses a body past the limit as a bad server response, and no other reply.
    const bool pastLimit = limit > 0 && result.error == NetError::BadServerResponse;
    // A body past the limit keeps the server's status although the transport reports an error, so
    // a caller can tell it from a failed exchange, which gives 0.
    Fetched fetched{std::nullopt, result.ok() || pastLimit ? result.status : 0, pastLimit};
    if (result.file.isEmpty())
        return fetched;
    // Only a whole body of a 200 reply is kept; the transport has already refused a short one.
    if (!result.ok() || result.status != 200) {
        QFile::remove(result.file);
        return fetched;
    }
    fetched.name = QFileInfo(result.file).fileName();
    return fetched;
}

// A store that gives no snapshot and a snapshot without a usable session both yield nothing, and
// pass() answers both with the sign-in line.
std::optional<QByteArray> CloudSync::cookie() {
    const std::optional<QList<QNetworkCookie>> cookies =
        services_.cookies.blockingSnapshot(services_.cookieWait);
    if (!cookies)
        return std::nullopt;
    return portalCookieHeader(*cookies, services_.clock.now());
}

// ---- state and listings

QString CloudSync::dataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Velmora Cloud");
}

QString CloudSync::stateURL() const {
    const QString folder = dataFolder();
    QDir().mkpath(folder);
    return folder + QStringLiteral("/sync-state.json");
}

// These fields together tell whether the file is still the one last read: a replacement of the
// same size still differs in inode or time. The state is left empty for the caller to fill.
std::optional<CloudSync::StateCache> CloudSync::identityOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return StateCache{info.st_dev, info.st_ino, info.st_size, info.st_mtim, {}};
}

SyncState CloudSync::loadState() const {
    const QString path = stateURL();
    const std::lock_guard lock(stateLock_);
    // Taken before the content is read. If the file is replaced in between, newer content is
    // cached under the old identity and the next call simply reads again; the other order could
    // keep old content under the new identity.
    std::optional<StateCache> file = identityOf(path);
    if (!file) {
        stateCache_.reset();
        return {};
    }
    const auto same = [&](const StateCache& cached) {
        return cached.device == file->device && cached.inode == file->inode && cached.size == file->size &&
               cached.modified.tv_sec == file->modified.tv_sec &&
               cached.modified.tv_nsec == file->modified.tv_nsec;
    };
    if (stateCache_ && same(*stateCache_))
        return stateCache_->state;
    QFile content(path);
    if (!content.open(QIODevice::ReadOnly))
        return {};
    // Content that cannot be decoded counts as an empty state and is cached as such until the file
    // changes. A file that could not be opened is not cached, so the next call tries again.
    file->state = SyncStateFile::decode(content.readAll(), FileOperations::nanoseconds(file->modified))
                      .value_or(SyncState());
    stateCache_ = std::move(file);
    return stateCache_->state;
}

void CloudSync::saveState(const SyncState& state) const {
    const QString path = stateURL();
    const std::lock_guard lock(stateLock_);
    // Not private data by the owner-only rule: the file manager's own view of the folder.
    if (!AtomicFile::write(path, SyncStateFile::encode(state), 0644))
        return;
    // The write changes the file's identity, so it is taken anew; loadState() can then answer
    // without reading back what was just saved. After a failed write the cache stays as it was.
    stateCache_ = identityOf(path);
    if (stateCache_)
        stateCache_->state = state;
}

std::optional<CloudSync::Listing> CloudSync::remoteTree(const QByteArray& cookie) {
    std::optional<CloudTree::Tree> tree = remoteTree(cookie, excluded());
    return tree ? std::optional<Listing>(std::move(tree->items)) : std::nullopt;
}

// A failed request and a reply that cannot be parsed both return nothing; `unreadable`, when
// given, is true only for the second.
std::optional<CloudTree::Tree> CloudSync::remoteTree(const QByteArray& cookie,
                                                     const QSet<QString>& excludedPaths, bool* unreadable) {
    const CallResult reply = call("GET", QStringLiteral("api/cloud/tree"), {}, std::nullopt, {}, {}, cookie);
    if (unreadable)
        *unreadable = false;
    if (reply.status != 200 || !reply.data)
        return std::nullopt;
    std::optional<CloudTree::Tree> tree = CloudTree::parse(*reply.data);
    if (!tree) {
        if (unreadable)
            *unreadable = true;
        return std::nullopt;
    }
    // Copied before the exclusions are taken out, so fullRemote_ lists the excluded paths too,
    // while the returned tree does not.
    Listing full = tree->items;
    if (!excludedPaths.isEmpty()) {
        // What is kept in the cloud only is as unseen to a pass as an ignored name.
        tree->items.removeIf([&](const auto& it) {
            if (!SyncPaths::isExcluded(it.key(), excludedPaths))
                return false;
            noteHoldingUnseen(tree->holdingUnseen, it.key(), Unseen::ExcludedPath);
            return true;
        });
    }
    // Assigned on this object's thread and not on the caller's, in step with whatever else runs
    // there.
    QMetaObject::invokeMethod(
        this, [this, full = std::move(full)] { fullRemote_ = full; }, Qt::QueuedConnection);
    return tree;
}

// Folder and exclusions are read from the settings at each call, so a change counts from the next
// walk on.
LocalTree CloudSync::localTree() const {
    return walkLocalTree(QDir::cleanPath(folder()), excluded());
}
