// The cabinet's support page over a thread of 1,000 messages. A keystroke in the reply field, with the
// redraw it brings, against the bare presenter call over the same store: at most 2× and under 8 ms, so
// typing never lags. The first showing of the thread against a QListView over the same 1,000 texts: at
// most 3×.
#include "ModelHarness.h"
#include "NativeAccountStore.h"
#include "SupportPage.h"
#include "SupportRoutes.h"

#include <QApplication>
#include <QJsonArray>
#include <QKeyEvent>
#include <QListView>
#include <QStringListModel>
#include <benchmark/benchmark.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int messageCount = 1000;
constexpr int replyLength = 200;
const QSize size(800, 640);

QString body(int i) {
    return u"Сообщение %1: после обновления VPN подключается через раз, на мобильном всё работает."_s.arg(i);
}

QList<NativeAccountStore::Item> thread() {
    QList<NativeAccountStore::Item> messages;
    messages.reserve(messageCount);
    for (int i = 1; i <= messageCount; ++i) {
        const QJsonArray files = i % 10 == 0 ? QJsonArray{QJsonObject{{"name", "screen.png"}}} : QJsonArray{};
        messages.append({i, QJsonObject{{"id", i},
                                        {"direction", i % 2 ? u"in"_s : u"out"_s},
                                        {"body", body(i)},
                                        {"files", files}}});
    }
    return messages;
}

// A store holding the open ticket's 1,000 messages, with an older page still to come.
struct ThreadStore {
    ThreadStore() {
        store.supportMessages.set(thread());
        store.supportTitle.set(u"Не подключается в Ростелекоме"_s);
        store.supportBefore.set(3);
        store.supportTicket.set(1042);
        store.section.set(u"support"_s);
        QCoreApplication::processEvents();
    }
    ModelHarness h;
    NativeAccountStore store{h.model};
};

void show(QWidget& view) {
    view.resize(size);
    view.show();
    QApplication::processEvents();
    view.repaint();
}

void BareSupportPresenter(benchmark::State& state) {
    ThreadStore thread;
    for (auto _ : state)
        benchmark::DoNotOptimize(SupportRoutes::page(SupportRoutes::inputOf(thread.store)));
}
BENCHMARK(BareSupportPresenter)->Unit(benchmark::kMillisecond);

void KeystrokeInTheReply(benchmark::State& state) {
    ThreadStore thread;
    SupportPage page(thread.store);
    show(page);
    QWidget* reply = page.findChild<QWidget*>(u"supportReply"_s);
    reply->setFocus();
    int typed = 0;
    for (auto _ : state) {
        // A reply of a few lines, begun again and again: a field holding thousands of letters in one
        // paragraph would measure the text layout, not the page.
        if (++typed % replyLength == 0) {
            state.PauseTiming();
            thread.store.replyDraft.set({});
            page.present();
            QApplication::processEvents();
            state.ResumeTiming();
        }
        // The key as the window hands it on; the field writes the store's draft.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, u"a"_s);
        QApplication::sendEvent(reply, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, u"a"_s);
        QApplication::sendEvent(reply, &release);
        QApplication::processEvents();
        page.present();
    }
}
BENCHMARK(KeystrokeInTheReply)->Unit(benchmark::kMillisecond);

void BareListFirstShow(benchmark::State& state) {
    QStringList texts;
    for (int i = 1; i <= messageCount; ++i)
        texts << body(i);
    for (auto _ : state) {
        QStringListModel model(texts);
        QListView view;
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.setModel(&model);
        show(view);
    }
}
BENCHMARK(BareListFirstShow)->Unit(benchmark::kMillisecond);

// The page made over the open thread and shown, as the cabinet does when the support section is chosen.
void ThreadFirstShow(benchmark::State& state) {
    ThreadStore thread;
    for (auto _ : state) {
        SupportPage page(thread.store);
        show(page);
    }
}
BENCHMARK(ThreadFirstShow)->Unit(benchmark::kMillisecond);

} // namespace
