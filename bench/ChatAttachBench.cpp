// `attach` of a 20 MiB file to the loopback fake chat server through the store (read, encrypt, upload,
// the file message, the reload) against a bare upload of the same size. Goal: at most 1.3×. The two take
// turns, so both meet the fake server in the same state (it keeps every upload).
#include "ChatBenchStore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype fileSize = 20971520;

struct AttachBench : ChatBenchStore {
    AttachBench() {
        bytes.resize(fileSize);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(bytes.data()), fileSize / 4);
        QFile file(folder.filePath(QStringLiteral("film.bin")));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        path = file.fileName();
        chatStore = openStore();
    }
    QTemporaryDir folder;
    QByteArray bytes;
    QString path;
    std::unique_ptr<NativeChatStore> chatStore;
};

void BM_AttachAgainstBareUpload(benchmark::State& state) {
    AttachBench b;
    HttpRequest request = b.bare(QStringLiteral("/api/files"), "POST");
    request.setHeader("Content-Type", "application/octet-stream");
    request.body = b.bytes;
    std::int64_t bare = 0;
    std::int64_t through = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const HttpResult reply = QCoro::waitFor(b.transport.send(request));
        bare += timer.nsecsElapsed();
        if (reply.status != 200)
            state.SkipWithError("bare upload failed");

        const qsizetype sent = b.chat.files().size();
        b.files.fileAnswers = {QStringList{b.path}};
        timer.restart();
        QCoro::waitFor(b.chatStore->attach());
        through += timer.nsecsElapsed();
        if (b.chat.files().size() != sent + 1 || !b.chatStore->note().isEmpty())
            state.SkipWithError("attach failed");
    }
    const double runs = double(state.iterations());
    state.counters["bare_ms"] = double(bare) / 1e6 / runs;
    state.counters["store_ms"] = double(through) / 1e6 / runs;
    state.counters["vs_bare"] = double(through) / double(std::max<std::int64_t>(bare, 1));
}
BENCHMARK(BM_AttachAgainstBareUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

} // namespace
