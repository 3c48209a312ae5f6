#pragma once

#include "CloudAction.h"
#include "LazyRows.h"

#include <QHash>
#include <QImage>
#include <QJsonValue>
#include <QList>
#include <QString>

// What a tile of the cloud browser's grid shows and what its controls do, as plain values of one row, the
// section shown, the store's busy flag and its thumbnails.
namespace CloudTileRoutes {

struct Control {
    QString name; // the button's object name
    QString title;
    QList<CloudAction> actions; // none: the control does nothing
    int line = 0;               // the row of buttons it stands in, from the top
    bool enabled = true;
    bool destructive = false;
    friend bool operator==(const Control&, const Control&) = default;
};

struct Tile {
    QString key;         // the row's path: a row's id is only its place in one reply
    qsizetype index = 0; // its place in the listing, which names the tile
    QString title;       // the row's name through isolatedName(), after "📁 " for a folder
    QImage thumbnail;    // null: no thumbnail row
    QList<CloudAction> openThumbnail;
    QList<Control> controls; // left to right, line by line
    friend bool operator==(const Tile&, const Tile&) = default;
};

// A row's "id" or "token" with whatever JSON type it holds; the empty text when it has none.
QJsonValue rowValue(const QJsonObject& row, const QString& name);

// The tiles of `items` in order; a thumbnail only in "photos", from `thumbnails` under the row's id. Made
// tile by tile as they are shown: a listing may hold any number of rows.
LazyRows<Tile> tiles(const QList<CloudItem>& items, const QString& section, bool busy,
                     const QHash<QString, QImage>& thumbnails);

// The rows of `items` whose thumbnail differs between `before` and `after`; none outside "photos". Only
// these tiles need making again, so one thumbnail arriving costs one tile rather than the listing.
QList<qsizetype> thumbnailChanges(const QList<CloudItem>& items, const QString& section,
                                  const QHash<QString, QImage>& before, const QHash<QString, QImage>& after);

// `tile`, of `item`, showing `thumbnail` (none when null).
Tile withThumbnail(Tile tile, const CloudItem& item, const QImage& thumbnail);

} // namespace CloudTileRoutes
