// The cloud store's own cost: a large listing turned into rows against a bare JSON parse of the same
// bytes, and a photos page with its thumbnails filled through the store against the same requests and
// scaled decodes done directly on the transport, all against a loopback fake cloud.
#include "FakeCloudBrowser.h"
#include "FakeFileChooser.h"
#include "ModelHarness.h"
#include "NativeCloudStore.h"

#include <QBuffer>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// Builds a compact JSON object with 10,000 rows under "items". Every tenth row is a folder (i = 0,
// 10, 20 and so on, 1,000 in all), sizes run from 1000 to 10999, and the fractional times and
// Cyrillic names make the parser handle more than plain integers and ASCII.
QByteArray listingBytes() {
    QJsonArray rows;
    for (int i = 0; i < 10000; ++i)
        rows.append(QJsonObject{{u"name"_s, u"фото-"_s + QString::number(i) + u".jpg"_s},
                                {u"dir"_s, i % 10 == 0},
                                {u"size"_s, 1000 + i},
                                {u"mtime"_s, 1767268800.5 + i}});
    return QJsonDocument(QJsonObject{{u"items"_s, rows}}).toJson(QJsonDocument::Compact);
}

void BM_ListingToItems(benchmark::State& state) {
    // Made before the loop, so building the listing is not timed.
    const QByteArray bytes = listingBytes();
    for (auto _ : state) {
        // The parse is timed here too, so the cost of making the rows is this figure less that of
        // BM_BareParse.
        const QList<CloudItem> items =
            CloudRows::items(QJsonDocument::fromJson(bytes).object(), u"files"_s, u"Документы"_s);
        if (items.size() != 10000)
            state.SkipWithError("rows lost");
        benchmark::DoNotOptimize(items);
    }
}
BENCHMARK(BM_ListingToItems)->Unit(benchmark::kMillisecond);

void BM_BareParse(benchmark::State& state) {
    const QByteArray bytes = listingBytes();
    for (auto _ : state) {
        const QJsonDocument document = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(document);
    }
}
BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond);

QString photo(int i) {
    return u"p/"_s + QString::number(i) + u".jpg"_s;
}

// The constructor body runs once all members exist, so it can fill the cloud and the browser.
// Member order matters: each one is built from those above it, and the store, which uses the most,
// is declared last and so destroyed first.
struct Fixture : ModelHarness {
    Fixture() {
        store(sessionCookie("cloud-session"));
        model.isAuthenticated.set(true);
        const QByteArray thumbnail = FakeCloudBrowser::image(QSize(1200, 900), "JPEG");
        for (int i = 0; i < NativeCloudStore::thumbnailRows; ++i) {
            cloud.putFile(photo(i), "photo");
            browser.setThumbnail(photo(i), thumbnail);
        }
    }
    FakeCloud cloud{portal.server};
    FakeCloudBrowser browser{cloud};
    FakeFileChooser files;
    QTemporaryDir previews;
    NativeCloudStore cloudStore{model, CloudStoreServices{noTunnel.tunnel, cookies, clock, seams.urls,
                                                          seams.pasteboard, seams.dialogs, files,
                                                          previews.filePath(u"previews"_s)}};
};

// Built on the first call and shared by both photo benchmarks, so they ask the same server for the
// same pictures. Each calls it before its loop, which keeps the setup out of the timing.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_PhotosPageThroughStore(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        QCoro::waitFor(f.cloudStore.load(u"photos"_s));
        if (f.cloudStore.thumbnails().size() != NativeCloudStore::thumbnailRows)
            state.SkipWithError("thumbnails missing");
    }
}
// Wall time is reported because much of a page is spent waiting for loopback replies, which CPU
// time would leave out.
BENCHMARK(BM_PhotosPageThroughStore)->Unit(benchmark::kMillisecond)->UseRealTime();

// The page's images, kept as the store keeps its thumbnails until the next page.
QCoro::Task<int> directPage(Fixture& f, QList<QImage>& images) {
    images.clear();
    HttpRequest listing;
    listing.url = f.portal.server.url(u"/api/cloud/album?id=all"_s);
    listing.setHeader("Cookie", "velmoravpn_session=cloud-session");
    listing.setHeader("User-Agent", "VelmoraHub-macOS");
    const HttpResult list = co_await f.transport.send(listing);
    const QJsonArray rows = QJsonDocument::fromJson(list.body).object().value(u"items"_s).toArray();
    int decoded = 0;
    for (const QJsonValue& row : rows) {
        // The copy carries the cookie and user agent over; only the address changes.
        HttpRequest thumb = listing;
        // fromEncoded takes the text as already percent-encoded, so the query is not escaped a
        // second time.
        thumb.url = QUrl::fromEncoded(
            "http://127.0.0.1:" + QByteArray::number(f.portal.server.port()) + "/api/cloud/thumb?path=" +
            NativeCloudStore::query(row.toObject().value(u"name"_s).toString()).toUtf8());
        const HttpResult reply = co_await f.transport.send(thumb);
        QBuffer buffer;
        buffer.setData(reply.body);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true); // as the store decodes: photos keep their orientation
        // Set before read() so the decoder can scale while decoding. The 1200x900 thumbnail fits
        // the 600x600 box as 600x450.
        reader.setScaledSize(reader.size().scaled(600, 600, Qt::KeepAspectRatio));
        images.append(reader.read());
        // Adds one for a decoded image and nothing for a null one, so a failed decode leaves the
        // total short and the caller reports an error.
        decoded += !images.constLast().isNull();
    }
    co_return decoded;
}

void BM_PhotosPageDirect(benchmark::State& state) {
    Fixture& f = fixture();
    QList<QImage> images;
    for (auto _ : state) {
        if (QCoro::waitFor(directPage(f, images)) != NativeCloudStore::thumbnailRows)
            state.SkipWithError("thumbnails missing");
    }
}
BENCHMARK(BM_PhotosPageDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
