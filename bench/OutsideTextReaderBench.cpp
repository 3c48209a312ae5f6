// The reader a text too long for its view opens in, from the click on "Показать полностью" until it is
// painted: 5 MB of prose, and 5 MB without a space (such as a base64 blob), which the reader breaks into
// lines of its own. Goal: the text without spaces opens within twice the time of the prose.
#include "OutsideTextLabel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype textSize = 5 * 1024 * 1024;

QString prose() {
    const QString sentence = u"Договорились встретиться в субботу у входа в парк, если не будет дождя. "_s;
    return sentence.repeated(textSize / sentence.size() + 1).left(textSize);
}

QString withoutSpaces() {
    const QString run = u"QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo0NTY3ODkrLw=="_s;
    return run.repeated(textSize / run.size() + 1).left(textSize);
}

// Seconds from the click until the reader of `text` is painted.
double openReader(const QString& text) {
    QWidget window;
    auto* view = new OutsideTextLabel(u"messageText"_s, &window);
    view->setFullText(text);
    view->setGeometry(0, 0, 600, view->heightForWidth(600));
    window.resize(620, view->height() + 20);
    window.show();
    QApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    view->findChild<QPushButton*>(u"showWholeText"_s)->click();
    auto* reader = window.findChild<QWidget*>(u"outsideTextReader"_s);
    QApplication::processEvents();
    reader->repaint();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    reader->close();
    QApplication::processEvents();
    return seconds;
}

void ReaderOpen(benchmark::State& state) {
    const QString texts[] = {prose(), withoutSpaces()};
    double best[2] = {1e9, 1e9};
    for (auto _ : state) {
        for (int i = 0; i < 2; ++i)
            best[i] = std::min(best[i], openReader(texts[i]));
    }
    state.counters["prose_ms"] = best[0] * 1e3;
    state.counters["no_spaces_ms"] = best[1] * 1e3;
    if (best[1] > 2 * best[0])
        state.SkipWithError(u"without spaces %1 ms, over twice the prose's %2 ms"_s.arg(best[1] * 1e3)
                                .arg(best[0] * 1e3)
                                .toStdString()
                                .c_str());
}
BENCHMARK(ReaderOpen)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
