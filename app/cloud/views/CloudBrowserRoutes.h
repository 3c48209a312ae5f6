#pragma once

#include "CloudAction.h"
#include "CloudTileRoutes.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <optional>

class CloudSummary;
class NativeCloudStore;

// What the cloud browser shows around its grid and what its controls do, as plain values of the store's
// fields and the shared cloud section.
namespace CloudBrowserRoutes {

struct Input {
    QString section; // the shared one
    QString folder;
    QString album;
    bool busy = false;
    QString note;
    QList<CloudItem> items;
    QHash<QString, QImage> thumbnails;
    std::optional<CloudItem> confirmation;
    bool loading = false; // the latest load has not ended
};

Input inputOf(const NativeCloudStore& store, const CloudSummary& cloud);

// The folder above `folder`: its non-empty pieces but the last, joined by "/"; the root for one piece.
QString parent(const QString& folder);

enum class Page { Grid, Storage };

struct Segment {
    QString key;
    QString title;
    QList<CloudAction> choose;   // another segment than the one shown
    QList<CloudAction> rechoose; // the segment already shown
    friend bool operator==(const Segment&, const Segment&) = default;
};

struct Browser {
    QString title;
    QString refreshTitle;
    QList<CloudAction> refresh;
    QString uploadTitle;
    QList<CloudAction> upload;
    bool uploadEnabled = true;
    QString newFolderTitle;
    QList<CloudAction> newFolder;
    bool newFolderEnabled = true;
    QString pickerName;
    QList<Segment> segments;
    qsizetype chosen = -1; // -1: no segment, for "more" or a key outside the table
    bool backShown = false;
    QString backTitle;
    QString backFolder; // the store's, through isolatedName()
    QList<CloudAction> back;
    QString note; // a row only when not empty
    Page page = Page::Grid;
    int tileWidth = 0; // the grid's least column width
    friend bool operator==(const Browser&, const Browser&) = default;
};

Browser browser(const Input& input);

// The grid's tiles.
LazyRows<CloudTileRoutes::Tile> tiles(const Input& input);

// The deletion dialog while an item waits for it.
struct Deletion {
    QString message;
    QString destroyTitle;
    QList<CloudAction> destroy;
    QString cancelTitle;
    QList<CloudAction> cancel;
    friend bool operator==(const Deletion&, const Deletion&) = default;
};

std::optional<Deletion> deletion(const Input& input);

// The tile columns are this far apart, and the browser's rows too.
inline constexpr int spacing = 14;

} // namespace CloudBrowserRoutes
