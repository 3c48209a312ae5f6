#pragma once

#include <QString>

// The folder sync's user-defaults keys, all in one place.
namespace SyncKeys {

inline const QString enabled = QStringLiteral("syncEnabled");   // Bool, false: sync is on
inline const QString paused = QStringLiteral("syncPaused");     // Bool, false: passes are suspended
inline const QString folder = QStringLiteral("syncFolder");     // String, absolute path of the folder
inline const QString excluded = QStringLiteral("syncExcluded"); // [String], empty: kept only in the cloud
inline const QString account = QStringLiteral("syncAccount");   // Int: the portal user the state was made for
inline const QString imported =
    QStringLiteral("syncImported");                           // Bool, false: the older app's settings are in
inline const QString offered = QStringLiteral("syncOffered"); // any: copied from the older app, never read

} // namespace SyncKeys
