#pragma once

#include <QString>

// Gives a file a new name within its file system, failing rather than replacing a file that already
// has that name. On failure `error` gets the system's reason.
bool renameNoReplace(const QString& from, const QString& to, QString* error = nullptr);
