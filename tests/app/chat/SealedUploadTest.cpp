#include "SealedUpload.h"

#include "FakeHttpServer.h"
#include "HttpTransport.h"
#include "NativeChatCrypto.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

using namespace Qt::StringLiterals;
using Outcome = SealedUpload::Outcome;

namespace {

class SealedUploadTest : public ::testing::Test {
protected:
    QString write(qsizetype size) {
        QByteArray bytes(size, Qt::Uninitialized);
        QRandomGenerator(11).fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
        QFile file(folder.filePath(u"file.bin"_s));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == size);
        return file.fileName();
    }
    QByteArray contents(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Everything a body gives until it has nothing more, and whether its last read failed.
    static std::pair<QByteArray, bool> drain(QIODevice& body) {
        QByteArray given;
        char piece[7000];
        for (;;) {
            const qint64 n = body.read(piece, sizeof piece);
            if (n <= 0)
                return {given, n < 0};
            given.append(piece, n);
        }
    }

    QTemporaryDir folder;
    const QByteArray key = NativeChatCrypto::randomBytes(32);
    const QByteArray nonce = NativeChatCrypto::randomBytes(12);
};

// Only a file read whole, at the size it was said to have, ever gives the tag: a body of a changed,
// missing or abandoned file stops short and fails, so no request can end as if it were complete.
TEST_F(SealedUploadTest, OnlyAFileOfItsSizeGivesAWholeBody) {
    const qsizetype size = 600 * 1024; // more than one piece
    const struct {
        const char* name;
        qsizetype actual; // bytes in the file; -1: no file
        bool cancelled;
        Outcome outcome;
        qsizetype given; // ciphertext a body gives before it fails
    } cases[] = {
        {"as large as said", size, false, Outcome::Sealed, size + 16},
        {"shorter", size - 1, false, Outcome::SizeChanged, size - 1},
        {"longer", size + 1, false, Outcome::SizeChanged, size},
        {"missing", -1, false, Outcome::Failed, 0},
        {"abandoned", size, true, Outcome::Cancelled, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(folder.filePath(u"file.bin"_s));
        const QString path = c.actual < 0 ? folder.filePath(u"file.bin"_s) : write(c.actual);
        const std::shared_ptr<SealedUpload> upload = SealedUpload::make(path, size, key, nonce);
        if (c.cancelled)
            upload->cancel();
        EXPECT_EQ(upload->seal(), c.outcome);
        EXPECT_EQ(upload->error().isEmpty(), c.outcome != Outcome::Failed);

        const std::unique_ptr<QIODevice> body = upload->openBody();
        ASSERT_TRUE(body->open(QIODevice::ReadOnly));
        EXPECT_EQ(body->size(), size + 16);
        const auto [given, failed] = drain(*body);
        EXPECT_EQ(given.size(), c.given);
        EXPECT_EQ(failed, c.outcome != Outcome::Sealed);
        const QByteArray expected = NativeChatCrypto::encrypt(key, nonce, contents(path).left(size));
        EXPECT_EQ(given, expected.left(c.given));
    }
}

// The request starts before anything is sealed: the body gives nothing, the network waits, and the
// sealing on another thread wakes it until the server has the whole ciphertext. A resend after a 307
// reads the same bytes again.
TEST_F(SealedUploadTest, AnUploadStartedBeforeTheSealingWaitsForIt) {
    FakeHttpServer server;
    server.route(u"/files"_s, [](const FakeRequest&) { return FakeResponse::text("stored"); });
    server.route(u"/moved"_s, FakeResponse::redirect("/files", 307));
    HttpTransport transport;
    const QString path = write(3 * 1024 * 1024 + 5);
    const std::shared_ptr<SealedUpload> upload = SealedUpload::make(path, 3 * 1024 * 1024 + 5, key, nonce);

    HttpRequest request;
    request.url = server.url(u"/moved"_s);
    request.method = "POST";
    request.redirectPolicy = HttpTransport::followSecure();
    request.idleTimeout = std::chrono::seconds(10);
    request.uploadDevice = [upload] { return upload->openBody(); };
    QCoro::Task<HttpResult> sending = transport.send(request);
    QTest::qWait(50); // the first attempt is asking for its body by now
    EXPECT_TRUE(server.requests(u"/moved"_s).isEmpty());

    QFuture<Outcome> sealing = QtConcurrent::run([upload] { return upload->seal(); });
    const HttpResult result = QCoro::waitFor(std::move(sending));
    EXPECT_EQ(sealing.result(), Outcome::Sealed);
    EXPECT_EQ(result.error, NetError::None) << result.errorDetail.toStdString();
    EXPECT_EQ(result.body, "stored");
    const QList<FakeRequest> stored = server.requests(u"/files"_s);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].body, NativeChatCrypto::encrypt(key, nonce, contents(path)));
}

// A body waiting for the sealing learns of its failure: the request ends at once with the network's
// error instead of waiting out its idle time.
TEST_F(SealedUploadTest, AFailedSealingEndsAWaitingRequest) {
    FakeHttpServer server;
    server.route(u"/files"_s, [](const FakeRequest&) { return FakeResponse::text("stored"); });
    HttpTransport transport;
    const QString path = write(1000);
    const std::shared_ptr<SealedUpload> upload = SealedUpload::make(path, 2000, key, nonce);

    HttpRequest request;
    request.url = server.url(u"/files"_s);
    request.method = "POST";
    request.idleTimeout = std::chrono::seconds(30);
    request.uploadDevice = [upload] { return upload->openBody(); };
    QCoro::Task<HttpResult> sending = transport.send(request);
    QTest::qWait(50);
    EXPECT_EQ(upload->seal(), Outcome::SizeChanged);
    QElapsedTimer clock;
    clock.start();
    const HttpResult result = QCoro::waitFor(std::move(sending));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(server.requests(u"/files"_s).isEmpty());
}

} // namespace
