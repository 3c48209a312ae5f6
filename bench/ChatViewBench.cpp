// The chat screen showing a chat of 5,000 messages (the server may send more than the store asks for),
// against a word-wrapping bare QListView over the same texts: opening the chat, scrolling it top to
// bottom a page at a time, and one keystroke in the message composer with the redraw it causes; and a
// chat of one 1 MiB message, and one of a 65,536-character message shown whole, each opened and resized.
// Goals: opening and scrolling at most 2× the bare view; a keystroke under 4 ms; each long message
// opens in under 100 ms and takes a resize in under 50 ms.
#include "ChatBenchStore.h"
#include "ChatMessengerPane.h"
#include "CloudSummary.h"
#include "CloudSync.h"
#include "FittedTextEdit.h"
#include "HubViewServices.h"
#include "NativeChatView.h"
#include "RowListView.h"
#include "ShellDispatcher.h"
#include "SoftwareUpdater.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QKeyEvent>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int messageCount = 5000;
const QSize size(1080, 700);

QStringList texts() {
    QStringList list;
    for (int i = 0; i < messageCount; ++i)
        list << (i % 3 == 0
                     ? u"Сообщение %1: короткое"_s
                     : u"Сообщение %1 — подлиннее, чтобы строка переносилась: договорились встретиться "
                       u"в субботу у входа в парк, если не будет дождя, а потом пойти в кино."_s)
                    .arg(i);
    return list;
}

QList<ChatRow> rows(const QStringList& list) {
    QList<ChatRow> made;
    for (int i = 0; i < list.size(); ++i)
        made.append({i + 1,
                     {{"message", QJsonObject{{"id", i + 1}, {"sender", i % 2 ? 501 : 502}}},
                      {"payload", QJsonObject{{"type", "text"}, {"text", list.at(i)}}}}});
    return made;
}

class NoUpdater final : public SoftwareUpdater {
public:
    void start() override {}
    void checkForUpdates() override {}
};

// The whole screen on the messages tab over a signed-in store, the chat not open yet.
struct Screen : ChatBenchStore {
    Screen() {
        chatStore = openStore();
        chatStore->selectedChat.set(0);
        chatStore->messages.set({});
        view = std::make_unique<NativeChatView>(*chatStore,
                                                HubViewServices{model, seams.dialogs, seams.scheduler,
                                                                seams.pasteboard, seams.urls, files, cloud,
                                                                sync, dispatcher, cloudStore, std::nullopt,
                                                                AIServices{seams.urls, files, seams.dialogs}},
                                                false);
        view->resize(size);
        view->show();
        settle();
    }
    static void settle() {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    void open(const QList<ChatRow>& shown) {
        chatStore->selectedChat.set(room);
        chatStore->messages.set(shown);
        settle();
        view->repaint();
    }
    void close() {
        chatStore->selectedChat.set(0);
        chatStore->messages.set({});
        settle();
    }
    RowListView& list() const { return view->messenger().messageList(); }

    QTemporaryDir previews;
    CloudSummary cloud{CloudSummaryServices{cookies, transport, clock}};
    CloudSync sync{CloudSyncServices{defaults, cookies, transport, clock, seams.scheduler, seams.urls}};
    NoUpdater updater;
    ShellDispatcher dispatcher{
        ShellDispatcher::Targets{model, sync, cloud, updater, seams.urls, files, [] {}, [] {}}};
    CloudStoreServices cloudStore{noTunnel.tunnel,  cookies,       clock, seams.urls,
                                  seams.pasteboard, seams.dialogs, files, previews.path()};
    std::unique_ptr<NativeChatStore> chatStore;
    std::unique_ptr<NativeChatView> view;
};

std::unique_ptr<QListView> bareView(QStringListModel& model) {
    auto view = std::make_unique<QListView>();
    view->setWordWrap(true);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setModel(&model);
    view->resize(size.width() - 215, size.height());
    view->show();
    return view;
}

void BareListOpen(benchmark::State& state) {
    const QStringList list = texts();
    QStringListModel model;
    auto view = bareView(model);
    for (auto _ : state) {
        model.setStringList(list);
        QApplication::processEvents();
        view->repaint();
        state.PauseTiming();
        model.setStringList({});
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BareListOpen)->Unit(benchmark::kMillisecond)->Iterations(10);

// Opens the chat holding `shown` and, untimed, closes it again.
void openEach(benchmark::State& state, const QList<ChatRow>& shown) {
    Screen screen;
    for (auto _ : state) {
        screen.open(shown);
        state.PauseTiming();
        screen.close();
        state.ResumeTiming();
    }
}

void ChatOpen(benchmark::State& state) {
    openEach(state, rows(texts()));
}
BENCHMARK(ChatOpen)->Unit(benchmark::kMillisecond)->Iterations(10);

template <class View>
int pageThrough(View& view) {
    QScrollBar* bar = view.verticalScrollBar();
    int pages = 0;
    bar->setValue(0);
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + bar->pageStep());
        QApplication::processEvents();
        view.viewport()->repaint();
        ++pages;
    }
    return pages;
}

void BareListScrollThrough(benchmark::State& state) {
    QStringListModel model;
    model.setStringList(texts());
    auto view = bareView(model);
    QApplication::processEvents();
    int pages = 0;
    for (auto _ : state)
        pages = pageThrough(*view);
    state.counters["pages"] = pages;
}
BENCHMARK(BareListScrollThrough)->Unit(benchmark::kMillisecond)->Iterations(3);

void ChatScrollThrough(benchmark::State& state) {
    Screen screen;
    screen.open(rows(texts()));
    int pages = 0;
    for (auto _ : state)
        pages = pageThrough(screen.list());
    state.counters["pages"] = pages;
}
BENCHMARK(ChatScrollThrough)->Unit(benchmark::kMillisecond)->Iterations(3);

// One key typed into the composer, through the store's draft and the screen's redraw, with the messages
// of the chat shown.
void ComposerKeystroke(benchmark::State& state) {
    Screen screen;
    screen.open(rows(texts().first(int(state.range(0)))));
    auto* field = screen.view->findChild<FittedTextEdit*>(u"chatMessageDraft"_s);
    field->setFocus();
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, u"a"_s);
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, u"a"_s);
        QApplication::sendEvent(field, &release);
        Screen::settle();
        state.PauseTiming();
        if (field->toPlainText().size() > 200) {
            field->clear();
            Screen::settle();
        }
        state.ResumeTiming();
    }
    state.counters["draft"] = double(screen.chatStore->messageDraft().size());
}
// Also beside an empty chat, for what the composer and the window cost alone.
BENCHMARK(ComposerKeystroke)->Arg(0)->Arg(messageCount)->Unit(benchmark::kMillisecond)->Iterations(200);

// One message of 1 MiB of words, as a peer may send.
QList<ChatRow> longMessage() {
    return rows({u"Очень длинное сообщение "_s.repeated(1024 * 1024 / 24)});
}

void LongMessageOpen(benchmark::State& state) {
    openEach(state, longMessage());
}
BENCHMARK(LongMessageOpen)->Unit(benchmark::kMillisecond)->Iterations(10);

// The window showing `shown` one size and another in turn, each drawn.
void resizeEach(benchmark::State& state, const QList<ChatRow>& shown) {
    Screen screen;
    screen.open(shown);
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        screen.view->resize(wide ? size + QSize(160, 80) : size);
        Screen::settle();
        screen.view->repaint();
    }
}

void LongMessageResize(benchmark::State& state) {
    resizeEach(state, longMessage());
}
BENCHMARK(LongMessageResize)->Unit(benchmark::kMillisecond)->Iterations(20);

// One message of 65,536 characters of prose in paragraphs, the longest a bubble shows whole; another
// text for each `round`, so that no layout of an earlier one is kept.
QList<ChatRow> wholeMessage(int round = 0) {
    QString text = u"%1. "_s.arg(round);
    for (int i = 1; text.size() < 65'536; ++i)
        text +=
            u"Предложение %1: договорились встретиться в субботу у входа в парк, если не будет дождя. "_s.arg(
                i) +
            (i % 6 == 0 ? u"\n\n"_s : QString());
    text.truncate(65'536);
    return rows({text});
}

void WholeMessageOpen(benchmark::State& state) {
    Screen screen;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QList<ChatRow> shown = wholeMessage(++round);
        state.ResumeTiming();
        screen.open(shown);
        state.PauseTiming();
        screen.close();
        state.ResumeTiming();
    }
}
BENCHMARK(WholeMessageOpen)->Unit(benchmark::kMillisecond)->Iterations(10);

void WholeMessageResize(benchmark::State& state) {
    resizeEach(state, wholeMessage());
}
BENCHMARK(WholeMessageResize)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
