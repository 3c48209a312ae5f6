/*
 * Checks what OriginFile::load makes of a JSON file that sets the application's addresses: no file
 * at all, a full loopback file, and files refused for one reason each. An outcome here carries
 * origins, an error, or neither when the file is absent. The fixture writes a body to a path in
 * its own temporary directory; loopbackFile() gives the accepted contents and with() changes one
 * member of them, so a refusal can be traced to that change.
 */
#include "OriginFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A file naming every address on loopback.
QJsonObject loopbackFile() {
    return {{"portal", "http://127.0.0.1:4100"},
            {"chat", "http://127.0.0.1:4101"},
            {"oldPortalHost", "localhost"},
            {"vpnServerHost", "127.0.0.1"},
            {"connectivityCheck", "http://127.0.0.1:4100/generate_204"},
            {"searchCheck", "http://[::1]:4100/"},
            {"botApiCheck", "http://127.0.0.1:4100/bot/"}};
}

QJsonObject with(const QString& key, const QJsonValue& value) {
    QJsonObject file = loopbackFile();
    // Undefined takes the key out, which makes the missing-member case. A key the file does not
    // have is added, as with "relay".
    if (value.isUndefined())
        file.remove(key);
    else
        file.insert(key, value);
    return file;
}

class OriginFileTest : public ::testing::Test {
protected:
    // `file` closes as it goes out of scope, so the body is written out before the caller hands
    // the path to load().
    QString write(const QByteArray& body) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(body);
        return path;
    }
    QTemporaryDir dir;
    // Built from `dir`, so it must stay declared after it. Nothing exists at this path until
    // write() runs.
    QString path = dir.filePath(u"origins.json"_s);
};

} // namespace

TEST_F(OriginFileTest, AbsentFileKeepsTheBuiltInOrigins) {
    const OriginFile::Outcome outcome = OriginFile::load(path);
    EXPECT_FALSE(outcome.origins);
    EXPECT_TRUE(outcome.error.isEmpty());
}

TEST_F(OriginFileTest, LoopbackFileSetsEveryAddress) {
    const OriginFile::Outcome outcome = OriginFile::load(write(QJsonDocument(loopbackFile()).toJson()));
    ASSERT_TRUE(outcome.origins) << outcome.error.toStdString();
    EXPECT_TRUE(outcome.error.isEmpty());
    const ServiceOrigins& o = *outcome.origins;
    EXPECT_EQ(o.portal, QUrl(u"http://127.0.0.1:4100"_s));
    EXPECT_EQ(o.chat, QUrl(u"http://127.0.0.1:4101"_s));
    EXPECT_EQ(o.oldPortalHost, u"localhost"_s);
    EXPECT_EQ(o.vpnServerHost, u"127.0.0.1"_s);
    EXPECT_EQ(o.connectivityCheck, QUrl(u"http://127.0.0.1:4100/generate_204"_s));
    EXPECT_EQ(o.searchCheck, QUrl(u"http://[::1]:4100/"_s));
    EXPECT_EQ(o.botApiCheck, QUrl(u"http://127.0.0.1:4100/bot/"_s));
    EXPECT_TRUE(Service::configure(o));
    // configure() is called on no object, so its setting would outlast this test; the default
    // origins are put back for tests that run later in the process.
    Service::configure(ServiceOrigins{});
}

// Every refused file stops the start with a message naming the file and the reason.
TEST_F(OriginFileTest, RefusedFilesNameTheFileAndTheReason) {
    const struct {
        const char* name;
        QByteArray body;
        QString reason;
    } cases[] = {
        {"remote portal", QJsonDocument(with("portal", "https://example.com")).toJson(),
         u"\"portal\" is not an http(s) address on loopback"_s},
        {"private-range chat", QJsonDocument(with("chat", "http://10.0.0.1:80")).toJson(),
         u"\"chat\" is not an http(s) address on loopback"_s},
        {"remote server host", QJsonDocument(with("vpnServerHost", "vpn.example.com")).toJson(),
         u"\"vpnServerHost\" is not a loopback host"_s},
        {"remote check", QJsonDocument(with("botApiCheck", "https://api.example.org/")).toJson(),
         u"\"botApiCheck\" is not an http(s) address on loopback"_s},
        {"other scheme", QJsonDocument(with("searchCheck", "ftp://127.0.0.1/")).toJson(),
         u"\"searchCheck\" is not an http(s) address on loopback"_s},
        {"origin with a path", QJsonDocument(with("portal", "http://127.0.0.1:4100/api")).toJson(),
         u"an origin carries a path, query or user information"_s},
        {"missing member", QJsonDocument(with("oldPortalHost", QJsonValue::Undefined)).toJson(),
         u"\"oldPortalHost\" is missing or not a string"_s},
        {"number for a host", QJsonDocument(with("vpnServerHost", 127)).toJson(),
         u"\"vpnServerHost\" is missing or not a string"_s},
        {"unknown member", QJsonDocument(with("relay", "http://127.0.0.1:9")).toJson(),
         u"\"relay\" is not an address the application contacts"_s},
        {"not JSON", "{\"portal\": ", u"is not JSON"_s},
        {"an array", "[]", u"is not a JSON object"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Opening for writing truncates, so each body replaces the one before it at the same path.
        const OriginFile::Outcome outcome = OriginFile::load(write(c.body));
        EXPECT_FALSE(outcome.origins);
        EXPECT_TRUE(outcome.error.startsWith(path + u": "_s)) << outcome.error.toStdString();
        EXPECT_TRUE(outcome.error.contains(c.reason)) << outcome.error.toStdString();
    }
}
