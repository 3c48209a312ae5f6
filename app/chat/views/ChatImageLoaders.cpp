/*
 * Downloads, decodes and keeps images for listed posts. want() enters a loader and starts fetch(),
 * which suspends for the download and again for the decoding on a worker. The table may change
 * during either wait, so fetch() looks its entry up again by key and serial before going on.
 */
#include "ChatImageLoaders.h"

#include "Images.h"
#include "NativeChatStore.h"
#include "OnWorker.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

ChatImageLoaders::ChatImageLoaders(NativeChatStore& store, QObject* parent)
    : QObject(parent)
    , store_(store) {}

// The slash keeps pairs apart: post 1 with media "23" is "1/23", post 12 with "3" is "12/3".
QString ChatImageLoaders::keyOf(qint64 post, const QString& media) {
    return QString::number(post) + u'/' + media;
}

void ChatImageLoaders::want(qint64 post, const QStringList& media) {
    for (const QString& id : media) {
        const QString key = keyOf(post, id);
        if (loaders_.contains(key))
            continue;
        const quint64 serial = ++serial_;
        // Entered before fetch() starts, since fetch() gives up when it finds no entry with its
        // serial.
        loaders_.insert(key, Loader{post, serial, {}});
        QCoro::connect(fetch(post, id, serial), this, [] {});
    }
}

void ChatImageLoaders::keep(const QSet<qint64>& posts) {
    loaders_.removeIf([&posts](const auto& loader) { return !posts.contains(loader.value().post); });
}

QImage ChatImageLoaders::image(qint64 post, const QString& media) const {
    return loaders_.value(keyOf(post, media)).image;
}

// Applies to images decoded from now on; those already held keep their size.
void ChatImageLoaders::setBounds(QSize pixels, qreal ratio) {
    bounds_ = pixels;
    ratio_ = ratio;
}

QCoro::Task<> ChatImageLoaders::fetch(qint64 post, QString media, quint64 serial) {
    QPointer<ChatImageLoaders> self(this);
    QByteArray bytes;
    try {
        QCoro::Task<QByteArray> download = store_.media(media);
        bytes = co_await std::move(download);
    } catch (...) {
        // The entry stays without an image, so want() does not try again until keep() has dropped
        // it.
        co_return; // not reported: the placeholder stays
    }
    if (!self)
        co_return;
    const auto current = [&] {
        const auto found = loaders_.find(keyOf(post, media));
        // If a post leaves and returns during a download, serial 7 may have been replaced by 8;
        // the result for 7 then finds nothing to fill.
        return found != loaders_.end() && found->serial == serial ? found : loaders_.end();
    };
    if (current() == loaders_.end())
        co_return; // the post left the list meanwhile
    // A photo of several megapixels takes long to decode and scale: off the thread that draws the feed.
    const QSize bounds = bounds_;
    // Copied here so that the worker never touches this object, which may change or go meanwhile.
    const qreal ratio = ratio_;
    const auto decode = [&bytes, bounds, ratio] {
        // The limit is the longer side of the bounds. For bounds of 1200×1080, a portrait decoded
        // to 900×1200 is still too tall, and the next step makes it 810×1080.
        std::optional<QImage> decoded = Images::decodeBytes(bytes, std::max(bounds.width(), bounds.height()));
        if (!decoded || decoded->isNull())
            return QImage();
        if (bounds.height() > 0 && decoded->height() > bounds.height())
            *decoded = decoded->scaledToHeight(bounds.height(), Qt::SmoothTransformation);
        decoded->setDevicePixelRatio(ratio);
        return std::move(*decoded);
    };
    QImage image = co_await onWorker(decode);
    if (!self || image.isNull())
        co_return;
    // Looked up anew because changes to the hash during the wait can invalidate an earlier
    // iterator.
    const auto found = current();
    if (found == loaders_.end())
        co_return;
    found->image = std::move(image);
    emit loaded();
}
