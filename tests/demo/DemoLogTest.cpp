// The demo portal's request log: each line names the request as sent and the status it got, whatever
// escapes the address holds.
#include "DemoLog.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Checks the log's line builder against a table: each row holds a request, its reply and the exact
// line expected. The test loops over the rows, builds a request from the method and address, and
// compares the result whole.
struct Case {
    const char* what;
    QByteArray method;
    QString url;
    FakeResponse reply;
    // When false, the expected line ends in "no route" after the status, as in "404 no route".
    bool routed;
    QString line;
};

FakeResponse page(const QByteArray& title) {
    FakeResponse reply = FakeResponse::text("<html><title>" + title + "</title></html>");
    reply.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    return reply;
}

TEST(DemoLogTest, OneLineARequestWithItsRealStatus) {
    // Escapes such as %2F and %20 look like QString::arg place markers, so they must come through
    // unchanged.
    const QString file = u"http://127.0.0.1:9/api/files/%2F%D0%94%2Fa%201.txt"_s;
    const Case cases[] = {
        {"plain path", "GET", u"http://127.0.0.1:9/api/x?a=1"_s, FakeResponse::text("ok"), true,
         u"request GET http://127.0.0.1:9/api/x?a=1 200"_s},
        {"escaped slashes, answered", "GET", file, FakeResponse::text("ok"), true,
         u"request GET "_s + file + u" 200"_s},
        {"escaped slashes, no route", "POST", file, FakeResponse::text("", 404), false,
         u"request POST "_s + file + u" 404 no route"_s},
        {"an escaped percent sign before digits", "GET", u"http://127.0.0.1:9/s?q=%251%2533"_s,
         FakeResponse::text("", 500), true, u"request GET http://127.0.0.1:9/s?q=%251%2533 500"_s},
        {"a page", "GET", u"http://127.0.0.1:9/privacy%2Fru"_s, page("Оферта %1"), true,
         u"request GET http://127.0.0.1:9/privacy%2Fru 200 page \"Оферта %1\""_s},
    };
    for (const Case& c : cases) {
        FakeRequest request;
        request.method = c.method;
        request.url = QUrl(c.url);
        // Compared as std::string so a failure prints readable text; the row's name tells which
        // case broke.
        EXPECT_EQ(DemoLog::line(request, c.reply, c.routed).toStdString(), c.line.toStdString()) << c.what;
    }
}

} // namespace
