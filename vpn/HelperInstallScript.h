#pragma once

#include "HelperDaemon.h"

#include <QString>
#include <QStringList>
#include <sys/types.h>

// What the install copies, by its path among the application's resources, and the unit file written
// for this install.
struct HelperInstallSources {
    QString helper;
    QString engine;
    QString geosite;
    QString geoip;
    QString unitFile;
};

// The script that, run as root, stops the running helper and the older daemon, copies the helper,
// the engine and the built-in rule sets into the helper's folder with their owners and modes,
// installs the unit, removes the older daemon's unit and starts the helper serving `uid`. One
// command a line; it stops at the first command that fails, except the stops of daemons that may
// not exist.
QStringList helperInstallScript(const HelperDaemon& daemon, const HelperInstallSources& sources, uid_t uid);

// Where the install puts the helper's files, below the daemon's folder.
namespace HelperInstallLayout {
QString helper(const HelperDaemon& daemon);
QString log(const HelperDaemon& daemon);
} // namespace HelperInstallLayout
