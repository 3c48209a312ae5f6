// The traffic page as a value of the store's rows: three lines per subscription in units of 1024, zero
// for figures the portal left out.
#include "TrafficRoutes.h"

#include "CabinetSamples.h"
#include "Translation.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using TrafficRoutes::Card;

TEST(TrafficRoutes, ThreeLinesInUnitsOf1024) {
    // An undefined value in a QJsonObject's initializer leaves the key out, so "month" below is an
    // absent figure, unlike the null in "week".
    const QJsonValue missing = QJsonValue::Undefined;
    struct Case {
        const char* name;
        QJsonObject row;
        QString today, week, month;
    };
    // A figure that is a text counts as zero even when it reads "1024", while the boolean true
    // counts as 1. In the case with units, 1023 * 1024 is 1047552 bytes and is still shown in the
    // smaller unit, and 1 << 30 is exactly one of the largest unit used here.
    const Case cases[] = {
        {"no figures", {{"id", 7}, {"email", "home@velmora.app"}}, u"0 байт"_s, u"0 байт"_s, u"0 байт"_s},
        {"figures of no number",
         {{"id", 7}, {"today", "1024"}, {"week", QJsonValue::Null}, {"month", missing}},
         u"0 байт"_s,
         u"0 байт"_s,
         u"0 байт"_s},
        // 1000 bytes are under one unit of 1024; 1023 units of 1024 stay below the next unit.
        {"units of 1024", CabinetSamples::trafficRow(7, {}, 1000, 1023 * 1024, qint64(1) << 30),
         u"1000 байт"_s, u"1023 КБ"_s, u"1 ГБ"_s},
        {"a boolean", {{"id", 7}, {"today", true}}, u"1 байт"_s, u"0 байт"_s, u"0 байт"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LazyRows<Card> cards = TrafficRoutes::cards({{{7, c.row}}});
        // The size is asserted first, since the lines below index the first card.
        ASSERT_EQ(cards.size(), 1);
        EXPECT_EQ(cards[0].id, 7);
        EXPECT_EQ(cards[0].today, u"Сегодня: "_s + c.today);
        EXPECT_EQ(cards[0].week, u"За неделю: "_s + c.week);
        EXPECT_EQ(cards[0].month, u"За месяц: "_s + c.month);
    }
}

TEST(TrafficRoutes, CardsInOrderTitlesUnchanged) {
    EXPECT_TRUE(TrafficRoutes::cards({}).isEmpty());
    // The ids run 9, then 4, so sorting by id would be noticed. The second row's e-mail is the
    // number 5, which must give an empty title and not "5".
    const LazyRows<Card> cards = TrafficRoutes::cards(
        {{{9, CabinetSamples::trafficRow(9, u"<b>x</b> & y"_s, 0, 0, 0)}, {4, {{"email", 5}}}}});
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0].title, u"<b>x</b> & y"_s);
    EXPECT_EQ(cards[1].title, QString()) << "a title that is no text";
    EXPECT_EQ((QList<qint64>{cards[0].id, cards[1].id}), (QList<qint64>{9, 4}));
    // The index is the card's place in the list, counted from zero, and has nothing to do with its
    // id, 4.
    EXPECT_EQ(cards[1].index, 1);
}

TEST(CabinetRowsEnglish, TrafficTexts) {
    if (!I18n::english())
        GTEST_SKIP() << "needs the English interface";
    // An empty object is enough: the id comes from the item, and the three absent figures become
    // zeros.
    const LazyRows<Card> cards = TrafficRoutes::cards({{{7, {}}}});
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards[0].today, u"Today: 0 bytes"_s);
    EXPECT_EQ(cards[0].week, u"This week: 0 bytes"_s);
    EXPECT_EQ(cards[0].month, u"This month: 0 bytes"_s);
}
