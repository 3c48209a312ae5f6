#pragma once

#include <QImage>
#include <QString>

// The sync folder's icon: the desktop's folder icon with a cloud on it.
namespace SyncFolderIcon {

QImage draw();
// Draws the icon into the sync's data folder and sets it as `folder`'s icon in the file manager's
// metadata; a failure leaves the folder with its usual icon.
void apply(const QString& folder);

} // namespace SyncFolderIcon
