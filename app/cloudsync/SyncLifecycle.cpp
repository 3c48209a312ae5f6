// Starting and stopping the engine, its timer and folder watch, and the switches the user flips.
#include "CloudSync.h"
#include "FolderWatcher.h"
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

void CloudSync::start() {
    // Always on a later turn, so that a caller's own changes to the settings are all in first.
    services_.scheduler.after(0ms, this, [this] { startNow(); });
}

void CloudSync::startNow() {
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
    kick();
}

void CloudSync::watch(const QString& root) {
    stopWatching();
    if (services_.decorateFolder)
        services_.decorateFolder(root);
    watcher_ =
        std::make_unique<FolderWatcher>(root, services_.scheduler, services_.clock, [this] { kick(); });
    if (!watcher_->start())
        watcher_.reset(); // the timer and the user's actions still bring passes
}

void CloudSync::stopWatching() {
    watcher_.reset();
}

bool CloudSync::folderMissing() const {
    struct stat info {};
    return ::lstat(QFile::encodeName(QDir::cleanPath(folder())).constData(), &info) != 0 && errno == ENOENT;
}

QString CloudSync::missingFolderText() const {
    return L(QStringLiteral("Папка «") + QDir(QDir::cleanPath(folder())).dirName() +
             QStringLiteral("» не найдена — синхронизация на паузе"));
}

void CloudSync::toggle() {
    if (enabled()) {
        setEnabled(false);
        start();
        return;
    }
    // A state kept for a folder that is gone would make the next pass delete in the cloud what the
    // folder held: start afresh, so that the pass brings everything back and deletes nothing.
    if (folderMissing())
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
    setPaused(false);
    start();
}

void CloudSync::openFolder() {
    services_.opener.open(QUrl::fromLocalFile(QDir::cleanPath(folder())));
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
