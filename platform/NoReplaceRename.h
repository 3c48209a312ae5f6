#pragma once

#include <QString>

// Gives the item `from` (in the folder open at `fromFolder`, or AT_FDCWD) the name `to` (in
// `toFolder`) within its file system, failing rather than replacing anything that has that name, on every
// file system a home can live on: with the kernel's no-replace rename where the file system takes it;
// where it does not (NFS, sshfs, exFAT and other FUSE file systems), as a second link whose first name is
// then removed; and where there are no links either, by reserving the name with an empty item of our
// own and moving over that one. False with errno set: EEXIST when the name is taken, another error when
// the move itself failed.
bool renameNoReplaceAt(int fromFolder, const char* from, int toFolder, const char* to);

// The same with paths. On failure `error` gets the system's reason, and errno is left set.
bool renameNoReplace(const QString& from, const QString& to, QString* error = nullptr);

// Moves a file to `to`, on another file system too, failing rather than replacing a file that already
// has that name. Across file systems the file is copied to a hidden owner-only name beside `to` and
// renamed once whole, so `to` never shows a partial file; `from` goes once the copy has its name. On
// failure nothing is left at `to` or beside it, `from` stays, and `error` gets the system's reason.
// Blocking: for a worker.
bool moveNoReplace(const QString& from, const QString& to, QString* error = nullptr);
