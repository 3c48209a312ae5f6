// The AI chat's view over a conversation of 5,000 messages with answers of several paragraphs, against a
// word-wrapping QListView over the same texts: opening it, appending an answer and showing the bottom,
// and one keystroke in the composer; and a chat of one answer of 65,536 characters, shown whole, opened
// and resized. Goals: opening and appending at most 2× the bare view, a keystroke under 4 ms; the long
// answer opens in under 100 ms and takes a resize in under 50 ms.
#include "HubViewHarness.h"
#include "Look.h"
#include "NativeAIView.h"
#include "RowListView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <benchmark/benchmark.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int messageCount = 5'000;
const QSize size(1080, 700);

QString answer(int i) {
    return u"Ответ %1. Начните с маршрута: выберите два-три места, до которых легко добраться, и "
           "проверьте, как между ними ходит транспорт.\n\nПотом прикиньте бюджет на дорогу, жильё и еду, "
           "оставьте запас на непредвиденное и купите билеты заранее.\n\nИ проверьте прогноз погоды "
           "накануне выезда: от него зависит, что взять с собой."_s.arg(i);
}

QList<NativeAIStore::Message> conversation(int count) {
    QList<NativeAIStore::Message> messages;
    messages.reserve(count);
    for (int i = 0; i < count; ++i)
        messages.append({QUuid::createUuid(),
                         i % 2 ? answer(i) : u"Вопрос %1: как лучше спланировать поездку?"_s.arg(i),
                         i % 2 == 1});
    return messages;
}

QStringList texts(const QList<NativeAIStore::Message>& messages) {
    QStringList list;
    list.reserve(messages.size());
    for (const NativeAIStore::Message& message : messages)
        list << message.text;
    return list;
}

void settle(QWidget& view) {
    for (int turn = 0; turn < 3; ++turn)
        QApplication::processEvents();
    view.repaint();
}

std::unique_ptr<QListView> bareView(QStringListModel& model) {
    auto view = std::make_unique<QListView>();
    view->setWordWrap(true);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setModel(&model);
    view->resize(size);
    return view;
}

// A signed-in model's chat store and the window's services for its view.
struct Rig : SignedInHub {
    NativeAIStore chat{h.model};
};

void BareListOpen(benchmark::State& state) {
    const QStringList list = texts(conversation(messageCount));
    for (auto _ : state) {
        QStringListModel model(list);
        auto view = bareView(model);
        view->show();
        view->scrollToBottom();
        settle(*view);
    }
}
BENCHMARK(BareListOpen)->Unit(benchmark::kMillisecond);

// The messages arrive in a shown view, as an opened chat's do.
void AIChatOpen(benchmark::State& state) {
    Rig rig;
    const QList<NativeAIStore::Message> messages = conversation(messageCount);
    for (auto _ : state) {
        rig.chat.messages.set({});
        NativeAIView view(rig.chat, rig.views.services);
        view.resize(size);
        view.show();
        settle(view);
        rig.chat.messages.set(messages);
        settle(view);
    }
}
BENCHMARK(AIChatOpen)->Unit(benchmark::kMillisecond);

void BareListAppendToBottom(benchmark::State& state) {
    const QList<NativeAIStore::Message> messages = conversation(messageCount);
    QStringListModel model(texts(messages));
    auto view = bareView(model);
    view->show();
    view->scrollToBottom();
    settle(*view);
    int i = 0;
    for (auto _ : state) {
        const int row = model.rowCount();
        model.insertRows(row, 2);
        model.setData(model.index(row), u"Вопрос вдогонку %1"_s.arg(i));
        model.setData(model.index(row + 1), answer(i++));
        view->scrollToBottom();
        settle(*view);
    }
}
BENCHMARK(BareListAppendToBottom)->Unit(benchmark::kMillisecond);

void AIChatAppendToBottom(benchmark::State& state) {
    Rig rig;
    rig.chat.messages.set(conversation(messageCount));
    NativeAIView view(rig.chat, rig.views.services);
    view.resize(size);
    view.show();
    settle(view);
    int i = 0;
    for (auto _ : state) {
        QList<NativeAIStore::Message> messages = rig.chat.messages();
        messages.append({QUuid::createUuid(), u"Вопрос вдогонку %1"_s.arg(i), true});
        messages.append({QUuid::createUuid(), answer(i++), false});
        rig.chat.messages.set(messages);
        settle(view);
    }
    const QScrollBar* bar = view.findChild<RowListView*>(u"aiMessages"_s)->verticalScrollBar();
    if (bar->value() != bar->maximum())
        state.SkipWithError("the view is not at the bottom");
}
BENCHMARK(AIChatAppendToBottom)->Unit(benchmark::kMillisecond);

// A key typed into the composer until the view has drawn what follows from it: the redraw's turn, and
// the field painted again (the rest of the window is not dirty).
void AIChatKeystroke(benchmark::State& state) {
    Rig rig;
    rig.chat.messages.set(conversation(int(state.range(0))));
    NativeAIView view(rig.chat, rig.views.services);
    view.resize(size);
    view.show();
    settle(view);
    QWidget* draft = view.findChild<QWidget*>(u"aiDraft"_s);
    draft->setFocus();
    for (auto _ : state) {
        if (rig.chat.draft().size() > 200)
            rig.chat.draft.set({});
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, u"ж"_s);
        QApplication::sendEvent(draft, &press);
        settle(*draft);
    }
    if (rig.chat.draft().isEmpty())
        state.SkipWithError("the keys never reached the draft");
}
BENCHMARK(AIChatKeystroke)->Arg(0)->Arg(messageCount)->Unit(benchmark::kMicrosecond);

// A question and an answer of 65,536 characters of prose, the longest a bubble shows whole.
QList<NativeAIStore::Message> wholeAnswer() {
    QString text;
    for (int i = 1; text.size() < 65'536; ++i)
        text += answer(i) + u"\n\n"_s;
    text.truncate(65'536);
    return {{QUuid::createUuid(), u"Расскажи подробно"_s, true}, {QUuid::createUuid(), text, false}};
}

// The answer arrives in a shown view, as an opened chat's does; a new view each time, so nothing of the
// last one's layout is kept.
void WholeAnswerOpen(benchmark::State& state) {
    Rig rig;
    const QList<NativeAIStore::Message> messages = wholeAnswer();
    for (auto _ : state) {
        state.PauseTiming();
        rig.chat.messages.set({});
        auto view = std::make_unique<NativeAIView>(rig.chat, rig.views.services);
        view->resize(size);
        view->show();
        settle(*view);
        state.ResumeTiming();
        rig.chat.messages.set(messages);
        settle(*view);
    }
}
BENCHMARK(WholeAnswerOpen)->Unit(benchmark::kMillisecond)->Iterations(10);

// The window one size and another in turn, each drawn.
void WholeAnswerResize(benchmark::State& state) {
    Rig rig;
    rig.chat.messages.set(wholeAnswer());
    NativeAIView view(rig.chat, rig.views.services);
    view.resize(size);
    view.show();
    settle(view);
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        view.resize(wide ? size + QSize(160, 80) : size);
        settle(view);
    }
}
BENCHMARK(WholeAnswerResize)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
