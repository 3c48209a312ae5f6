// Starting and stopping the engine, its timer and folder watch, and the switches the user flips.
#include "CloudSync.h"
#include "FolderMove.h"
#include "FolderWatcher.h"
#include "IsolatedName.h"
#include "LoginItem.h"
#include "Scheduler.h"
#include "SyncKeys.h"
#include "Translation.h"
#include "UrlOpener.h"
#include "UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

// Nothing at all is at `path` (not: something there cannot be read).
bool nothingAt(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) != 0 && errno == ENOENT;
}

} // namespace

void CloudSync::start() {
    // Always on a later turn, so that a caller's own changes to the settings are all in first.
    services_.scheduler.after(0ms, this, [this] { startNow(); });
}

void CloudSync::startNow(bool kickNow) {
    timer_.reset();
    ++starts_;
    if (!enabled()) {
        set(L(QStringLiteral("Синхронизация выключена")));
        stopWatching();
        return;
    }
    const QString root = QDir::cleanPath(folder());
    if (!folderMissing()) {
        watch(root);
    } else {
        stopWatching();
        // Made again only for a first pass: with a known state, a missing folder is one moved or
        // unmounted, and the pass pauses on it instead of taking everything for deleted.
        const quint64 start = starts_;
        enqueue([this, root, start] {
            if (!loadState().isEmpty() || !QDir().mkpath(root))
                return;
            QMetaObject::invokeMethod(
                this,
                [this, root, start] {
                    if (start == starts_)
                        watch(root);
                },
                Qt::QueuedConnection);
        });
    }
    timer_ = std::make_unique<QObject>();
    services_.scheduler.every(services_.passInterval, timer_.get(), [this] { kick(); });
    if (kickNow)
        kick();
}

void CloudSync::watch(const QString& root) {
    stopWatching();
    if (services_.decorateFolder)
        services_.decorateFolder(root);
    watcher_ =
        std::make_unique<FolderWatcher>(root, services_.scheduler, services_.clock, [this] { kick(); });
    // A download on its way, kept or thrown away, is the pass's own doing: were it a change, a download
    // that fails would bring the next pass, and that pass the same download, without end.
    watcher_->passOver = [](const QString& name) { return SyncPaths::isTemporaryName(name); };
    if (!watcher_->start())
        watcher_.reset(); // the timer and the user's actions still bring passes
}

void CloudSync::stopWatching() {
    watcher_.reset();
}

bool CloudSync::folderMissing() const {
    return nothingAt(QDir::cleanPath(folder()));
}

QString CloudSync::missingFolderText() const {
    return L(QStringLiteral("Папка «")) + isolatedName(QDir(QDir::cleanPath(folder())).dirName()) +
           L(QStringLiteral("» не найдена — синхронизация на паузе"));
}

void CloudSync::toggle() {
    if (enabled()) {
        setEnabled(false);
        setPauseNote({});
        start();
        return;
    }
    // A state kept for a folder that is gone would make the next pass delete in the cloud what the
    // folder held, and one made for another account would delete across the two: start afresh, so that
    // the pass brings both sides together and deletes nothing.
    if (folderMissing() || madeForAnotherAccount())
        reset();
    setEnabled(true);
    setPaused(false);
    start();
    services_.scheduler.after(1s, this, [this] { openFolder(); });
}

void CloudSync::togglePause() {
    if (!paused()) {
        setPaused(true);
        set(L(QStringLiteral("Синхронизация на паузе")));
        return;
    }
    // Resuming over a missing folder would take every known item for deleted.
    if (folderMissing()) {
        set(missingFolderText());
        return;
    }
    if (madeForAnotherAccount())
        reset();
    if (guardTripped_.exchange(false))
        guardApproved_ = true;
    setPaused(false);
    start();
}

void CloudSync::openFolder() {
    services_.opener.open(QUrl::fromLocalFile(QDir::cleanPath(folder())));
}

void CloudSync::moveFolderTo(const QString& parent) {
    const QString from = QDir::cleanPath(folder());
    const QString to = QDir::cleanPath(parent + QStringLiteral("/Velmora Cloud"));
    if (to == from)
        return;
    // The watch would report the move, and the timer might fire, while the old place is still the stored
    // one: a pass then would find the folder missing and pause.
    stopWatching();
    timer_.reset();
    ++starts_;
    enqueue([this, from, to] {
        const bool missing = nothingAt(from);
        const FolderMove::Outcome outcome = missing ? FolderMove::Outcome::Moved : FolderMove::move(from, to);
        QString problem;
        if (outcome == FolderMove::Outcome::Moved) {
            // A state made for a folder that is gone would take its items for deleted at the new place.
            if (missing)
                forgetState();
            setFolder(to); // in this step, before any pass can read the folder
        } else if (outcome == FolderMove::Outcome::TargetExists) {
            problem = L(QStringLiteral(
                "В выбранном месте уже есть папка «Velmora Cloud» — папка осталась на прежнем месте"));
        } else {
            problem = L(QStringLiteral("Не удалось переместить папку — она осталась на прежнем месте"));
        }
        QMetaObject::invokeMethod(
            this,
            [this, problem] {
                startNow(problem.isEmpty());
                if (!problem.isEmpty())
                    set(problem);
            },
            Qt::QueuedConnection);
    });
}

bool CloudSync::loginEnabled() const {
    return LoginItem::standard().enabled();
}

void CloudSync::toggleLogin() {
    const LoginItem item = LoginItem::standard();
    item.setEnabled(!item.enabled()); // a failure shows as the unchanged switch
    markChanged();
}

QString CloudSync::standaloneDefaultsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/ru.velmoravpn.cloud/user-defaults.json");
}

void CloudSync::importStandalone() {
    UserDefaults& d = services_.defaults;
    if (d.boolValue(SyncKeys::imported).value_or(false))
        return;
    d.setBool(SyncKeys::imported, true);
    const QString path = standaloneDefaultsPath();
    if (!QFile::exists(path))
        return;
    const FileUserDefaults older(path);
    for (const QString& key : {SyncKeys::enabled, SyncKeys::folder, SyncKeys::excluded, SyncKeys::offered}) {
        const QJsonValue value = older.rawValue(key);
        if (!value.isUndefined())
            d.setRawValue(key, value);
    }
}
