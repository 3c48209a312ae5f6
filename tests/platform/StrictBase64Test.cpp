#include "StrictBase64.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(StrictBase64, AcceptsOnlyPaddedStandardAlphabet) {
    struct Case {
        QString text;
        std::optional<QByteArray> bytes;
    };
    const Case cases[] = {
        {u""_s, QByteArray()},
        {u"TWFu"_s, QByteArray("Man")},
        {u"TWE="_s, QByteArray("Ma")},
        {u"TQ=="_s, QByteArray("M")},
        {u"+/+/"_s, QByteArray::fromHex("fbffbf")},
        {u"TWE"_s, std::nullopt},       // padding missing
        {u"TQ="_s, std::nullopt},       // length not a multiple of four
        {u"T==="_s, std::nullopt},      // three padding characters
        {u"TW=u"_s, std::nullopt},      // padding inside
        {u"TWFu TWFu"_s, std::nullopt}, // white space
        {u"-_-_"_s, std::nullopt},      // URL-safe alphabet
        {u"TWFuTQ==TWFu"_s, std::nullopt},
        {u"TWF\u0175"_s, std::nullopt}, // a code past Latin-1 whose low byte is "u"
        {u"TWF\u00f5"_s, std::nullopt}, // a Latin-1 letter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(decodeStrictBase64(c.text), c.bytes);
        // The byte form reads the same text as UTF-8.
        EXPECT_EQ(decodeStrictBase64(QByteArrayView(c.text.toUtf8())), c.bytes);
    }
}
