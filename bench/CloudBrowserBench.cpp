// The cloud browser's grid over a listing of 10,000 rows against a QListView over a QStringListModel of the
// same names: a listing replacing the one shown (rows, layout, first paint), and scrolling from top to
// bottom a page at a time. And one thumbnail arriving in a photos grid of 10,000 rows: the browser presents
// again and repaints. And a photos page of ten rows loaded from a loopback fake cloud and shown, one of
// them with a name of 5 MB or not, and the preview of that file. Goals: at most 2× the bare view; under
// 4 ms for the thumbnail; under 100 ms for the page and for the preview with the long name.
#include "CloudSummary.h"
#include "CloudSync.h"
#include "FakeCloudBrowser.h"
#include "FakeFileChooser.h"
#include "HubViewServices.h"
#include "Look.h"
#include "ModelHarness.h"
#include "NativeCloudView.h"
#include "RowListView.h"
#include "ShellDispatcher.h"
#include "SoftwareUpdater.h"
#include "SyncKeys.h"

#include <QApplication>
#include <QJsonArray>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int rowCount = 10'000;
const QSize size(1080, 700);

QList<CloudItem> listing(const QString& prefix, bool photos) {
    QList<CloudItem> items;
    items.reserve(rowCount);
    for (int i = 0; i < rowCount; ++i) {
        const QString name =
            prefix + QString::number(i) + (photos ? u".jpg"_s : u" — отчёт за квартал.pdf"_s);
        items.append({QString::number(i), name, u"docs/"_s + name, false, {{u"name"_s, name}}});
    }
    return items;
}

QStringList names(const QList<CloudItem>& items) {
    QStringList list;
    list.reserve(items.size());
    for (const CloudItem& item : items)
        list << item.name;
    return list;
}

struct NoUpdates final : SoftwareUpdater {
    void start() override {}
    void checkForUpdates() override {}
};

// Signs the model in to the fake portal's cloud, so that the store made after it sends its loads.
struct SignIn {
    SignIn(ModelHarness& h, bool on) {
        if (!on)
            return;
        h.store(ModelHarness::sessionCookie("cloud-session"));
        h.model.isAuthenticated.set(true);
    }
};

// The browser over a store of the model against the fake portal; unless `signedIn`, nothing it loads
// ever answers.
struct Browser {
    explicit Browser(const QString& section, bool signedIn = false)
        : signIn(h, signedIn) {
        Look::apply(*qApp);
        h.defaults.setString(SyncKeys::folder, syncFolder.path());
        summary.section.set(section);
        view = std::make_unique<NativeCloudView>(store, services());
        view->resize(size);
        view->show();
        QApplication::processEvents();
    }
    HubViewServices services() {
        return {h.model,           h.seams.dialogs,
                h.seams.scheduler, h.seams.pasteboard,
                h.seams.urls,      files,
                summary,           sync,
                dispatcher,        cloudStore,
                std::nullopt,      AIServices{h.seams.urls, files, h.seams.dialogs}};
    }
    RowListView& grid() const { return *view->findChild<RowListView*>(u"cloudGrid"_s); }
    // The listing as the store publishes it, presented and painted at once.
    void show(QList<CloudItem> items) {
        store.items.set(std::move(items));
        view->present();
        view->repaint();
    }

    ModelHarness h;
    SignIn signIn;
    FakeCloud cloud{h.portal.server};
    FakeCloudBrowser cloudBrowser{cloud};
    QTemporaryDir syncFolder, previews;
    FakeFileChooser files;
    CloudSummary summary{CloudSummaryServices{h.cookies, h.transport, h.clock}};
    CloudSync sync{
        CloudSyncServices{h.defaults, h.cookies, h.transport, h.clock, h.seams.scheduler, h.seams.urls}};
    NoUpdates updater;
    ShellDispatcher dispatcher{
        ShellDispatcher::Targets{h.model, sync, summary, updater, h.seams.urls, files, [] {}, [] {}}};
    CloudStoreServices cloudStore{h.noTunnel.tunnel,  h.cookies,       h.clock, h.seams.urls,
                                  h.seams.pasteboard, h.seams.dialogs, files,   previews.path()};
    NativeCloudStore store{h.model, cloudStore};
    std::unique_ptr<NativeCloudView> view;
};

std::unique_ptr<QListView> bareView(QStringListModel& model) {
    auto view = std::make_unique<QListView>();
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setModel(&model);
    view->resize(size);
    view->show();
    QApplication::processEvents();
    return view;
}

// Each iteration replaces every row: two listings of different paths take turns.
void BareListShowListing(benchmark::State& state) {
    const QStringList lists[] = {names(listing(u"a"_s, false)), names(listing(u"b"_s, false))};
    QStringListModel model;
    auto view = bareView(model);
    int turn = 0;
    for (auto _ : state) {
        model.setStringList(lists[turn++ % 2]);
        view->repaint();
    }
}
BENCHMARK(BareListShowListing)->Unit(benchmark::kMillisecond);

void CloudGridShowListing(benchmark::State& state) {
    Browser browser(u"files"_s);
    const QList<CloudItem> lists[] = {listing(u"a"_s, false), listing(u"b"_s, false)};
    int turn = 0;
    for (auto _ : state)
        browser.show(lists[turn++ % 2]);
}
BENCHMARK(CloudGridShowListing)->Unit(benchmark::kMillisecond);

// From the top to the bottom, a viewport's height at a time, each page painted.
template <class View>
void pages(benchmark::State& state, View& view) {
    QScrollBar* bar = view.verticalScrollBar();
    for (auto _ : state) {
        int steps = 0;
        for (bar->setValue(0);; bar->setValue(bar->value() + view.viewport()->height())) {
            view.viewport()->repaint();
            ++steps;
            if (bar->value() >= bar->maximum())
                break;
        }
        state.counters["pages"] = steps;
    }
}

void BareListScrollThrough(benchmark::State& state) {
    QStringListModel model(names(listing(u"a"_s, false)));
    auto view = bareView(model);
    pages(state, *view);
}
BENCHMARK(BareListScrollThrough)->Unit(benchmark::kMillisecond);

void CloudGridScrollThrough(benchmark::State& state) {
    Browser browser(u"files"_s);
    browser.show(listing(u"a"_s, false));
    pages(state, browser.grid());
}
BENCHMARK(CloudGridScrollThrough)->Unit(benchmark::kMillisecond);

// One more thumbnail in the store, as the store publishes it: the browser's redraw presents the whole grid
// again, of which one tile changed, and the window paints what changed.
void ThumbnailArrives(benchmark::State& state) {
    Browser browser(u"photos"_s);
    browser.show(listing(u"p"_s, true));
    // Two pictures in turn, so that every arrival changes a tile on screen.
    QImage pictures[2] = {QImage(600, 400, QImage::Format_RGB32), QImage(600, 400, QImage::Format_RGB32)};
    pictures[0].fill(QColor(40, 120, 200));
    pictures[1].fill(QColor(200, 120, 40));
    constexpr int onScreen = 8;
    int next = 0;
    for (auto _ : state) {
        QHash<QString, QImage> thumbnails = browser.store.thumbnails();
        thumbnails.insert(QString::number(next % onScreen), pictures[next / onScreen % 2]);
        ++next;
        browser.store.thumbnails.set(std::move(thumbnails));
        // The change's signal, the redraw, the grid's layout pass and the paint, each a turn of the loop.
        for (int turn = 0; turn < 4; ++turn)
            QApplication::processEvents();
    }
}
BENCHMARK(ThumbnailArrives)->Unit(benchmark::kMillisecond);

// The most work the main thread did between two turns of its event loop while this lived: what the user
// sees as a stall. Counted in the thread's own CPU time, so that other processes taking the processors
// meanwhile do not count.
class LongestBlock {
public:
    LongestBlock() {
        QObject::connect(&turns_, &QTimer::timeout, [this] { note(); });
        last_ = threadTime();
        turns_.start(0);
    }
    double milliseconds() {
        note();
        return double(longest_) / 1e6;
    }

private:
    static qint64 threadTime() {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }
    void note() {
        const qint64 now = threadTime();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
    }
    QTimer turns_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

// The photos page as the user opens it: the store's load through the fake cloud (the listing, then the
// thumbnails one at a time), the browser presenting it after each change, and the paint. The first row has
// a name of 5 MB (2.5 million two-byte letters) with the argument 1, an ordinary one with 0.
void PhotosPageWithALongName(benchmark::State& state) {
    Browser browser(u"photos"_s, true);
    const QByteArray picture = FakeCloudBrowser::image(QSize(120, 80), "PNG");
    QJsonArray rows;
    rows.append(
        QJsonObject{{u"name"_s, (state.range(0) ? QString(2'500'000, u'я') : u"long"_s) + u".png"_s}});
    for (int i = 1; i < 10; ++i) {
        const QString name = u"p/"_s + QString::number(i) + u".png"_s;
        browser.cloudBrowser.setThumbnail(name, picture);
        rows.append(QJsonObject{{u"name"_s, name}});
    }
    browser.cloudBrowser.setAlbum(u"all"_s, rows);
    QCoro::waitFor(browser.store.load(u"photos"_s)); // the load the view's appearance started is over
    LongestBlock block;
    for (auto _ : state) {
        QCoro::waitFor(browser.store.load(u"photos"_s));
        for (int turn = 0; turn < 4; ++turn)
            QApplication::processEvents();
        browser.view->repaint();
        if (browser.store.items().size() != 10 || browser.store.thumbnails().size() != 9)
            state.SkipWithError("the page is not whole");
    }
    state.counters["longest_block_cpu_ms"] = block.milliseconds();
}
BENCHMARK(PhotosPageWithALongName)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening that row's file as the tile's button does: its download through the fake cloud into a preview
// folder, under a name cut to the file system's limit, and the preview's end.
void PreviewOfALongName(benchmark::State& state) {
    Browser browser(u"files"_s, true);
    const QString name = (state.range(0) ? QString(2'500'000, u'я') : u"long"_s) + u".png"_s;
    browser.cloud.putFile(name, FakeCloudBrowser::image(QSize(120, 80), "PNG"));
    QCoro::waitFor(browser.store.load(u"files"_s));
    const CloudItem item = browser.store.items().value(0);
    LongestBlock block;
    for (auto _ : state) {
        QCoro::waitFor(browser.store.open(item));
        if (!browser.store.preview())
            state.SkipWithError("no preview");
        browser.store.cleanupPreview();
    }
    state.counters["longest_block_cpu_ms"] = block.milliseconds();
}
BENCHMARK(PreviewOfALongName)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
