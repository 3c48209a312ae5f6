// The AI media store's own cost: 32 image thumbnails fetched through the store from the loopback fake
// portal against the same downloads on the bare transport with the same scaled decodes, and the photo
// for a video (a 24-megapixel JPEG) through the store against a bare scaled decode and JPEG encode.
#include "FakeAI.h"
#include "FakeFileChooser.h"
#include "ModelHarness.h"
#include "NativeAIMediaStore.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int thumbnailCount = 32;

// One signed-in model and one photo on disk. The members are built before the constructor's body
// runs, so the temporary folder exists when the photo's path is made in it.
struct Fixture : ModelHarness {
    Fixture() {
        store(sessionCookie());
        model.isAuthenticated.set(true);
        // A camera-sized photo: 6000 × 4000 pixels.
        QImage image(6000, 4000, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 6000, 4000);
        gradient.setColorAt(0, Qt::darkBlue);
        gradient.setColorAt(1, Qt::yellow);
        // The painter has to end before the image is saved, as it still holds the image until
        // then.
        painter.fillRect(image.rect(), gradient);
        painter.end();
        photo = photos.filePath(u"camera.jpg"_s);
        image.save(photo, "JPEG", 90);
    }
    FakeAI ai{portal};
    FakeFileChooser files;
    QTemporaryDir photos;
    QString photo;
};

// Built on the first call and shared by the benchmarks here. Each calls it ahead of its loop, so
// encoding the large photo is not timed.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_ThumbnailsThroughStore(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        // A new store each round, so the count below cannot be met by thumbnails the last round's
        // store held. Its construction is part of the measured time.
        NativeAIMediaStore store(f.model, u"images"_s, AIServices{f.seams.urls, f.files, f.seams.dialogs});
        // Waits for each thumbnail before asking for the next, as the direct version does, so
        // neither side gains from parallel requests.
        for (qint64 id = 1; id <= thumbnailCount; ++id)
            QCoro::waitFor(store.thumbnail({id, {}}));
        if (store.thumbnails().size() != thumbnailCount)
            state.SkipWithError("thumbnails missing");
    }
}
// Wall-clock time, because much of a download is waiting, which CPU time would leave out.
BENCHMARK(BM_ThumbnailsThroughStore)->Unit(benchmark::kMillisecond)->UseRealTime();

QCoro::Task<int> directThumbnails(Fixture& f) {
    int decoded = 0;
    for (qint64 id = 1; id <= thumbnailCount; ++id) {
        HttpRequest request;
        request.url = f.portal.server.url(FakeAI::resultPath(u"images"_s, id));
        request.setHeader("Cookie", "velmoravpn_session=secret-session");
        request.downloadToFile = true;
        const HttpResult reply = co_await f.transport.send(request);
        QImageReader reader(reply.file);
        reader.setAutoTransform(true);
        // size() comes from the image's header, and the scaled size must be set before read() to
        // take effect. The 420-pixel box has to match the store's, or the two sides decode
        // different amounts.
        reader.setScaledSize(reader.size().scaled(420, 420, Qt::KeepAspectRatio));
        // Adds 1 for a decoded image and 0 for a failed one, so a bad download shows up as a total
        // below 32.
        decoded += !reader.read().isNull();
        // Removed within the round, so the downloads do not pile up on disk.
        QFile::remove(reply.file);
    }
    co_return decoded;
}

void BM_ThumbnailsDirect(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state)
        if (QCoro::waitFor(directThumbnails(f)) != thumbnailCount)
            state.SkipWithError("thumbnails missing");
}
BENCHMARK(BM_ThumbnailsDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ChoosePhotoThroughStore(benchmark::State& state) {
    Fixture& f = fixture();
    NativeAIMediaStore store(f.model, u"videos"_s, AIServices{f.seams.urls, f.files, f.seams.dialogs});
    for (auto _ : state) {
        // Cleared so that the check below sees this round's photo and not the last one's.
        store.photo.set(std::nullopt);
        f.files.imageAnswers = {f.photo};
        // Nothing is awaited here: the check that follows relies on the photo being set by the
        // time the call returns.
        store.choosePhoto();
        if (!store.photo())
            state.SkipWithError("no photo");
    }
}
BENCHMARK(BM_ChoosePhotoThroughStore)->Unit(benchmark::kMillisecond);

void BM_ChoosePhotoDirect(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        QImageReader reader(f.photo);
        reader.setAutoTransform(true);
        // Fits the photo in the box by its longer side: 6000 × 4000 becomes 2048 × 1365.
        reader.setScaledSize(reader.size().scaled(2048, 2048, Qt::KeepAspectRatio));
        const QImage image = reader.read();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(85);
        if (!writer.write(image))
            state.SkipWithError("no photo");
        // The Base64 text is part of the timed work, and DoNotOptimize keeps the compiler from
        // dropping the unused result.
        benchmark::DoNotOptimize(bytes.toBase64());
    }
}
BENCHMARK(BM_ChoosePhotoDirect)->Unit(benchmark::kMillisecond);

} // namespace
