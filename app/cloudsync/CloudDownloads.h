#pragma once

#include <QSet>
#include <QString>

// Where the cloud web app's downloads go.
namespace CloudDownloads {

// The name a download gets: the last component of the server's suggestion, so that no name leads out
// of the folder; "download" for an empty, "." or ".." name.
QString safeName(const QString& suggested);

// The first free place in `folder` for `name`: the name itself, then "base (2).ext", "base (3).ext", ...
// A place is taken by anything on disk and by the downloads under way (`reserved`, whole paths).
QString destination(const QString& folder, const QString& name, const QSet<QString>& reserved = {});

// A hidden name of its own for a download while it runs: what the engine writes never shows under a
// name the user sees, nor takes one.
QString temporaryName();

// Gives the finished download at `temporary` its place in its folder: `path`, or, when something took
// that name meanwhile, the next free place for `name`. Nothing is ever replaced. The place it got, or an
// empty string when the rename failed for another reason (the temporary file is then left as it is).
QString settle(const QString& temporary, const QString& path, const QString& name,
               const QSet<QString>& reserved);

// The page's message that a download began, to be saved as `fileName`.
QString startedToast(const QString& fileName);

} // namespace CloudDownloads
