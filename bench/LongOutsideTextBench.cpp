// A 5 MB text from the portal or a peer in every place of the hub's views that shows one: the time until
// its view is shown and painted, until it is painted again after a resize, and, for a text there to be
// read, until the reader holding the whole text is painted. Goal: each within a second of the event
// loop's own time (the thread's processor time, whatever else the machine runs). The counters are the
// slowest place's times.
#include "Look.h"
#include "OutsideTextPlaces.h"

#include <QApplication>
#include <QPushButton>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

constexpr qint64 goalMs = 1000;

struct Slowest {
    qint64 ms = 0;
    QString where;

    void take(qint64 elapsed, const char* what) {
        if (elapsed > ms) {
            ms = elapsed;
            where = QString::fromUtf8(what);
        }
    }
};

void FiveMegabytesInEveryPlace(benchmark::State& state) {
    Look::apply(*qApp);
    Slowest show, resize, open;
    for (auto _ : state) {
        for (const OutsideTextPlaces::Place& place : outsideTextPlaces()) {
            OutsideTextPlaces places;
            // What the place costs with any text (the first style sheet, fonts, stores) comes first.
            place.view(places, u"Тариф «Год»"_s)->show();
            OutsideTextPlaces::settle();

            ThreadClock shown;
            const std::unique_ptr<QWidget> view = place.show(places, fiveMegabytes(), shown);
            view->resize(900, 700);
            view->show();
            OutsideTextPlaces::settle();
            view->repaint();
            show.take(shown.elapsed(), place.what);

            ThreadClock resized;
            view->resize(700, 600);
            OutsideTextPlaces::settle();
            view->repaint();
            resize.take(resized.elapsed(), place.what);

            if (!place.reading)
                continue;
            auto* showWhole =
                view->findChild<QWidget*>(place.label)->findChild<QPushButton*>(u"showWholeText"_s);
            ThreadClock opened;
            showWhole->click();
            OutsideTextPlaces::settle();
            QWidget* reader = view->window()->findChild<QWidget*>(u"outsideTextReader"_s);
            if (!reader) {
                state.SkipWithError(u"no reader opened in the %1"_s.arg(place.what).toStdString().c_str());
                return;
            }
            reader->repaint();
            open.take(opened.elapsed(), place.what);
            reader->close();
            OutsideTextPlaces::settle();
        }
    }
    state.counters["show_ms"] = double(show.ms);
    state.counters["resize_ms"] = double(resize.ms);
    state.counters["open_whole_ms"] = double(open.ms);
    for (const auto& [slowest, what] : {std::pair{show, "show"}, {resize, "resize"}, {open, "open whole"}})
        if (slowest.ms > goalMs)
            state.SkipWithError(u"%1 ms to %2 in the %3, over a second"_s.arg(slowest.ms)
                                    .arg(QString::fromUtf8(what), slowest.where)
                                    .toStdString()
                                    .c_str());
}
BENCHMARK(FiveMegabytesInEveryPlace)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
