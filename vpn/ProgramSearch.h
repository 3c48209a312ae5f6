#pragma once

#include <QString>
#include <QStringList>

// Where the application finds the outside programs it runs: the engine, which the helper later runs as
// root, and the DNS-tunnel client. A program is taken only from a file that root owns and no one else
// may change, so that only an administrator decides what runs.
namespace ProgramSearch {

// The application's own folder, then the system's program folders below `systemRoot` ("" on a real
// system), in the order they are tried.
QStringList folders(const QString& applicationFolder, const QString& systemRoot = {});

// `name` in each of `folders`, in order: the places looked in.
QStringList places(const QStringList& folders, const QString& name);

// The first place that holds a regular file the caller may run, owned by root and writable by no group
// and no other user; empty when none does. A link counts by the file it leads to.
QString find(const QStringList& folders, const QString& name);

} // namespace ProgramSearch
