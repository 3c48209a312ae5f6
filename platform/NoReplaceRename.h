#pragma once

#include <QString>

// Gives a file a new name within its file system, failing rather than replacing a file that already
// has that name. On failure `error` gets the system's reason, and errno is left set (EEXIST: the name is
// taken).
bool renameNoReplace(const QString& from, const QString& to, QString* error = nullptr);

// Moves a file to `to`, on another file system too, failing rather than replacing a file that already
// has that name. Across file systems the file is copied to a hidden owner-only name beside `to` and
// renamed once whole, so `to` never shows a partial file; `from` goes once the copy has its name. On
// failure nothing is left at `to` or beside it, `from` stays, and `error` gets the system's reason.
// Blocking: for a worker.
bool moveNoReplace(const QString& from, const QString& to, QString* error = nullptr);
