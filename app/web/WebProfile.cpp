/*
 * Builds a disk-backed engine profile whose storage and cache sit side by side in one folder,
 * which is created and narrowed to its owner before the profile is pointed there.
 */
#include "WebProfile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QWebEngineProfile>

using namespace Qt::StringLiterals;

namespace WebProfile {

QWebEngineProfile* create(const QString& storageFolder, QObject* parent) {
    QDir().mkpath(storageFolder);
    QFile::setPermissions(storageFolder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    auto* profile = new QWebEngineProfile(u"velmora"_s, parent);
    profile->setPersistentStoragePath(storageFolder + u"/storage"_s);
    profile->setCachePath(storageFolder + u"/cache"_s);
    // Cookies without an expiry date are written to disk too, so they survive a quit.
    profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    profile->setHttpUserAgent(profile->httpUserAgent() + u' ' + applicationName);
    return profile;
}

QString standardFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + u"/web"_s;
}

} // namespace WebProfile
