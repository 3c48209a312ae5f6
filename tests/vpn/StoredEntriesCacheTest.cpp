// The entries list kept across restarts in the user defaults.
#include "StoredEntriesCache.h"

#include "MemoryUserDefaults.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(StoredEntriesCache, KeepsTheListAndItsDate) {
    MemoryUserDefaults defaults;
    StoredEntriesCache cache(defaults);
    EXPECT_FALSE(cache.entriesJSON());
    EXPECT_FALSE(cache.entriesAt());
    const QByteArray json = R"({"ports":{"443":12}})";
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
    cache.store(json, at);
    EXPECT_EQ(StoredEntriesCache(defaults).entriesJSON(), json);
    EXPECT_EQ(StoredEntriesCache(defaults).entriesAt(), at);
}

TEST(StoredEntriesCache, AValueOfAnotherKindReadsAsAbsent) {
    MemoryUserDefaults defaults;
    StoredEntriesCache cache(defaults);
    for (const QJsonValue& wrong : {QJsonValue(u"not base64 !"_s), QJsonValue(42), QJsonValue(true)}) {
        defaults.setRawValue(u"vvpnEntriesJSON"_s, wrong);
        EXPECT_FALSE(cache.entriesJSON()) << wrong.toVariant().toString().toStdString();
    }
    defaults.setRawValue(u"vvpnEntriesAt"_s, u"yesterday"_s);
    EXPECT_FALSE(cache.entriesAt());
}
