/*
 * Builds the grid's tiles from listing rows: the section and the kind of item decide which
 * controls a tile carries, and each control holds the actions a click sends. tiles() captures its
 * inputs in a Listing and leaves tile() to make each row on request. thumbnailChanges() and
 * withThumbnail() let a caller patch single rows when thumbnails arrive, without building the
 * listing again.
 */
#include "CloudTileRoutes.h"

#include "IsolatedName.h"
#include "Translation.h"

#include <QJsonValue>
#include <QSet>

using namespace Qt::StringLiterals;

namespace CloudTileRoutes {

namespace {

// The titles, translated once per listing rather than once per tile.
struct Titles {
    QString openAlbum = L(u"Открыть альбом"_s);
    QString restore = L(u"Восстановить"_s);
    QString remove = L(u"Удалить"_s);
    QString copy = L(u"Скопировать"_s);
    QString revoke = L(u"Отозвать"_s);
    QString open = L(u"Открыть"_s);
    QString view = L(u"Просмотр"_s);
    QString download = L(u"Скачать"_s);
    QString share = L(u"Поделиться"_s);
};

// The section is tested before the item, so albums, trash and shares ignore both the busy flag and
// whether the row is a folder. Any other section gets the file and folder controls.
QList<Control> controls(const CloudItem& item, const QString& section, bool busy, const Titles& titles) {
    if (section == u"albums"_s) {
        // An id that is not text passes an empty text to SetAlbum, and the section still switches
        // to photos.
        const QJsonValue id = item.data.value(u"id"_s);
        return {{u"openAlbum"_s,
                 titles.openAlbum,
                 {CloudAction::of(CloudCall::SetAlbum, id.isString() ? id.toString() : QString()),
                  CloudAction::ofShell(ShellAction::withText(ShellAction::CloudSection, u"photos"_s))}}};
    }
    if (section == u"trash"_s)
        return {
            {u"restore"_s,
             titles.restore,
             {CloudAction::mutate(u"trash/restore"_s, {{u"id"_s, rowValue(item.data, u"id"_s)}}, section)}},
            {u"deleteItem"_s, titles.remove, {CloudAction::ofItem(CloudCall::Confirm, item)}, 0, true, true}};
    if (section == u"shares"_s) {
        const QJsonValue url = item.data.value(u"url"_s);
        // Without a text url this list stays empty: the button is shown but does nothing.
        QList<CloudAction> copy;
        if (url.isString())
            copy << CloudAction::of(CloudCall::Copy, url.toString());
        return {{u"copyLink"_s, titles.copy, copy},
                {u"revoke"_s,
                 titles.revoke,
                 {CloudAction::mutate(u"share/revoke"_s, {{u"token"_s, rowValue(item.data, u"token"_s)}},
                                      section)}}};
    }
    QList<Control> shown;
    // The load stands last because it reads the section when it runs, after the folder and the
    // section are set.
    if (item.directory)
        shown.append({u"open"_s,
                      titles.open,
                      {CloudAction::of(CloudCall::SetFolder, item.path),
                       CloudAction::ofShell(ShellAction::withText(ShellAction::CloudSection, u"files"_s)),
                       CloudAction::of(CloudCall::Load)},
                      0,
                      !busy});
    else
        shown.append({u"view"_s, titles.view, {CloudAction::ofItem(CloudCall::Open, item)}, 0, !busy});
    if (!item.directory) {
        shown.append(
            {u"download"_s, titles.download, {CloudAction::ofItem(CloudCall::Save, item)}, 0, !busy});
        shown.append({u"share"_s, titles.share, {CloudAction::ofItem(CloudCall::Share, item)}, 1, !busy});
    }
    shown.append(
        {u"deleteItem"_s, titles.remove, {CloudAction::ofItem(CloudCall::Confirm, item)}, 1, !busy, true});
    return shown;
}

// What the tiles are made of.
struct Listing {
    QList<CloudItem> items;
    QString section;
    bool busy = false;
    QHash<QString, QImage> thumbnails;
    Titles titles;
    // Compares the items and thumbnails by shared storage, not by content, which stays cheap for
    // long listings; equal lists built separately count as different.
    bool same(const Listing& other) const {
        return items.isSharedWith(other.items) && section == other.section && busy == other.busy &&
               thumbnails.isSharedWith(other.thumbnails);
    }
};

Tile tile(const Listing& listing, qsizetype index) {
    const CloudItem& item = listing.items.at(index);
    Tile shown;
    shown.key = item.path;
    shown.index = index;
    const QString name = isolatedName(item.name);
    shown.title = item.directory ? u"📁 "_s + name : name;
    shown.controls = controls(item, listing.section, listing.busy, listing.titles);
    // An id without a thumbnail gives a null image here, which also leaves openThumbnail empty.
    return listing.section == u"photos"_s
               ? withThumbnail(std::move(shown), item, listing.thumbnails.value(item.id))
               : shown;
}

} // namespace

QJsonValue rowValue(const QJsonObject& row, const QString& name) {
    // A key that is present but holds null stays null; only a missing key becomes the empty text.
    return row.contains(name) ? row.value(name) : QJsonValue(QString());
}

Tile withThumbnail(Tile tile, const CloudItem& item, const QImage& thumbnail) {
    tile.thumbnail = thumbnail;
    // Cleared first because the tile passed in may still carry the open action of an earlier
    // image.
    tile.openThumbnail.clear();
    if (!thumbnail.isNull())
        tile.openThumbnail = {CloudAction::ofItem(CloudCall::Open, item)};
    return tile;
}

LazyRows<Tile> tiles(const QList<CloudItem>& items, const QString& section, bool busy,
                     const QHash<QString, QImage>& thumbnails) {
    // The key is read straight from the item, so it can be had without building the tile.
    return LazyRows<Tile>(
        Listing{items, section, busy, thumbnails, {}}, items.size(),
        [](const Listing& listing, qsizetype index) { return listing.items.at(index).path; }, &tile);
}

QList<qsizetype> thumbnailChanges(const QList<CloudItem>& items, const QString& section,
                                  const QHash<QString, QImage>& before, const QHash<QString, QImage>& after) {
    if (section != u"photos"_s)
        return {};
    // Images are compared by cache key, not by pixels. With before {1: a, 2: b} and after {2: b,
    // 3: c}, the first pass finds id 3 as new and the second finds id 1 as gone.
    QSet<QString> changed;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (const auto old = before.constFind(it.key());
            old == before.cend() || old->cacheKey() != it->cacheKey())
            changed.insert(it.key());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (!after.contains(it.key()))
            changed.insert(it.key());
    QList<qsizetype> rows;
    if (changed.isEmpty())
        return rows;
    // Rows sharing an id are all returned, in ascending order.
    for (qsizetype row = 0; row < items.size(); ++row)
        if (changed.contains(items.at(row).id))
            rows.append(row);
    return rows;
}

} // namespace CloudTileRoutes
