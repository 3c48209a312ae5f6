#pragma once

#include <QString>

// Where the cloud web app's downloads go.
namespace CloudDownloads {

// The name a download gets: the last component of the server's suggestion, so that no name leads out
// of the folder; "download" for an empty, "." or ".." name.
QString safeName(const QString& suggested);

// The first free place in `folder` for `name`: the name itself, then "base (2).ext", "base (3).ext", ...
QString destination(const QString& folder, const QString& name);

} // namespace CloudDownloads
