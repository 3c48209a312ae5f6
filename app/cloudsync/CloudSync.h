#pragma once

#include "CloudRequest.h"
#include "CloudTree.h"
#include "LocalTree.h"
#include "ObservableModel.h"
#include "Published.h"
#include "SyncItem.h"
#include "SyncPaths.h"
#include "SyncState.h"

#include <QByteArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>

class Clock;
class CookieStore;
class FolderWatcher;
class HttpCancelToken;
class HttpTransport;
class PortalAccount;
class QMenu;
class Scheduler;
class UrlOpener;
class UserDefaults;

// What the folder sync talks to; the application passes the real ones, tests pass fakes.
struct CloudSyncServices {
    UserDefaults& defaults;
    CookieStore& cookies; // the application's store, where the session cookie lives
    HttpTransport& transport;
    const Clock& clock;
    // The periodic pass, the deferred start and the folder watch's pacing.
    Scheduler& scheduler;
    // Shows the sync folder in the file manager.
    UrlOpener& opener;
    // Gives the sync folder its icon; the application draws one, tests leave it out.
    std::function<void(const QString& folder)> decorateFolder = nullptr;
    // A pass at least this often while sync is on, for changes in the cloud.
    std::chrono::milliseconds passInterval = std::chrono::seconds(30);
    // The older standalone cloud application is running, so it must sync alone. The application asks
    // the session bus for `standaloneBusName`. Called on the queue.
    std::function<bool()> standaloneRunning = [] { return false; };
    // How long a pass waits for the cookie store, which answers on the main thread.
    std::chrono::milliseconds cookieWait = std::chrono::seconds(10);
    // An exchange that sends and receives nothing for this long fails; there is no limit on its length.
    std::chrono::milliseconds idleTimeout = CloudRequest::idleTimeout;
};

// The engine that keeps one folder and the user's cloud storage in two-way sync. Lives on the main
// thread; its passes run one at a time on its own queue, a worker thread that blocks on each exchange.
// A failed transfer, a killed process or an unreadable folder never costs a file on either side: what
// a pass cannot do it leaves for the next pass, which starts again from fresh listings.
class CloudSync : public ObservableModel {
    Q_OBJECT
public:
    using Item = SyncItem;
    using Listing = SyncListing;

    // An exchange's outcome: the HTTP status, 0 when no whole reply arrived (or a download could not be
    // put in place), and the body of a data or upload request.
    struct CallResult {
        int status = 0;
        std::optional<QByteArray> data;
    };

    explicit CloudSync(CloudSyncServices services, QObject* parent = nullptr);
    // Cancels a running exchange and waits for the queue to stop; a pass still running ends early.
    ~CloudSync() override;

    // The one-line status; written only through set().
    Published<QString> status;
    // Called on the main thread with every status line after `status` has it.
    std::function<void(const QString&)> onStatus;

    // ---- settings, read from the user defaults at every use
    bool enabled() const;
    void setEnabled(bool on);
    bool paused() const;
    void setPaused(bool on);
    QString folder() const; // absolute path; "~/Velmora Cloud" by default
    void setFolder(const QString& path);
    QSet<QString> excluded() const; // key form
    void setExcluded(const QSet<QString>& paths);

    // ---- the cloud API
    static QUrl base();
    // One exchange, blocking the calling thread (never the main thread): a download when `to` is given,
    // else an upload when `file` is, else a data request with the optional JSON body.
    CallResult call(const QByteArray& method, const QString& path, const CloudRequest::Query& query = {},
                    const std::optional<QJsonObject>& json = std::nullopt, const QString& file = {},
                    const QString& to = {}, const QByteArray& cookie = {});
    // What fetch() received.
    struct Fetched {
        std::optional<QString> name; // the new file in the folder, when a 200 reply's body came whole
        int status = 0;              // the HTTP status; 0 when no reply arrived
        bool pastLimit = false;      // the body ran past the limit and was cut off there
    };
    // Receives the reply body of a 200 reply whole into a new hidden file ".vcsync-<UUID>" in `folder`
    // and names that file; any partial file is removed. With `limit` above 0, a longer body is cut off
    // once it passes that many bytes.
    Fetched fetch(const QByteArray& method, const QString& path, const CloudRequest::Query& query,
                  const QString& folder, const QByteArray& cookie, qint64 limit = 0);
    // The Cookie header for the cloud, or nothing while no valid session cookie is stored (or the store
    // does not answer within the wait). Blocks; never on the main thread.
    std::optional<QByteArray> cookie();

    // ---- state and listings
    QString stateURL() const;    // the state file; makes its folder
    static QString dataFolder(); // where the state file and the folder's icon are kept
    SyncState loadState() const;
    // Writes the state file whole, or leaves the old one.
    void saveState(const SyncState& state) const;
    // The cloud listing without excluded paths, or nothing when it failed; on success `fullRemote` is
    // replaced (with excluded paths) on the main thread.
    std::optional<Listing> remoteTree(const QByteArray& cookie);
    // The same against the excluded set a pass took at its start, so that both listings of a pass leave
    // out the same paths; the folders that hold excluded items are among those holding unseen ones.
    // `unreadable`, when given, tells a failure where the cloud answered with a body that is no listing
    // the sync can use from one where no such answer came.
    std::optional<CloudTree::Tree> remoteTree(const QByteArray& cookie, const QSet<QString>& excludedPaths,
                                              bool* unreadable = nullptr);
    LocalTree localTree() const;
    // The last successful cloud listing, excluded paths included. Main thread only.
    const Listing& fullRemote() const { return fullRemote_; }

    static bool ignored(QStringView name) { return SyncPaths::ignored(name); }
    static bool isExcluded(const QString& path, const QSet<QString>& set) {
        return SyncPaths::isExcluded(path, set);
    }
    static bool under(const QString& path, const QSet<QString>& set) { return SyncPaths::under(path, set); }
    static QString parent(const QString& path) { return SyncPaths::parent(path); }

    // ---- the pass
    // One pass; runs on the queue.
    void pass();
    // Shows a status line: on the main thread, after the lines set before it.
    void set(const QString& text);
    // The status of a pass that found no folder where one should be.
    QString missingFolderText() const;
    // Pauses with a note that says why; the note stays, through every kick, until the pause is lifted or
    // set again.
    void pauseWith(const QString& note);
    // Runs `work` on the queue after everything queued before it.
    void enqueue(std::function<void()> work);
    // The engine is going away: a running pass skips what it has not started.
    bool stopping() const { return stopping_.load(); }
    // The mass-disappearance guard. A pass notes whether it tripped; resuming with togglePause() after
    // it did approves those deletions, and the next pass that reaches the guard takes the approval.
    void noteGuardTripped(bool tripped) { guardTripped_ = tripped; }
    bool takeGuardApproval() { return guardApproved_.exchange(false); }
    // Cloud files whose download did not match the listing, each as the listing then gave it: the passes
    // fetch such a file again only once the listing shows another version. Kept for the engine's life
    // only: after a restart each is tried once more. Queue only.
    Listing& mismatched() { return mismatched_; }
    // The items a pass cannot carry: local ones (a name that is not UTF-8, a FIFO, a socket or a device),
    // cloud ones whose name is longer than the file system takes where it would be written, cloud ones
    // listed under two spellings of one name, and paths that are a file on one side and a folder on the
    // other; and folders deleted on one side that stay on the other for what they hold that the sync
    // does not carry.
    enum class Skipped { Local, TooLong, TwoSpellings, FileAndFolder, Kept, Kinds };
    // Logs the items of one kind that a pass cannot carry, when their number or the first of them changed
    // since the last such line of that kind. On the queue.
    void noteSkipped(Skipped kind, qsizetype count, const QString& first);

    const CloudSyncServices& services() const { return services_; }

    // ---- the account; main thread
    // The signed-in user's portal id, 0 while none is known. Passes run only for a known user, and
    // only over a state made for that user: after a switch to another account a pass pauses before
    // sending anything, and turning sync on or resuming then starts afresh for the new account.
    void setAccount(qint64 id);
    // The portal could not be asked who the user is, though a session is kept: passes say so, not that
    // the user should sign in, until the account is known.
    void setAccountCheckFailed(bool failed);
    // Keeps setAccount() in step with the portal account: none from each sign-in or sign-out until
    // `userID` names one again; and setAccountCheckFailed() with `checkFailed`, when given.
    void followAccount(PortalAccount& account, std::function<qint64()> userID,
                       std::function<bool()> checkFailed = nullptr);

    // ---- lifecycle; main thread
    // Applies the on/off setting on a later turn of the event loop: with sync on, the folder, its icon,
    // its watch and the 30 s timer, then a pass; with sync off, the off status and no watch. Nothing
    // runs before the first start().
    void start();
    // Turns sync off, or on (clearing the pause), and shows the folder a second after turning on.
    void toggle();
    // Pauses, or resumes and starts again; resuming after the mass-disappearance guard tripped lets
    // the next pass carry out those deletions.
    void togglePause();
    // Shows the sync folder in the file manager.
    void openFolder();
    // Opens the chooser window over the last cloud listing, first asking for a pass when none is
    // known. (With the windows, in app_cloudsync_views.)
    void chooseFolders();
    // Asks the user for a new place and moves the folder there. (With the windows.)
    void moveFolder();
    // Moves the sync folder into `parent`, after any pass queued or running, and starts there. When
    // something already holds the new place or the move fails, the folder stays where it was and the
    // status line says so. A folder that is missing starts afresh at the new place.
    void moveFolderTo(const QString& parent);
    // Whether the application starts when the user logs in, and the switch for it; observers are told
    // after every switch, also one that failed.
    bool loginEnabled() const;
    void toggleLogin();
    // Appends the sync's menu items: the switch, then, with sync on, open, pause or resume, sync now,
    // choose folders and move; last the login switch. (With the windows.)
    void fill(QMenu& menu);
    // Copies, once, the settings of the older standalone cloud application.
    void importStandalone();
    // The name the older application holds on the session bus while it runs.
    static inline const QString standaloneBusName = QStringLiteral("ru.velmoravpn.cloud");
    // Where the older application kept its settings.
    static QString standaloneDefaultsPath();

    // ---- passes on demand; every operation but kick() on the main thread
    // Asks for a pass: with sync on and not paused, one loop runs passes on the queue until no kick came
    // during the last one, so any number of kicks meanwhile cost at most one more pass. Any thread.
    void kick();
    // Clears the pause and asks for a pass.
    void syncNow();
    // Stores the excluded set the chooser saved; with `trash`, what it newly excludes leaves the folder
    // for the Trash once no pass runs (the cloud keeps everything).
    void apply(const QSet<QString>& paths, bool trash);
    // Forgets what the last pass saw, after the passes queued before: the next pass deletes nothing on
    // either side and brings together what both sides hold.
    void reset();

private:
    // The state as last read or written, with the identity of the file it is in: a pass with nothing
    // to do reads the file again only when something else has replaced it.
    struct StateCache {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        SyncState state;
    };
    static std::optional<StateCache> identityOf(const QString& path);

    HttpResult exchange(HttpRequest request);
    // `kickNow`: a pass at once, not only on the timer and the watch.
    void startNow(bool kickNow = true);
    // Forgets the state file; on the queue.
    void forgetState();
    // Watches the folder, from now on, for changes made on this computer.
    void watch(const QString& root);
    void stopWatching();
    bool folderMissing() const;
    QString pauseNote() const;
    void setPauseNote(const QString& note);
    // The state file was made for another account than the signed-in one.
    bool madeForAnotherAccount() const;
    // Whether a pass may go on with the state file for `account`; records the account with a state
    // that has none yet. On the queue.
    bool claimState(qint64 account);

    CloudSyncServices services_;
    std::shared_ptr<HttpCancelToken> quit_;
    std::atomic<bool> stopping_ = false;
    QThread queue_;
    QObject* queueAnchor_;
    Listing fullRemote_;
    std::unique_ptr<QObject> timer_; // the periodic pass runs while this lives
    std::unique_ptr<FolderWatcher> watcher_;
    std::atomic<qint64> account_ = 0;
    std::atomic<bool> accountCheckFailed_ = false;
    mutable std::mutex pauseNoteLock_;
    QString pauseNote_; // why a pass paused the sync; empty when the user paused, or nothing did
    std::atomic<bool> guardTripped_ = false;
    std::atomic<bool> guardApproved_ = false;
    QString skippedNotes_[int(Skipped::Kinds)]; // by kind; queue only
    Listing mismatched_;                        // queue only
    quint64 starts_ = 0; // raised by every start, so that a late step of an earlier one does nothing
    std::mutex runLock_;
    bool running_ = false; // a loop of passes is queued or running
    bool again_ = false;   // a kick came while it was: one more pass
    mutable std::mutex stateLock_;
    mutable std::optional<StateCache> stateCache_;
};
