/*
 * Checks that a device id is made once, kept in the defaults store, replaced when it is malformed,
 * and sent with subscription requests. Each test has its own in-memory store, so no id passes from
 * one test to another. The first two tests hand the store to loadOrCreate directly. The header
 * test has to install its store through AppDefaults, because addSubscriptionHeaders takes just the
 * request.
 */
#include "DeviceIdentity.h"

#include "AppDefaults.h"
#include "HttpTransport.h"
#include "MemoryUserDefaults.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(DeviceIdentity, MadeOnceThenKept) {
    MemoryUserDefaults defaults;
    const QString made = DeviceIdentity::loadOrCreate(defaults);
    EXPECT_TRUE(QRegularExpression(u"^VVPN[0-9a-f]{32}$"_s).match(made).hasMatch()) << made.toStdString();
    EXPECT_EQ(defaults.stringValue(QString::fromLatin1(DeviceIdentity::storageKey)), made);
    EXPECT_EQ(DeviceIdentity::loadOrCreate(defaults), made) << "the next launch uses the same id";
}

TEST(DeviceIdentity, StoredIdsAreKeptOnlyWhenValid) {
    struct Case {
        QString stored;
        bool kept;
    };
    // The limits lie at both ends: 10 and 64 characters are kept, 9 and 65 are not. Among letters,
    // '-' and '=' pass, while a space, an underscore or a Cyrillic letter makes the whole id
    // invalid.
    const Case cases[] = {
        {QString(64, u'a').replace(0, 3, u"A-="_s), true},
        {u"abcdefghij"_s, true},
        {u"abcdefghi"_s, false},
        {QString(65, u'a'), false},
        {u"abcde fghij"_s, false},
        {u"abcdeЖfghij"_s, false},
        {u"abcde_fghij"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        MemoryUserDefaults defaults;
        defaults.setString(QString::fromLatin1(DeviceIdentity::storageKey), c.stored);
        const QString id = DeviceIdentity::loadOrCreate(defaults);
        EXPECT_EQ(id == c.stored, c.kept);
        // The store must agree with the returned id in both cases, so a replacement has to be
        // written back or the next launch would make yet another.
        EXPECT_EQ(defaults.stringValue(QString::fromLatin1(DeviceIdentity::storageKey)), id);
    }

    MemoryUserDefaults wrongType;
    // As text these 14 digits would satisfy the length and character rules, so this shows that a
    // stored number does not count as an id.
    wrongType.rawSet(QString::fromLatin1(DeviceIdentity::storageKey), QJsonValue(qint64(12345678901234)));
    EXPECT_TRUE(DeviceIdentity::loadOrCreate(wrongType).startsWith(u"VVPN"));
}

TEST(DeviceIdentity, SubscriptionHeadersReplaceWhatIsThere) {
    MemoryUserDefaults defaults;
    defaults.setString(QString::fromLatin1(DeviceIdentity::storageKey), u"stored-id-123"_s);
    AppDefaults::useStore(&defaults);
    HttpRequest request;
    // The lower-case name shows that headers are matched without regard to case: the old value
    // goes, Accept keeps its place, and the new User-Agent comes last.
    request.headers = {qMakePair(QByteArray("user-agent"), QByteArray("Other/1.0")),
                       qMakePair(QByteArray("Accept"), QByteArray("*/*"))};
    DeviceIdentity::addSubscriptionHeaders(request);
    // Must come before the local store goes out of scope, or AppDefaults would keep a dangling
    // pointer.
    AppDefaults::useStore(nullptr);

    QList<QByteArray> names;
    for (const auto& [name, value] : request.headers)
        names.append(name);
    EXPECT_EQ(names, (QList<QByteArray>{"Accept", "X-HWID", "X-Device-OS", "X-Ver-OS", "X-Device-Model",
                                        "User-Agent"}));
    EXPECT_EQ(request.header("X-HWID"), "stored-id-123");
    EXPECT_EQ(request.header("User-Agent"), "VelmoraVPN-macOS/0.7");
    EXPECT_EQ(request.header("X-Device-OS"), "macOS");
}
