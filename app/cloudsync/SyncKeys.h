#pragma once

#include <QString>

// The folder sync's user-defaults keys, all in one place.
namespace SyncKeys {

inline const QString enabled = QStringLiteral("syncEnabled");   // Bool, false: sync is on
inline const QString paused = QStringLiteral("syncPaused");     // Bool, false: passes are suspended
inline const QString folder = QStringLiteral("syncFolder");     // String, absolute path of the folder
inline const QString excluded = QStringLiteral("syncExcluded"); // [String], empty: kept only in the cloud

} // namespace SyncKeys
