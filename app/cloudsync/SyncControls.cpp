// The engine's passes on demand and the controls that change what they do.
#include "CloudSync.h"
#include "FileOperations.h"
#include "Translation.h"

#include <QFile>

namespace {

// A relative path that cannot lead out of the folder.
bool insideFolder(const QString& path) {
    if (path.isEmpty() || path.startsWith(u'/'))
        return false;
    for (const QStringView component : QStringView(path).split(u'/')) {
        if (component.isEmpty() || component == u"." || component == u"..")
            return false;
    }
    return true;
}

} // namespace

void CloudSync::kick() {
    if (enabled() && !paused()) {
        {
            const std::lock_guard lock(runLock_);
            if (running_) {
                again_ = true;
                return;
            }
            running_ = true;
        }
        enqueue([this] {
            for (;;) {
                {
                    const std::lock_guard lock(runLock_);
                    again_ = false;
                }
                pass();
                // Tested and cleared under one lock: a kick now is either seen here or starts a new loop.
                const std::lock_guard lock(runLock_);
                if (!again_) {
                    running_ = false;
                    return;
                }
            }
        });
    } else if (paused()) {
        // A pass that paused said why, and what «Продолжить» will do: that stays until the user acts.
        const QString note = pauseNote();
        set(note.isEmpty() ? L(QStringLiteral("Синхронизация на паузе")) : note);
    }
}

void CloudSync::syncNow() {
    setPaused(false);
    kick();
}

void CloudSync::apply(const QSet<QString>& paths, bool trash) {
    const QSet<QString> before = excluded();
    QStringList newly;
    for (const QString& path : paths) {
        if (!isExcluded(path, before))
            newly << path;
    }
    setExcluded(paths);
    // The same line again, so that whoever shows the exclusion count reads it anew.
    set(status());
    if (trash) {
        // After any pass queued or running: that pass lists the folder with these paths still included,
        // and an item gone from the folder under it would be taken for deleted on the Mac and deleted in
        // the cloud.
        enqueue([this, newly] {
            const QString root = folder();
            for (const QString& path : newly) {
                // Only what lies inside the folder; an item that is absent or cannot be moved stays.
                if (insideFolder(path))
                    FileOperations::moveToTrash(SyncPaths::join(root, path));
            }
        });
    }
    kick();
}

void CloudSync::reset() {
    enqueue([this] { forgetState(); });
}

void CloudSync::forgetState() {
    const std::lock_guard lock(stateLock_);
    QFile::remove(stateURL());
    stateCache_.reset();
    mismatched_.clear();
}
