#pragma once

#include <QString>

class QObject;
class QWebEngineProfile;

namespace WebProfile {

// Added to the engine's user agent, as the portal recognises the application by it.
inline const QString applicationName = QStringLiteral("VelmoraVPN-macOS");

// The named profile every hub view shares: cookies and storage kept in `storageFolder` (made owner-only),
// cookies persistent, the user agent carrying the application's name.
QWebEngineProfile* create(const QString& storageFolder, QObject* parent = nullptr);

// The profile's folder in the user's data folder.
QString standardFolder();

} // namespace WebProfile
