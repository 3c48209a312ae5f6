// The keyed list view showing 10,000 rows of text and scrolling through them, against a QListView over the
// same texts: the first show, one scroll step with its paint, and the memory beyond the bare view. Goals:
// first show and a scroll step at most 2× the bare view, at most 1 MB more per 1,000 rows.
#include "ResidentMemory.h"
#include "RowListView.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <benchmark/benchmark.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int rowCount = 10'000;
constexpr int step = 60; // about a wheel notch: three rows
const QSize size(400, 600);

QStringList texts() {
    QStringList list;
    list.reserve(rowCount);
    for (int i = 0; i < rowCount; ++i)
        list << u"Документ %1 — отчёт за квартал.pdf"_s.arg(i);
    return list;
}

std::unique_ptr<QListView> bareView(const QStringList& list, QStringListModel& model) {
    model.setStringList(list);
    auto view = std::make_unique<QListView>();
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel); // steps of the same pixels as the rows'
    view->setModel(&model);
    view->resize(size);
    return view;
}

std::unique_ptr<RowListView> rowList(const QStringList& list) {
    auto view = std::make_unique<RowListView>();
    view->setRows<QString>({
        .key = [](const QString& text) { return text; },
        .make =
            [] {
                auto* label = new QLabel;
                label->setContentsMargins(4, 2, 4, 2);
                return label;
            },
        .update = [](QWidget& row, const QString& text) { static_cast<QLabel&>(row).setText(text); },
        .name = [](const QString& text) { return text; },
    });
    view->present(list);
    view->resize(size);
    return view;
}

void showAndPaint(QWidget& view) {
    view.show();
    QApplication::processEvents();
    view.repaint();
}

// Resident growth of showing each view, first in the process after one small window of each, and the bare
// one kept alive, so neither reuses memory that another freed.
void MemoryBeyondTheBareView(benchmark::State& state) {
    for (auto _ : state) {
        const QStringList list = texts();
        {
            // What the first window of a process costs (style, fonts, backing store) is neither view's.
            QStringListModel model;
            auto bare = bareView(list.first(20), model);
            auto rows = rowList(list.first(20));
            showAndPaint(*bare);
            showAndPaint(*rows);
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringListModel model;
        std::unique_ptr<QListView> bare;
        const qint64 bareBytes = ResidentMemory::growthDuring([&] {
            bare = bareView(list, model);
            showAndPaint(*bare);
        });
        std::unique_ptr<RowListView> rows;
        const qint64 rowBytes = ResidentMemory::growthDuring([&] {
            rows = rowList(list);
            showAndPaint(*rows);
        });
        state.counters["bare_MB"] = double(bareBytes) / 1e6;
        state.counters["rowlist_MB"] = double(rowBytes) / 1e6;
        state.counters["MB_beyond_per_1000_rows"] = double(rowBytes - bareBytes) / 1e6 / (rowCount / 1000.0);
    }
}
BENCHMARK(MemoryBeyondTheBareView)->Iterations(1)->Unit(benchmark::kMillisecond);

void BareListFirstShow(benchmark::State& state) {
    const QStringList list = texts();
    for (auto _ : state) {
        QStringListModel model;
        auto view = bareView(list, model);
        showAndPaint(*view);
    }
}
BENCHMARK(BareListFirstShow)->Unit(benchmark::kMillisecond);

void RowListFirstShow(benchmark::State& state) {
    const QStringList list = texts();
    for (auto _ : state) {
        auto view = rowList(list);
        showAndPaint(*view);
    }
}
BENCHMARK(RowListFirstShow)->Unit(benchmark::kMillisecond);

template <class View>
void scrollSteps(benchmark::State& state, View& view) {
    showAndPaint(view);
    QScrollBar* bar = view.verticalScrollBar();
    for (auto _ : state) {
        bar->setValue(bar->value() + step >= bar->maximum() ? 0 : bar->value() + step);
        view.viewport()->repaint();
    }
}

void BareListScrollStep(benchmark::State& state) {
    QStringListModel model;
    auto view = bareView(texts(), model);
    scrollSteps(state, *view);
}
BENCHMARK(BareListScrollStep)->Unit(benchmark::kMicrosecond);

void RowListScrollStep(benchmark::State& state) {
    auto view = rowList(texts());
    scrollSteps(state, *view);
}
BENCHMARK(RowListScrollStep)->Unit(benchmark::kMicrosecond);

} // namespace
