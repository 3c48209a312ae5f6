#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

// One row of a cloud listing as the browser shows it.
struct CloudItem {
    QString id;   // the row's index in its reply, in decimal; unique within one listing only
    QString name; // what the tile shows
    QString path; // the cloud path of download, thumbnail, share and delete
    bool directory = false;
    QJsonObject data; // the row as received; the views read "id", "token" and "url" from it

    bool operator==(const CloudItem&) const = default;
};

namespace CloudRows {

// The rows of a listing reply: under "albums" for the section "albums", otherwise under "items". A
// missing list, or one holding anything but objects, is an empty listing. In "files", a path is the
// open folder's path, "/" and the row's name. A row's name is its first non-empty text of "name",
// "title" and "path" (an empty text would make the path the folder itself), else L("Файл").
QList<CloudItem> items(const QJsonObject& reply, const QString& section, const QString& folder);

} // namespace CloudRows
