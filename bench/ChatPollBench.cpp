// The open chat's poll: `loadMessages` of 100 cached messages with a 50,000-entry payload cache, through
// the store against the same GET on the bare transport plus one JSON parse and a durable write of the
// vault's size. Goal: at most 1.5×. The two take turns, so both meet the machine in the same state.
#include "AtomicFile.h"
#include "ChatBenchStore.h"
#include "TakeTurns.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <benchmark/benchmark.h>

namespace {

constexpr int shownMessages = 100;
constexpr int historyEntries = 50000;

struct PollBench : ChatBenchStore {
    PollBench() {
        // Signed in once (a device to write to), then the cache filled up to 50,000 entries of other
        // chats beside the 100 shown.
        QCoro::waitFor(makeStore()->ensure());
        for (int i = 0; i < shownMessages; ++i)
            anna.say(room, QJsonObject{{"type", "text"}, {"text", QStringLiteral("message %1").arg(i)}});
        ChatDeviceState state = QCoro::waitFor(vault().load(owner()));
        for (int i = 0; state.history.size() < historyEntries - shownMessages; ++i)
            state.history.insert(QStringLiteral("%1:%2").arg(1000 + i / 100).arg(i),
                                 QByteArrayLiteral("{\"type\":\"text\",\"text\":\"an earlier message\"}"));
        QCoro::waitFor(vault().save(owner(), state));
        chatStore = openStore();
    }
    std::unique_ptr<NativeChatStore> chatStore;
};

void BM_PollAgainstBareGet(benchmark::State& state) {
    PollBench b;
    const HttpRequest request = b.bare(QStringLiteral("/api/chats/%1/messages?limit=100").arg(b.room));
    const QByteArray vaultBytes(b.vaultSize(), 'v');
    const QString target = b.vaultDir.filePath(QStringLiteral("bare.bin"));
    QJsonDocument parsed;
    bool written = false;
    const TimedStep bareStep{[&] {
                                 const HttpResult reply = QCoro::waitFor(b.transport.send(request));
                                 parsed = QJsonDocument::fromJson(reply.body);
                                 written = AtomicFile::write(target, vaultBytes, 0600);
                             },
                             [&] {
                                 return written &&
                                        parsed.object().value(QStringLiteral("messages")).toArray().size() ==
                                            shownMessages;
                             },
                             "bare poll failed"};
    const TimedStep poll{
        [&] { QCoro::waitFor(b.chatStore->poll()); },
        [&] { return b.chatStore->messages().size() == shownMessages && b.chatStore->note().isEmpty(); },
        "poll failed"};
    takeTurns(state, bareStep, poll);
    state.counters["history"] = double(QCoro::waitFor(b.vault().load(b.owner())).history.size());
}
BENCHMARK(BM_PollAgainstBareGet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace
