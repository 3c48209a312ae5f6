// Sizes in units of 1024, as traffic is shown; the units of 1000 are checked with the sync chooser.
#include "ByteCount.h"

#include <gtest/gtest.h>
#include <utility>

using namespace Qt::StringLiterals;

TEST(ByteCount, UnitsOf1024) {
    constexpr qint64 gib = 1024LL * 1024 * 1024;
    const std::pair<qint64, QString> cases[] = {
        {0, u"0 байт"_s},
        {1023, u"1023 байт"_s},
        {1024, u"1 КБ"_s},
        {1536, u"2 КБ"_s}, // kilobytes carry no fraction
        {1000 * 1024, u"1000 КБ"_s},
        {1024 * 1024 - 1, u"1 МБ"_s},
        {1024 * 1024 * 3 / 2, u"1.5 МБ"_s},
        {gib - 1, u"1 ГБ"_s},
        {gib * 5 / 4, u"1.25 ГБ"_s},
        {-1536, u"-2 КБ"_s},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(byteCount(bytes, ByteUnits::Binary), text) << bytes;
    // The same sizes in thousands read differently, so the two are not mixed up.
    EXPECT_EQ(byteCount(1023), u"1 КБ"_s);
    EXPECT_EQ(byteCount(gib - 1), u"1.07 ГБ"_s);
}
