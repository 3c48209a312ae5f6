#include "HttpTransport.h"
#include "ResidentMemory.h"
#include "StreamingHttpServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Under AddressSanitizer freed memory is reused at once rather than held back, so resident memory shows
// what the transport holds. Options given at run time still apply on top.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
}

// A peer sending faster than the file is written must wait for it, not pile the body up in memory.
TEST(HttpTransportMemoryTest, AFileDownloadHoldsLittleInMemory) {
    constexpr qint64 size = 160'000'000;
    StreamingHttpServer server(u"/package"_s, size);
    QTemporaryDir folder;
    HttpTransport transport;
    HttpRequest request;
    request.url = QUrl(server.origin() + u"/package"_s);
    request.downloadToFile = true;
    request.downloadFolder = folder.path();

    HttpResult result;
    const qint64 growth = ResidentMemory::growthDuring(
        [&] { result = transport.sendAndWait(request, std::chrono::seconds(120)); });
    ASSERT_TRUE(result.isSuccess()) << netErrorName(result.error).toStdString();
    EXPECT_EQ(QFile(result.file).size(), size);
    EXPECT_LT(growth, 40'000'000) << "peak resident memory rose by " << growth << " bytes";
}
