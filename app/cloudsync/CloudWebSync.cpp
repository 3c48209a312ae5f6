/*
 * Forwards the page's commands to the folder sync and the section to the cloud summary, and
 * gathers the sync's state for the page.
 */
#include "CloudWebSync.h"

#include "CloudSummary.h"
#include "CloudSync.h"

#include <QDir>

using namespace Qt::StringLiterals;

void CloudSyncOfWeb::toggle() {
    sync_.toggle();
}

void CloudSyncOfWeb::chooseFolders() {
    sync_.chooseFolders();
}

void CloudSyncOfWeb::openFolder() {
    sync_.openFolder();
}

void CloudSyncOfWeb::syncNow() {
    sync_.syncNow();
}

void CloudSyncOfWeb::togglePause() {
    sync_.togglePause();
}

QJsonObject CloudSyncOfWeb::state() const {
    // The page learns the last part of the folder's path, not where it lies.
    return QJsonObject{
        {u"enabled"_s, sync_.enabled()},
        {u"paused"_s, sync_.paused()},
        {u"status"_s, sync_.status()},
        {u"folder"_s, QDir(QDir::cleanPath(sync_.folder())).dirName()},
        {u"excluded"_s, qint64(sync_.excluded().size())},
    };
}

void CloudSyncOfWeb::setSection(const QString& section) {
    summary_.section.set(section);
}

void CloudSyncOfWeb::pageAttached(std::function<void()> onStatus) {
    sync_.importStandalone();
    // Set before start, so that a status reported while starting already reaches the page. A later
    // page's callback replaces this one.
    sync_.onStatus = [onStatus = std::move(onStatus)](const QString&) { onStatus(); };
    sync_.start();
}
