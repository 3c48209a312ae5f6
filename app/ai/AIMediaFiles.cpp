// The AI media store's files: thumbnails, the preview and saving. Every downloaded file is removed by
// the operation that fetched it unless it becomes the preview, also when the store went meanwhile.
#include "AtomicFile.h"
#include "FileChooser.h"
#include "FileFailure.h"
#include "Images.h"
#include "NativeAIMediaStore.h"
#include "NoReplaceRename.h"
#include "Translation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace {

constexpr int thumbnailSide = 420;
constexpr int photoSide = 2048;
constexpr int photoQuality = 85;

// The download's name without its extension, plus `extension`. A download is named ".download-" and a
// unique part, which counts as the name here, so two previews never share a name.
QString renamed(const QString& file, const QString& extension) {
    const QFileInfo info(file);
    QString name = info.fileName();
    if (const qsizetype dot = name.lastIndexOf(u'.'); dot > 0)
        name.truncate(dot);
    return info.dir().filePath(name + u'.' + extension);
}

} // namespace

QString NativeAIMediaStore::resultPath(const Item& item) const {
    return sectionPath() + u'/' + QString::number(item.id);
}

QString NativeAIMediaStore::extensionForImage(const QString& file) {
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        return u"png"_s;
    const QByteArray head = input.read(16);
    if (head.startsWith("\xFF\xD8"))
        return u"jpg"_s;
    if (head.startsWith("RIFF"))
        return u"webp"_s;
    return u"png"_s;
}

void NativeAIMediaStore::choosePhoto() {
    const std::optional<QString> chosen = services_.files.chooseImage();
    if (!chosen || chosen->isEmpty())
        return;
    // A size the file system does not tell passes; the decoder's own limit still holds.
    const QFileInfo info(*chosen);
    if (info.exists() && info.size() > photoLimit) {
        note.set(L(u"Фото больше 10 МБ."_s));
        return;
    }
    const std::optional<QImage> image = Images::decodeFile(*chosen, photoSide);
    const std::optional<QByteArray> jpeg =
        image ? Images::encode(*image, "jpeg", photoQuality) : std::optional<QByteArray>();
    if (!jpeg) {
        note.set(L(u"Не удалось открыть фотографию."_s));
        return;
    }
    photo.set(u"data:image/jpeg;base64,"_s + QString::fromLatin1(jpeg->toBase64()));
    note.set(L(u"Фотография добавлена. Она отправится вместе с запросом."_s));
}

QCoro::Task<> NativeAIMediaStore::thumbnail(Item item) {
    if (kind != u"images" || item.id <= 0 || thumbnails().contains(item.id))
        co_return;
    const QPointer<NativeAIMediaStore> self(this);
    const QString path = resultPath(item);
    QString file;
    try {
        file = co_await client_.file(path);
    } catch (...) {
        co_return; // no note, no retry, no entry
    }
    const auto removeDownload = qScopeGuard([&] { QFile::remove(file); });
    if (!self || !client_.valid())
        co_return;
    const std::optional<QImage> image = Images::decodeFile(file, thumbnailSide);
    if (!image)
        co_return;
    std::map<qint64, QImage> held = thumbnails();
    if (held.size() >= thumbnailLimit)
        held.erase(held.begin());
    held[item.id] = *image;
    thumbnails.set(std::move(held));
}

QCoro::Task<> NativeAIMediaStore::open(Item item) {
    return run([this, item] { return openSteps(item); });
}

QCoro::Task<> NativeAIMediaStore::openSteps(Item item) {
    const QPointer<NativeAIMediaStore> self(this);
    const QString path = resultPath(item);
    const QString file = co_await client_.file(path);
    if (!self || !client_.valid()) {
        QFile::remove(file);
        co_return;
    }
    const QString extension = kind == u"images" ? extensionForImage(file) : u"mp4"_s;
    const QString moved = renamed(file, extension);
    QString error;
    if (!renameNoReplace(file, moved, &error)) {
        QFile::remove(file);
        throw FileFailure{error};
    }
    clearPreview();
    const QString id = QString::number(item.id);
    preview.set(NativeMediaAsset{QUuid::createUuid(), moved, u"Velmora AI · "_s + id + u'.' + extension,
                                 kind == u"images" ? u"image/"_s + extension : u"video/mp4"_s});
}

QCoro::Task<> NativeAIMediaStore::save(Item item) {
    // The panel comes first, also while another action runs.
    const QString proposed =
        u"velmora-ai-"_s + QString::number(item.id) + (kind == u"images" ? u".png"_s : u".mp4"_s);
    const std::optional<QString> destination = services_.files.chooseSavePath(proposed);
    if (!destination || destination->isEmpty())
        co_return;
    Action write = [this, item, to = *destination] { return saveSteps(item, to); };
    QCoro::Task<> task = run(std::move(write));
    co_await std::move(task);
}

QCoro::Task<> NativeAIMediaStore::saveSteps(Item item, QString destination) {
    const QPointer<NativeAIMediaStore> self(this);
    const QString path = resultPath(item);
    const bool images = kind == u"images";
    const QString file = co_await client_.file(path);
    const auto removeDownload = qScopeGuard([&] { QFile::remove(file); });
    if (!self)
        co_return;
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        throw FileFailure{input.errorString()};
    QByteArray bytes = input.readAll();
    if (input.error() != QFileDevice::NoError)
        throw FileFailure{input.errorString()};
    input.close();
    // An image that decodes is written as PNG; one that does not, as downloaded.
    if (images) {
        if (const std::optional<QImage> image = Images::decodeFile(file))
            if (const std::optional<QByteArray> png = Images::encode(*image, "png"))
                bytes = *png;
    }
    QString error;
    if (!AtomicFile::write(destination, bytes, 0644, &error))
        throw FileFailure{error};
    note.set(L(u"Файл сохранён."_s));
}
