#pragma once

#include <QString>

// The home page's last row: the version, the problem report and the update check.
namespace UpdateRowRoutes {

struct Row {
    QString version;
    bool reportShown = false;
    QString report;
    bool reportEnabled = true;

    friend bool operator==(const Row&, const Row&) = default;
};

Row updateRow(bool signedIn, bool problemChecking, const QString& installedVersion);

} // namespace UpdateRowRoutes
