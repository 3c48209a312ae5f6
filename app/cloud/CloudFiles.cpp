// Bringing cloud files down: previews in private folders, and saving where the user chooses.
#include "Clock.h"
#include "FileChooser.h"
#include "NativeCloudStore.h"
#include "OnWorker.h"
#include "PreviewFiles.h"
#include "ProposedSaveName.h"
#include "Translation.h"

#include <QFile>

using namespace Qt::StringLiterals;

// Receives the reply as a file in the preview root, checks it, then moves it into a new folder of
// its own and returns the final path. Each way out by a CloudError after the transfer removes the
// received file first. Callers must catch CloudError.
QCoro::Task<QString> NativeCloudStore::download(QString path, QString route) {
    const AccountGuard g = guard();
    HttpRequest built =
        co_await request(u"/api/cloud/"_s + route + u"?path="_s + query(path), "GET", std::nullopt);
    PreviewFiles::ensureRoot(services_.previewRoot);
    built.downloadToFile = true;
    built.downloadFolder = services_.previewRoot;
    const HttpResult reply = co_await send(std::move(built), Send::Download);
    // The file belongs to the account that asked for it, so it is removed, and the throw keeps
    // callers from receiving a path.
    if (!g.alive()) {
        if (!reply.file.isEmpty())
            QFile::remove(reply.file);
        throw CloudError(L(u"Аккаунт изменился."_s));
    }
    try {
        // A failed request may also have left a file, which is why the catch below removes it.
        check(reply);
    } catch (const CloudError&) {
        if (!reply.file.isEmpty())
            QFile::remove(reply.file);
        throw;
    }
    try {
        const QString folder = PreviewFiles::makeFolder(services_.previewRoot);
        // Recorded before the move, so that removeTemporary finds the folder even if the move
        // fails.
        temporary_.append(folder);
        co_return PreviewFiles::moveInto(reply.file, folder, proposedSaveName(path));
    } catch (const CloudError&) {
        // Nothing else would ever remove it.
        QFile::remove(reply.file);
        throw;
    }
}

QCoro::Task<> NativeCloudStore::open(Item item) {
    if (busy())
        co_return;
    busy.set(true);
    note.set(L(u"Готовлю просмотр…"_s));
    const AccountGuard g = guard();
    try {
        const QString file = co_await download(item.path, u"download"_s);
        if (!g.alive())
            co_return;
        // The new id tells two openings of the same file apart.
        preview.set(Preview{QUuid::createUuid(), file});
        note.set(QString());
    } catch (const CloudError& failure) {
        report(this, g, failure);
    }
    if (g.alive())
        busy.set(false);
}

QCoro::Task<> NativeCloudStore::save(Item item) {
    if (busy())
        co_return;
    // A name of "..", "." or nothing would propose the folder itself, or the one above it.
    const std::optional<QString> destination = services_.files.chooseSavePath(proposedSaveName(item.name));
    if (!destination)
        co_return;
    busy.set(true);
    const AccountGuard g = guard();
    try {
        // The download lands in a temporary folder first, and only a checked file goes on to the
        // user's destination. The folder stays in temporary_ until removeTemporary.
        const QString file = co_await download(item.path, u"download"_s);
        // A copy onto another file system may take a while: off the main thread.
        const QString target = *destination;
        // Captures copies of both paths, so the worker touches neither the store nor this
        // coroutine's variables.
        auto placing = [file, target] { PreviewFiles::place(file, target); };
        co_await onWorker(placing);
        // If the account changed during the copy, the placed file stays and only the note is left
        // out.
        if (!g.alive())
            co_return;
        note.set(L(u"Файл сохранён."_s));
    } catch (const CloudError& failure) {
        report(this, g, failure);
    }
    if (g.alive())
        busy.set(false);
}

void NativeCloudStore::cleanupPreview() {
    // Cleared before the folders go, so the preview does not name a file that has been deleted.
    preview.set(std::nullopt);
    removeTemporary();
}

void NativeCloudStore::removeTemporary() {
    for (const QString& folder : std::as_const(temporary_))
        PreviewFiles::remove(folder);
    temporary_.clear();
}

void NativeCloudStore::sweepPreviewRoot() const {
    // The cutoff handed to the sweep is one day before now. With no preview root there is nothing
    // to sweep.
    if (!services_.previewRoot.isEmpty())
        PreviewFiles::sweep(services_.previewRoot, services_.clock.now().addDays(-1));
}
