#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <qcoro/qcorotask.h>

class NativeChatStore;

// The images of the listed posts, one loader per post and media id: a download through the store,
// started the first time its post is seen and kept while the post stays listed, so a reload (after a
// like) fetches nothing again. Bytes are decoded by the bounded decoder to fit `bounds` (the screen's
// width and 360 points high, in pixels), never enlarged; a failure or unreadable bytes leave no image.
class ChatImageLoaders final : public QObject {
    Q_OBJECT
public:
    ChatImageLoaders(NativeChatStore& store, QObject* parent = nullptr);

    // Starts the loaders of a post that came into view; those running or done stay.
    void want(qint64 post, const QStringList& media);
    // Drops the loaders of posts no longer listed; their results are dropped on arrival.
    void keep(const QSet<qint64>& posts);
    // The image, null while none.
    QImage image(qint64 post, const QString& media) const;

    // Where a decoded image must fit, in pixels.
    void setBounds(QSize pixels, qreal ratio);

signals:
    // An image arrived for a listed post.
    void loaded();

private:
    struct Loader {
        qint64 post = 0;
        quint64 serial = 0;
        QImage image;
    };
    static QString keyOf(qint64 post, const QString& media);
    QCoro::Task<> fetch(qint64 post, QString media, quint64 serial);

    NativeChatStore& store_;
    QHash<QString, Loader> loaders_;
    quint64 serial_ = 0;
    QSize bounds_;
    qreal ratio_ = 1;
};
