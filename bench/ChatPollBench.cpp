// The open chat's poll: `loadMessages` of 100 cached messages with a 50,000-entry payload cache, through
// the store against the same GET on the bare transport plus one JSON parse and a durable write of the
// vault's size. Goal: at most 1.5×. The two take turns, so both meet the machine in the same state.
#include "AtomicFile.h"
#include "ChatBenchStore.h"

#include <QElapsedTimer>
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
    std::int64_t bare = 0;
    std::int64_t through = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const HttpResult reply = QCoro::waitFor(b.transport.send(request));
        const QJsonDocument parsed = QJsonDocument::fromJson(reply.body);
        const bool written = AtomicFile::write(target, vaultBytes, 0600);
        bare += timer.nsecsElapsed();
        if (parsed.object().value(QStringLiteral("messages")).toArray().size() != shownMessages || !written)
            state.SkipWithError("bare poll failed");

        timer.restart();
        QCoro::waitFor(b.chatStore->poll());
        through += timer.nsecsElapsed();
        if (b.chatStore->messages().size() != shownMessages || !b.chatStore->note().isEmpty())
            state.SkipWithError("poll failed");
    }
    const double runs = double(state.iterations());
    state.counters["bare_ms"] = double(bare) / 1e6 / runs;
    state.counters["store_ms"] = double(through) / 1e6 / runs;
    state.counters["vs_bare"] = double(through) / double(std::max<std::int64_t>(bare, 1));
    state.counters["history"] = double(QCoro::waitFor(b.vault().load(b.owner())).history.size());
}
BENCHMARK(BM_PollAgainstBareGet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace
