// Listings, thumbnails and the storage figures.
#include "FileNameBytes.h"
#include "Images.h"
#include "NativeCloudStore.h"
#include "Translation.h"

#include <QPointer>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace {

// The most of a thumbnail's bytes that is read; a longer reply fails like a broken transfer.
constexpr qint64 thumbnailReplyLimit = 16 * 1024 * 1024;

QString listingRoute(const QString& section, const QString& folder, const QString& album) {
    if (section == u"more"_s || section == u"storage"_s)
        return u"info"_s;
    if (section == u"albums"_s || section == u"shares"_s || section == u"trash"_s)
        return section;
    if (section == u"files"_s)
        return u"list?path="_s + NativeCloudStore::query(folder);
    return u"album?id="_s + (album.isEmpty() ? u"all"_s : NativeCloudStore::query(album));
}

} // namespace

QCoro::Task<> NativeCloudStore::load(QString section) {
    ++revision_;
    lastSection_ = section;
    // However the load ends, a view waiting for its rows hears of it.
    const auto ended = qScopeGuard([store = QPointer(this), revision = revision_] {
        if (store && store->revision_ == revision) {
            store->loaded_ = revision;
            store->markChanged();
        }
    });
    const AccountGuard g = guard(true);
    note.set(L(u"Загружаю…"_s));
    items.set({});
    thumbnails.set({});

    const QString route = listingRoute(section, folder(), album());
    QJsonObject reply;
    try {
        reply = co_await json(route, std::nullopt);
    } catch (const CloudError& failure) {
        report(this, g, failure);
        co_return;
    }
    if (!holds(this, g))
        co_return;
    if (route == u"info"_s) {
        info.set(reply);
        note.set(QString());
        co_return;
    }
    items.set(CloudRows::items(reply, section, folder()));
    note.set(items().isEmpty() ? L(u"Здесь пока ничего нет."_s) : QString());
    if (section == u"photos"_s)
        co_await fetchThumbnails(g);
}

QCoro::Task<> NativeCloudStore::fetchThumbnails(AccountGuard g) {
    const QList<Item> rows = items().mid(0, thumbnailRows);
    for (const Item& item : rows) {
        if (!holds(this, g))
            co_return;
        // A name no file system here can hold is never asked for: the request would carry the whole name,
        // however long, at every view.
        if (FileNameBytes::unfitEnd(item.path) >= 0)
            continue;
        HttpResult reply;
        try {
            HttpRequest built =
                co_await request(u"/api/cloud/thumb?path="_s + query(item.path), "GET", std::nullopt);
            built.maxBodyBytes = thumbnailReplyLimit;
            reply = co_await send(std::move(built), Send::Data);
            if (!g.alive())
                co_return;
            check(reply);
        } catch (const CloudError&) {
            continue;
        }
        if (!holds(this, g))
            co_return;
        if (std::optional<QImage> image = Images::decodeBytes(reply.body, thumbnailEdge)) {
            QHash<QString, QImage> all = thumbnails();
            all.insert(item.id, std::move(*image));
            thumbnails.set(std::move(all));
        }
    }
}
