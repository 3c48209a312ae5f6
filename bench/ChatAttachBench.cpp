// `attach` of a 20 MiB file to the loopback fake chat server through the store (read, encrypt, upload,
// the file message, the reload) against a bare upload of the same size. Goal: at most 1.3×. The two take
// turns, so both meet the fake server in the same state (it keeps every upload).
#include "ChatBenchStore.h"
#include "TakeTurns.h"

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
    HttpResult reply;
    qsizetype sent = 0;
    const TimedStep upload{[&] { reply = QCoro::waitFor(b.transport.send(request)); },
                           [&] { return reply.status == 200; }, "bare upload failed"};
    const TimedStep attach{[&] {
                               sent = b.chat.files().size();
                               b.files.fileAnswers = {QStringList{b.path}};
                               QCoro::waitFor(b.chatStore->attach());
                           },
                           [&] { return b.chat.files().size() == sent + 1 && b.chatStore->note().isEmpty(); },
                           "attach failed"};
    takeTurns(state, upload, attach, std::chrono::milliseconds(50));
}
BENCHMARK(BM_AttachAgainstBareUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(16);

} // namespace
